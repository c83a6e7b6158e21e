// Help links: the runner of link command strings, the position reader of the 'gr' command
// and the sorting of the current help page's table. Relies on the action dispatcher for the
// 'a' and 'g' commands, platform/process (through run_program and the outside-program
// starter) for 'r', 'd' and 'x', and the text-file sort for 's' and 'S'.
#include "commands/help_links.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/actions.h"
#include "engine/chart/chart_state.h"
#include "engine/core/debug_log.h"
#include "engine/core/format.h"
#include "commands/outside_programs.h"
#include "engine/core/programs.h"
#include "engine/core/text_sort.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

int help_link_line = 0;

int help_link_goto_action(char letter) {
    switch (letter) {
    case 'a':
        return 2048;
    case 'g':
        return 2019;
    case 'p':
        return 2788;
    case 's':
        return 2792;
    default:
        return 0;
    }
}
int last_sorted_column = -999;
const KeptState kept_state("help links", KeptState::Memory, [] {
    help_link_line = 0;
    last_sorted_column = -999;
});

namespace {

// Writable copy of a command's text for do_action (which may rewrite its text).
struct ActionText {
    char buffer[400];
    explicit ActionText(const char* text) {
        std::memset(buffer, 0, sizeof buffer);
        if (text) std::strncpy(buffer, text, 255);
    }
};

// Text of a command from character `from` on, or "" when the command is shorter.
const char* from_char(const std::string& command, size_t from) {
    return command.size() > from ? command.c_str() + from : "";
}

// 's' and 'S': sorts the table of the page in "temphelp.txt" by column k (1-based; the
// text-file sort counts from 0), n lines after h header lines counted from the link's line.
// A second sort of the same column reverses the order; the one after that goes forward again.
void sort_help_table(const std::string& command) {
    FILE* f = open_path("temphelp.txt", "r+b");
    if (!f) return;
    int column = 0, count = 99999, header = 1;
    std::sscanf(from_char(command, 1), "%d,%d,%d", &column, &count, &header);
    sort_flags =
        (column == last_sorted_column ? kSortReverse : 0) | (command[0] == 'S' ? kSortNumeric : 0);
    sort_text_file(f, count, header + help_link_line, column - 1);
    std::fclose(f);
    last_sorted_column = (sort_flags & kSortReverse) ? -999 : column;
    sort_flags = 0;
}

// 'd': fetchsky2 with the rest of the command as its arguments, waiting until it ends.
void run_download_command(const std::string& rest) {
    std::vector<std::string> argv = split_command_line(rest);
    argv.insert(argv.begin(), "fetchsky2");
    debug_log("'%s'\n", join_command_line(argv).c_str());
    start_program(argv, true);
}

// 'x': a document, folder or address with the desktop's handler. A name that exists under
// the working folder is handed over as its real path; anything else (an address) as it is.
void open_document(const std::string& rest) {
    std::string target = rest;
    if (rest.find("://") == std::string::npos && path_exists(rest))
        target = resolve_path(rest).string();
    SpawnResult r = open_with_desktop(target);
    if (r.status != 0) {
        if (FILE* f = open_path("debug.dat", "a")) {
            std::fprintf(f, "'xdg-open %s' failed on error %d\n", target.c_str(), r.error);
            std::fclose(f);
        }
    }
}

bool refused_for_source(char letter, HelpLinkSource source) {
    if (source == LINK_FROM_HELP) return false;
    return letter == 'd' || letter == 'r' || letter == 'u' || letter == 'x';
}

// One command; 0 or the error of the string.
int run_one_command(ChartState* chart, const std::string& c, HelpLinkSource source) {
    const char letter = c[0];
    if (refused_for_source(letter, source)) {
        debug_log("link command '%s' of a %s refused\n", c.c_str(),
                  source == LINK_FROM_DATA ? "page of data text" : "loaded settings file");
        return -1;
    }
    switch (letter) {
    case 'a': {
        ActionText text(from_char(c, 6));
        do_action(chart, std::atoi(c.c_str() + 1), text.buffer);
        return 0;
    }
    case 'c':
        return 0;
    case 'd':
        run_download_command(from_char(c, 1));
        return 0;
    case 'g': {
        const char second = c.size() > 1 ? c[1] : 0;
        if (second == 'r') {
            double ra = 0, dec = 0;
            if (goto_position_text(c.c_str(), &ra, &dec, chart->chart_jd) == 0) {
                chart->projection.centre_ra = ra;
                chart->projection.centre_dec = dec;
            }
            return 0;
        }
        const int action = help_link_goto_action(second);
        if (action == 0) return -2;
        ActionText text(from_char(c, 2));
        do_action(chart, action, text.buffer);
        return 0;
    }
    case 'j':
        chart->chart_jd = std::atof(from_char(c, 1));
        return 0;
    case 'r':
        run_program(from_char(c, 2), c.size() > 1 ? c[1] - '0' : 0);
        return 0;
    case 't': {
        // "td..." reads the date as dynamical time and turns it into UT.
        const bool dynamical = c.size() > 1 && c[1] == 'd';
        double jd = parse_date_text(chart->chart_jd, from_char(c, dynamical ? 2 : 1), 6, nullptr);
        if (jd == 0) return -3;
        chart->chart_jd = dynamical ? jd - delta_t(jd) / 86400.0 : jd;
        return 0;
    }
    case 's':
    case 'S':
        sort_help_table(c);
        return 0;
    case 'u':
        remove_path(from_char(c, 1));
        return 0;
    case 'x':
        open_document(from_char(c, 1));
        return 0;
    default:
        return -1;
    }
}

} // namespace

