// libFuzzer harness for the chart-settings files (".mar"). The input is a settings file: it is
// read into a fresh chart, the chart is written out, read into a second fresh chart and written
// again, and read into a third, which must write the same text as the second (once the reader
// has made its fix-ups, a written file reads back to itself); then the first chart is redrawn
// onto a recording device. Reading, writing and drawing must
// never crash or hang, whatever the file holds.
//   build-fuzz/bin/fuzz_settings_file -timeout=10 CORPUS_DIR data/
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "drive/chart_api.h"
#include "drive/chart_settings.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "drive/redraw.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/recording_dc.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

namespace fs = std::filesystem;

// A working folder with the start-up settings, made once per run; its data root is the
// installed data tree (the build's, or $PORLA8_DATA) so that every catalogue layer a settings
// file turns on is drawn from real data, else a root holding only the comet file. Message
// boxes go nowhere.
void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    char pattern[] = "/tmp/porla_fuzz_settings_XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    const char* given = std::getenv("PORLA8_DATA");
    fs::path installed = given && *given ? fs::path(given) : fs::path(PORLA_DATA_DIR);
    fs::path root = installed;
    if (!fs::exists(installed / "asteroid" / "cometg.dat")) {
        root = folder / "root";
        installed = folder / "installed";
        fs::create_directories(root / "asteroid");
        fs::create_directories(installed);
        std::ofstream(root / "asteroid" / "cometg.dat") << "0000 Comet\n";
    }
    std::ofstream(folder / "startup.mar")
        << "998 created 2461000.5 702 [fuzz]\n18 drive    " << root.string() << "\n";
    setenv("PORLA8_DATA", installed.c_str(), 1);
    set_working_folder(folder);
    set_data_roots("");
    set_message_box_handler([](const std::string&, const std::string&, int) { return int(ANSWER_OK); });
}

// The writer's text without line 998 (it carries the clock time).
std::string without_creation_line(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("998 ", 0) != 0) out += line + "\n";
    return out;
}

ChartState* new_chart() {
    const int slot = api_create_chart();
    if (slot < 0) std::abort();
    api_set_chart_size(slot, 320, 240);
    ChartState* c = chart_at(slot);
    c->abort_callback = nullptr; // no keyboard here
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_once();
    {
        std::ofstream out(working_folder() / "fuzz.mar", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The reader fixes some values up (a reply wait of 0 becomes 15, ...), so the text of a
    // chart read from its own written file is what must stay the same from then on.
    ChartState* first = new_chart();
    read_chart_settings(first, "fuzz.mar");
    std::string written = format_chart_settings(first, "fuzz");
    std::string texts[2];
    for (std::string& text : texts) {
        {
            std::ofstream out(working_folder() / "again.mar", std::ios::binary | std::ios::trunc);
            out << written;
        }
        ChartState* next = new_chart();
        if (read_chart_settings(next, "again.mar") != 0) std::abort();
        written = format_chart_settings(next, "fuzz");
        text = without_creation_line(written);
    }
    if (texts[0] != texts[1]) {
        // A written file that does not read back to itself: the first line that differs.
        std::istringstream ia(texts[0]), ib(texts[1]);
        std::string la, lb;
        while (std::getline(ia, la) && std::getline(ib, lb) && la == lb) {
        }
        std::fprintf(stderr, "written: %s\nread back and written: %s\n", la.c_str(), lb.c_str());
        std::abort();
    }

    RecordingDc dc;
    dc.w = 320;
    dc.h = 240;
    first->surface->dc = &dc;
    first->pass_mode = 0;
    redraw_chart(first);
    first->surface->dc = nullptr;

    for (int slot = 0; slot < kChartSlotCount; ++slot)
        api_free_chart(slot);
    return 0;
}
