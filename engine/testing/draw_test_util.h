// Shared pieces of the drawing tests: a surface on a recording device or on a PostScript
// stream held in memory, and a Ghostscript check of finished pages.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/draw/draw_surface.h"
#include "engine/testing/recording_dc.h"

struct PsCapture {
    char* data = nullptr;
    size_t size = 0;
    FILE* f = nullptr;
    PsCapture() { f = open_memstream(&data, &size); }
    ~PsCapture() {
        if (f) std::fclose(f);
        std::free(data);
    }
    std::string text() {
        std::fflush(f);
        return std::string(data, size);
    }
};

inline void init_surface(DrawSurface& s, int w, int h) {
    // The very first selection of the process starts from colour -1; use it up here.
    static bool primed = false;
    if (!primed) {
        DrawSurface scratch{};
        set_pen_colour(&scratch, 0);
        primed = true;
    }
    s = DrawSurface{};
    set_draw_surface_defaults(&s);
    s.width = w;
    s.height = h;
    s.colour = 0x123456; // anything that the first selection differs from
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes the prologue, the body and the page end to a file and renders it with Ghostscript.
// Returns an empty text when the page rendered cleanly, else what Ghostscript said.
inline std::string render_with_ghostscript(const std::string& body, const std::string& name) {
    std::string dir = std::string(PORLA_BINARY_DIR) + "/test-output";
    std::string mk = "mkdir -p '" + dir + "'";
    if (std::system(mk.c_str()) != 0) return "cannot create " + dir;
    std::string ps = dir + "/" + name + ".ps", png = dir + "/" + name + ".png",
                log = dir + "/" + name + ".log";
    {
        std::ofstream out(ps, std::ios::binary);
        out << read_file(std::string(PORLA_SOURCE_DIR) + "/data/text/header.ps");
        out << body << "stroke showpage\n";
    }
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -sOutputFile='" + png +
                      "' '" + ps + "' > '" + log + "' 2>&1";
    int rc = std::system(cmd.c_str());
    std::string said = read_file(log);
    if (rc != 0 || said.find("Error") != std::string::npos)
        return said.empty() ? "exit " + std::to_string(rc) : said;
    return "";
}
