// Outside-program actions: the argument lists of fetchsky2, the sky-survey image tools,
// Ghostscript, drovik and vev, the files the tools need in the working folder, and the one
// starter they all go through (platform/process, never a shell). Relies on the data-file
// rules for the lists and tool files, the zoom table for the field width, the redraw driver
// for the PostScript page and the survey-plate code for the image request.
#include "commands/outside_programs.h"

#include "catalogs/dss_extraction.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/engine_state.h"
#include "engine/core/format.h"
#include "commands/drive_routines.h"
#include "engine/core/texts.h"
#include "engine/chart/zoom.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

namespace {

std::string companion_folder_override;

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

bool is_executable_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

void append_failure(const std::vector<std::string>& argv, int error) {
    if (FILE* f = open_path("debug.dat", "a")) {
        std::fprintf(f, "'%s' failed on error %d\n", join_command_line(argv).c_str(), error);
        std::fclose(f);
    }
}

// In: the chart centre (minus the RA, radians). Out: the true right ascension in degrees,
// 0 <= ra < 360 (the downloader refuses anything outside the sky).
double centre_ra_degrees(const ChartState* chart) {
    double ra = 360.0 - chart->projection.centre_ra * kRadToDeg;
    ra = std::fmod(ra, 360.0);
    if (ra < 0) ra += 360.0;
    if (ra >= 360.0) ra = 0.0;
    return ra;
}

double centre_dec_degrees(const ChartState* chart) {
    return chart->projection.centre_dec * kRadToDeg;
}

// The chart's width and height in arc minutes: |arcminutes per radian / scale| per pixel.
void chart_size_arcmin(const ChartState* chart, double* width, double* height) {
    const double scale = chart->projection.scale;
    const double per_pixel = scale != 0 ? std::fabs(3437.746770784939 / scale) : 0.0;
    *width = per_pixel * chart->width_px;
    *height = per_pixel * chart->height_px;
}

std::vector<std::string> with_split(std::vector<std::string> argv, const std::string& text) {
    for (auto& item : split_command_line(text))
        argv.push_back(std::move(item));
    return argv;
}

// Interpreter options that would lift the file-access restrictions -dSAFER puts on the page.
bool lifts_safer(const std::string& option) {
    static const char* const unsafe[] = {"-dNOSAFER", "-dDELAYSAFER", "-dWRITESYSTEMDICT",
                                         "-dNOSAFER=", "-dDELAYSAFER="};
    for (const char* u : unsafe)
        if (ascii_strncasecmp(option.c_str(), u, std::strlen(u)) == 0) return true;
    return false;
}

// An output file that Ghostscript would hand to a shell ("|command", "%pipe%command").
bool is_pipe_port(const char* port) {
    if (port[0] == '|') return true;
    for (const char* p = port; *p; ++p)
        if (ascii_strncasecmp(p, "%pipe%", 6) == 0) return true;
    return false;
}

// A decimal number at s (leading blanks, sign, digits, fraction, exponent) as the size texts
// write them; *end after it, or s when there is none. Unlike strtod it reads no hexadecimal
// ("0x5" is the size 0 followed by "x5"), no "inf" and no "nan".
double read_decimal(const char* s, const char** end) {
    const char* p = s;
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    if (p == digits || (p == digits + 1 && *digits == '.')) {
        *end = s;
        return 0;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            while (std::isdigit(static_cast<unsigned char>(*q)))
                ++q;
            p = q;
        }
    }
    *end = p;
    return std::strtod(std::string(start, p).c_str(), nullptr);
}

// Numbered asteroids of the element set in use (the MPCORB set or the shipped ones).
long numbered_asteroid_count(const ChartState* chart) {
    if (chart->mpcorb_epoch != 0 && engine_state.mpcorb_numbered > 0)
        return engine_state.mpcorb_numbered;
    return engine_state.asteroid_numbered;
}

} // namespace

// ---- finding and starting programs ----

void set_companion_folder(const std::string& folder) {
    companion_folder_override = folder;
}

std::string companion_folder() {
    if (!companion_folder_override.empty()) return companion_folder_override;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string find_on_path(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string folder = list.substr(start, end - start);
        std::filesystem::path candidate =
            std::filesystem::path(folder.empty() ? "." : folder) / name;
        if (is_executable_file(candidate)) return candidate.string();
        start = end + 1;
    }
    return {};
}

std::string find_fetchsky2() {
    std::string folder = companion_folder();
    if (!folder.empty()) {
        std::filesystem::path beside = std::filesystem::path(folder) / "fetchsky2";
        if (is_executable_file(beside)) return beside.string();
    }
    return find_on_path("fetchsky2");
}

