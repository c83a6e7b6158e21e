// Cutting a field out of the user's Digitized Sky Survey discs with the outside extraction
// program: its settings file "environ.dat" pointed at the right drive and plate set, the
// request file "ifile" naming the next free image, and the program started in the background
// with each setting as an argument of its own (no shell ever sees them).
#include "catalogs/dss_extraction.h"

#include "catalogs/plate_registration.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "ephemkit/constants.h"

namespace {

constexpr double kTolerance = 1.7453292519943294e-06; // 0.36 arcsecond: seconds with decimals
constexpr const char* kDefaultRequest = "0000  5 04 05.34  - 6 13  28.0   20.00   20.00";

// The plate environment and the request are a few lines: more than 1 MB is no such file.
bool read_whole(const char* name, std::string* text) {
    constexpr size_t kLimit = 1 << 20;
    FILE* in = open_path(name, "rb");
    if (!in) return false;
    text->clear();
    char chunk[8192];
    size_t n;
    while (text->size() <= kLimit && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) text->append(chunk, n);
    std::fclose(in);
    return text->size() <= kLimit;
}

bool rewrite_whole(const char* name, const std::string& text) {
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, name);
    if (!out) return false;
    std::fwrite(text.data(), 1, text.size(), out);
    return finish_rewrite(rewrite) == 0;
}

void put(std::string& line, size_t at, const std::string& text, size_t width) {
    if (line.size() < at + width) line.resize(at + width, ' ');
    line.replace(at, width, (text + std::string(width, ' ')).substr(0, width));
}

} // namespace

int extract_dss_image(ChartState*, const double centre[2], const char* options, double width, double height) {
    const char* setting = get_config("DSS_SURVEY");
    const std::string survey = setting ? setting : "";
    std::string environ;
    if (!read_whole("environ.dat", &environ)) return -1;

    // The drive letters of the settings: the survey discs' own drive, or the first data root's.
    std::string root;
    data_root(root, 0);
    const bool discs = options && std::strcmp(options, " -1") == 0;
    const char letter = discs ? (survey.empty() ? 0 : survey[0]) : (root.empty() ? 0 : root[0]);
    if (letter)
        for (size_t i = 1; i < environ.size(); ++i)
            if (environ[i] == ':') environ[i - 1] = letter;
    const size_t plates = environ.find("hi_com");
    if (plates != std::string::npos && plates + 6 < environ.size())
        environ[plates + 6] = dss_plate_south(centre) ? 's' : 'p';
    rewrite_whole("environ.dat", environ);

    std::string request;
    if (!read_whole("ifile", &request) || request.size() < 4) request = kDefaultRequest;
    if (request.size() > 80) request.resize(80);
    char name[5];
    std::memcpy(name, request.data(), 4);
    name[4] = 0;
    std::error_code ec;
    do next_image_name(name);
    while (std::filesystem::exists(resolve_path(std::string(name) + ".fit"), ec));

    char ra[kFormatTextSize], dec[kFormatTextSize];
    format_ra(ra, centre[0] / kDegToRad, 384, kTolerance);
    format_angle(dec, centre[1] / kDegToRad, 6, kTolerance);
    request.replace(0, 4, name);
    put(request, 4, " ", 1);
    put(request, 5, ra, 13);
    put(request, 18, dec, 13);
    if (request.size() < 45) request.resize(45, ' ');
    // The program reads digits, signs and points only: unit marks and letters become blanks.
    for (size_t i = 4; i < 45; ++i)
        if (!std::isdigit(static_cast<unsigned char>(request[i])) && request[i] != '-' && request[i] != '.')
            request[i] = ' ';
    if (width != 0 || height != 0) {
        char size[40];
        std::snprintf(size, sizeof size, "%7.2f %7.2f", width, height);
        put(request, 31, size, std::strlen(size));
    }
    save_whole_file("ifile", request.data(), request.size());

    std::vector<std::string> argv{"get_dss", std::string("-l") + language_letter(),
                                  "-o" + (survey.size() > 1 ? survey.substr(1) : std::string()), "-g" + root};
    SpawnOptions spawn;
    spawn.quiet = true;
    spawn.folder = working_folder().string();
    spawn_program(argv, spawn);
    return 0;
}