int run_help_link_from(ChartState* chart, const char* commands, HelpLinkSource source) {
    if (!chart || !commands) return 0;
    const char* p = commands;
    while (*p) {
        if (*p == ';') {
            ++p;
            continue;
        }
        const char* end = std::strchr(p, ';');
        std::string command = end ? std::string(p, end) : std::string(p);
        int r = run_one_command(chart, command, source);
        if (r != 0) return r;
        if (!end) break;
        p = end;
    }
    return 0;
}

int run_help_link(ChartState* chart, const char* commands) {
    return run_help_link_from(chart, commands, LINK_FROM_HELP);
}

// In: the command text (position from its third character): degrees, or hours for the
// sexagesimal right ascension, with proper motion in mas/yr. Out: minus the right ascension
// and the declination in radians, at `jd` (the motion counts from J2000).
int goto_position_text(const char* text, double* ra, double* dec, double jd) {
    if (!text || std::strlen(text) < 2) return -9999;
    const char* position = text + 2;
    double ra_deg = 0, dec_deg = 0, pm_ra = 0, pm_dec = 0;
    if (std::sscanf(position, "%lf,%lf,%lf,%lf", &ra_deg, &dec_deg, &pm_ra, &pm_dec) < 2) {
        pm_ra = pm_dec = 0;
        const char* comma = std::strchr(position, ',');
        if (!comma) return -9999;
        std::string ra_text(position, comma);
        double hours = 0;
        int format = 0;
        int e = parse_angle(ra_text.c_str(), 0, &hours, &format);
        if (e != 0) return e;
        e = parse_angle(comma + 1, 1, &dec_deg, &format);
        if (e != 0) return e;
        ra_deg = hours * 15.0;
    }
    const double t = (jd - kJ2000) / kDaysPerJulianCentury;
    const double dec_now = dec_deg + t * pm_dec / 36000.0;
    const double ra_now = ra_deg + t * pm_ra / (std::cos(dec_now * kDegToRad) * 36000.0);
    if (ra) *ra = -ra_now * kDegToRad;
    if (dec) *dec = dec_now * kDegToRad;
    return 0;
}