std::string join_command_line(const std::vector<std::string>& argv) {
    std::string line;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (i) line += ' ';
        if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) {
            line += a;
            continue;
        }
        // Windows quoting: backslashes double only before a quote (or the closing quote).
        line += '"';
        size_t backslashes = 0;
        for (char ch : a) {
            if (ch == '\\') {
                ++backslashes;
                continue;
            }
            if (ch == '"') {
                line.append(backslashes * 2 + 1, '\\');
                line += '"';
            } else {
                line.append(backslashes, '\\');
                line += ch;
            }
            backslashes = 0;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

int start_program(const std::vector<std::string>& argv, bool wait) {
    if (argv.empty() || argv[0].empty()) return -1;
    // fetchsky2 is ours and lives beside the program; everything else is found on PATH.
    std::string program = argv[0] == "fetchsky2" ? find_fetchsky2() : find_on_path(argv[0]);
    if (program.empty()) {
        append_failure(argv, ENOENT);
        return -1;
    }
    std::vector<std::string> real = argv;
    real[0] = program;
    SpawnOptions options;
    options.wait = wait;
    options.folder = working_folder().string();
    SpawnResult r = spawn_program(real, options);
    if (r.status != 0) {
        append_failure(argv, r.error);
        return -1;
    }
    return 0;
}

// ---- catalogue downloads ----

// The option suffix of "text\download.txt" for an action number (empty when no line has it).
static std::string download_list_suffix(int action) {
    FILE* f = open_local_copy("text\\download.txt", "!rb");
    if (!f) return {};
    char line[92];
    std::string suffix;
    while (read_trimmed_line(line, sizeof line, f)) {
        if (std::strncmp(line, "end", 3) == 0) break;
        char* end = nullptr;
        long number = std::strtol(line, &end, 10);
        if (end == line || number != action) continue;
        suffix = std::strlen(line) > 4 ? line + 4 : "";
        break;
    }
    std::fclose(f);
    return suffix;
}

// The search radius of a catalogue download, arc minutes: half the diagonal of the chart's
// field (width w degrees across the chart's pixel width, the height in proportion), which
// reaches the corners, and never more than 90 degrees: the services answer a cone about the
// centre, and one of 90 degrees already holds all of the sky a chart can show.
double download_radius_arcmin(ChartState* chart) {
    const double w = field_width_of_level(chart, chart->zoom_level);
    const double aspect = chart->width_px > 0 && chart->height_px > 0
                              ? static_cast<double>(chart->height_px) / chart->width_px
                              : 1.0;
    const double radius = 0.5 * w * std::sqrt(1.0 + aspect * aspect) * 60.0;
    return std::min(radius, 5400.0);
}

// The archive query is laid out at fixed character positions after "!ra=" (as the service
// expects it): RA "hh mm ss.s" from 0, "&dec=%2" from 10, the declination from 17 with its
// sign as 'B' (plus) or 'D' (minus), the radius from 29; the blanks inside both coordinates
// become '+'.
std::string eso_query_word(ChartState* chart) {
    const double c = chart->projection.centre_ra * kRadToDeg; // minus the RA, degrees
    const double d = centre_dec_degrees(chart);
    char ra_text[kFormatTextSize], dec_text[kFormatTextSize];
    format_ra(ra_text, c, 0xae, kDegToRad * 1e-4);
    format_angle(dec_text, d, 0xae, 1.7453292519943294e-07);
    std::string word(29, ' ');
    auto put = [&word](size_t at, const std::string& text) {
        if (word.size() < at + text.size()) word.resize(at + text.size(), ' ');
        word.replace(at, text.size(), text);
    };
    put(0, ra_text);
    put(10, "&dec=%2");
    put(17, dec_text);
    word[17] = word[17] == '-' ? 'D' : 'B';
    word.resize(29, ' ');
    put(29, format_text("&object=&radmax=%.2lf", download_radius_arcmin(chart)));
    for (size_t at : {2u, 5u, 20u, 23u})
        word[at] = '+';
    // A coordinate text shorter than its field leaves blanks that would split the word.
    std::replace(word.begin(), word.end(), ' ', '0');
    return "!ra=" + word;
}

std::vector<std::string> download_arguments(ChartState* chart, int action, int called_action) {
    if (action == 2411) return {"fetchsky2", "-ga", eso_query_word(chart), "eso_a2.dat"};
    std::string suffix;
    switch (action) {
    case 2457:
        suffix = "-b";
        break;
    case 2458:
        suffix = "-2";
        break;
    case 2550:
        suffix = "-u";
        break;
    case 2791:
        suffix = "-cI/304/out&-out.all=1 cmc14.txt";
        break;
    default:
        if (action >= 2796 && action <= 2895)
            suffix = download_list_suffix(
                called_action >= 2796 && called_action <= 2895 ? called_action : action);
        break;
    }
    return with_split({"fetchsky2", format_text("%.3lf", centre_ra_degrees(chart)),
                       format_text("%.3lf", centre_dec_degrees(chart)),
                       format_text("%.3lf", download_radius_arcmin(chart))},
                      suffix);
}

// ---- the families (also reachable one by one) ----
// Catalogue downloads (2378, 2411, 2457, 2458, 2550, 2791, 2796..2895): starts fetchsky2,
// not waiting for it. 0.
static int start_catalogue_download(ChartState* chart, int action, int called_action) {
    // The downloader is found beside the program or on PATH rather than copied in.
    start_program(download_arguments(chart, action, called_action), false);
    return 0;
}

// ---- image extraction ----

bool read_extraction_size(const char* text, bool zero_allowed, double* width_arcmin,
                          double* height_arcmin, std::string* rest) {
    const char* end = nullptr;
    const double width_read = read_decimal(text, &end);
    if (end == text) return false;
    double width = width_read, height = 0;
    const char* after = end;
    if (*end == 'x') {
        const char* end2 = nullptr;
        const double h = read_decimal(end + 1, &end2);
        if (end2 != end + 1) {
            height = h;
            after = end2;
        }
    }
    if (width == 0 && !zero_allowed) return false;
    if (height == 0) height = width;
    if (*after == 'd') {
        width *= 60;
        height *= 60;
    } else if (*after == '"') {
        width /= 60;
        height /= 60;
    }
    const char* blank = std::strchr(text, ' ');
    if (rest) *rest = blank ? blank : "";
    *width_arcmin = width;
    *height_arcmin = height;
    return true;
}

int extract_survey_image(ChartState* chart, int action, char* text) {
    if (action != 2057) {
        static const char* const tool_files[] = {
            "utils\\gzip386.exe",   "realsky\\hi_comp.lis", "realsky\\hi_coms.lis",
            "realsky\\lo_comp.lis", "realsky\\hhh.dat",     "realsky\\hh2.dat",
            "realsky\\environ.dat", "realsky\\copyrght",    "realsky\\get_dsse.dat"};
        for (const char* name : tool_files)
            fetch_to_local(name);
        if (language_letter() != 'e') {
            char name[32];
            std::snprintf(name, sizeof name, "realsky\\get_dss%c.dat", language_letter());
            fetch_to_local(name);
        }
        if (action == 2035) {
            fetch_to_local("realsky\\getimage.exe");
            fetch_to_local("realsky\\getimage.pif");
        } else {
            fetch_to_local("realsky\\get_dss.exe");
            std::strcpy(text, "0,0");
        }
    }
    if (action == 2410) {
        double limit = std::atof(get_config("MAX_DSS_DOWNLOAD"));
        if (limit == 0) limit = 15;
        double width = 0, height = 0;
        chart_size_arcmin(chart, &width, &height);
        std::snprintf(text, 81, "%.4lfx%.4lf -1", std::min(width, limit), std::min(height, limit));
    }

    int result = 0;
    double width = 0, height = 0;
    std::string rest;
    if (read_extraction_size(text, action == 2161, &width, &height, &rest)) {
        if (action != 2057) {
            const double centre[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
            extract_dss_image(chart, centre, rest.c_str(), width, height);
        }
        result = 1;
    }
    if (action == 2057 && std::strcmp(text, "0") == 0) {
        remove_path("a10.dat");
        result = 1;
    }
    return result;
}

// ---- printing through Ghostscript ----

std::vector<std::string> ghostscript_arguments(ChartState* chart) {
    if (chart->ghostscript_device < 0) return {};
    char port[sizeof chart->printer_port + 1];
    std::memcpy(port, chart->printer_port, sizeof chart->printer_port);
    port[sizeof chart->printer_port] = 0;
    if (is_pipe_port(port)) {
        debug_log("printer port '%s' refused: output to a command\n", port);
        return {};
    }
    // Entry k is line k + 2 of the list (its first line is a heading).
    char line[112] = "";
    if (FILE* f = open_local_copy("text\\gsdevice.nam", "!rb")) {
        for (int i = 0; i < chart->ghostscript_device + 2; ++i) {
            if (!read_trimmed_line(line, sizeof line, f)) {
                line[0] = 0;
                break;
            }
        }
        std::fclose(f);
    }
    std::string entry = line;
    std::string device = entry.substr(0, std::min<size_t>(9, entry.size()));
    while (!device.empty() && (device.back() == ' ' || device.back() == '\t'))
        device.pop_back();
    std::string options = entry.size() > 40 ? entry.substr(40) : "";

    std::vector<std::string> argv = {"gs", "-dSAFER", "-dNOPAUSE", "-sDEVICE=" + device};
    for (auto& option : split_command_line(options)) {
        if (lifts_safer(option)) {
            debug_log("interpreter option '%s' of text\\gsdevice.nam ignored\n", option.c_str());
            continue;
        }
        argv.push_back(option);
    }
    argv.push_back(std::string("-sOutputFile=") + port);
    argv.push_back("crzy.ps");
    argv.push_back("-c");
    argv.push_back("quit");
    return argv;
}

int print_through_ghostscript(ChartState* chart) {
    if (chart->ghostscript_device < 0) return 0;
    std::vector<std::string> argv = ghostscript_arguments(chart);
    if (argv.empty()) return 0;
    if (drive_routines().write_postscript(chart, "crzy.ps") != 0) return 0;
    return start_program(argv, false) == 0 ? 1 : 0;
}

// ---- the companion program and vev ----

std::vector<std::string> companion_arguments(ChartState* chart, const char* text) {
    std::vector<std::string> argv = with_split({"drovik"}, text ? text : "");
    argv.push_back("-porla");
    if (chart->ccd_columns != 0 && chart->ccd_rows != 0 && chart->focal_length != 0) {
        // Pixel sizes from the CCD's field and pixel counts at the focal length.
        const double x = chart->ccd_grid_columns * (chart->ccd_field_size[0] / chart->ccd_columns) *
                         chart->focal_length * 443.31363000655966;
        const double y = chart->ccd_grid_rows * (chart->ccd_field_size[1] / chart->ccd_rows) *
                         chart->focal_length * 443.31363000655966;
        argv.push_back(format_text("-y%lf,%lf", x, y));
        argv.push_back(format_text("-f%lf", chart->focal_length));
    }
    const FoundObject& found = chart->found;
    const std::string name(found.text, strnlen(found.text, sizeof found.text));
    if (found.kind == kKindAsteroid) {
        const char letter = static_cast<unsigned>(chart->mpcorb_epoch) > 2400000u ? 'A' : 'a';
        if (found.number < numbered_asteroid_count(chart))
            argv.push_back(format_text("-o%c%ld", letter, static_cast<long>(found.number)));
        else
            argv.push_back(std::string("-o") + letter + name);
    } else if (found.kind == kKindComet) {
        argv.push_back("-oc" + name);
    } else {
        argv.push_back(
            format_text("-p%lf,%lf", centre_ra_degrees(chart), centre_dec_degrees(chart)));
        argv.push_back("-o");
    }
    return argv;
}

// The companion program drovik (2355) with the action text as its first arguments. 1.
static int start_companion_program(ChartState* chart, const char* text) {
    start_program(companion_arguments(chart, text), false);
    return 1;
}

std::vector<std::string> vev_arguments(ChartState* chart) {
    if (chart->found.kind != kKindAsteroid) return {};
    return {"vev", format_text("-a%ld", static_cast<long>(chart->found.number)),
            format_text("-j%.5lf", chart->chart_jd), format_text("-s%.5lf", chart->animation_step)};
}

int start_vev(ChartState* chart) {
    std::vector<std::string> argv = vev_arguments(chart);
    if (argv.empty()) return 0;
    start_program(argv, false);
    return 1;
}

// ---- the dispatcher's entry ----

bool is_outside_program_action(int action) {
    switch (action) {
    case 2035:
    case 2054:
    case 2057:
    case 2090:
    case 2161:
    case 2355:
    case 2378:
    case 2410:
    case 2411:
    case 2457:
    case 2458:
    case 2550:
    case 2791:
        return true;
    default:
        return action >= 2796 && action <= 2895;
    }
}

int run_outside_program_action(ChartState* chart, int action, int called_action, char* text) {
    if (!chart) return 0;
    char empty[81] = "";
    if (!text) text = empty;
    switch (action) {
    case 2035:
    case 2057:
    case 2161:
    case 2410:
        return extract_survey_image(chart, action, text);
    case 2054:
        return start_vev(chart);
    case 2090:
        return print_through_ghostscript(chart);
    case 2355:
        return start_companion_program(chart, text);
    default:
        if (is_outside_program_action(action))
            return start_catalogue_download(chart, action, called_action);
        return 0;
    }
}
