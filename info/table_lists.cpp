// The named lists of the tables generator: the planet arrangement, the ".hee" lists, the
// common star names, the constellations, the solar eclipses and the pick list of event
// tables (see tables.h).
//
// File layouts read here:
//   "text\constell.nam"  a heading line, then the 88 constellations in the program's order:
//                        right ascension in degrees read at column 6, declination in degrees
//                        at 13, the name at 22-41, the abbreviation at 43-45, more text after.
//   "text\common2.nam"   a heading line, then one star a line: the HIP number at column 0, a
//                        seven-character designation at 28, right ascension in 0.1 s of time
//                        and declination in arc-seconds (J2000) read at 35, the names from 50
//                        separated by "; ". The entries are the lines counted.
//   "text\plan_arr.dat"  arrangement lines up to one beginning with 'E': 0 a blank line, 1..9 a
//                        planet's heading, else body numbers (0..172) to link.
//   "vsop\se.dat"        75-byte records: "%d %d %d" year, month, day at 0, the hour at 13 and
//                        the minutes at 16, the text of the eclipse from 19.
#include "info/tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/core/almanac_time.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_tables.h"
#include "engine/core/language_files.h"
#include "engine/core/markup_data.h"
#include "engine/core/text_sort.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "info/body_remarks.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_texts.h"
#include "solar/body_table.h"
#include "solar/planet_discs.h"
#include "ephemkit/constants.h"

namespace {

// Turns the installation's text files into rows of the remarks stream, largely as links in the
// help viewer's mark-up, and writes the pick list of event tables to a file instead. The printing
// functions work alike: open a file, cut fixed columns or numbers out of its lines, pass plain
// names through markup_data and give position links a chart number with link_chart. The star and
// constellation files are read whole through read_lines before a row is printed, because their
// columns run downwards; the other files are handled line by line or record by record. No function
// here keeps state between calls.
constexpr int kConstellations = 88;
constexpr int kEclipseRecordSize = 75;

// Splits at '\n' and drops one '\r' before it. Blank lines are kept, so an index into the result
// is the line's number in the file, which the constellation list relies on. Reading stops at
// limit_bytes, so the last line may be a cut one. The caller still owns f and closes it.
std::vector<std::string> read_lines(FILE* f, size_t limit_bytes) {
    std::vector<std::string> lines;
    std::string line;
    size_t total = 0;
    int c;
    while ((c = std::fgetc(f)) != EOF && total < limit_bytes) {
        ++total;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string trimmed_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// The end is exclusive and is clipped to the line, so a short line gives a shorter or empty string
// and std::string::npos means "to the end of the line". Without the first test substr would throw
// for a line that ends before from.
std::string columns(const std::string& line, size_t from, size_t to_exclusive) {
    if (from >= line.size()) return std::string();
    return line.substr(from, std::min(line.size(), to_exclusive) - from);
}

// The chart number of a J2000 position given in degrees (true right ascension, declination).
int link_chart(ChartState* chart, double ra_degrees, double dec_degrees) {
    // The engine counts right ascension negatively and in radians: 90 degrees of right ascension
    // becomes -1.5708 in the first component.
    const double place[2] = {-ra_degrees / kRadToDeg, dec_degrees / kRadToDeg};
    return chart_number_for_link(place, chart, chart->chart_jd, nullptr);
}

} // namespace

void print_planet_arrangement(ChartState* chart, int a) {
    if (a == 2) remarks_printf("%s\n\n", plain_text(1103));
    remarks_printf("%47s%s\n", "", plain_text(1662));
    for (int b = 0; b <= 10; ++b) list_planet_table(chart, b, a == 2);
    FILE* f = open_local_copy("text\\plan_arr.dat", "!rb");
    if (!f) return;
    char line[221];
    while (std::fgets(line, sizeof line, f) && line[0] != 'E') {
        line[std::strcspn(line, "\r\n")] = 0;
        const int first = std::atoi(line);
        // The test looks at the first character, so lines that are empty, indented or begin with a
        // letter are skipped. The value in first decides the kind of line, so a line of bodies has
        // to begin with a number of 10 or more; smaller numbers may follow it.
        if (!std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        if (first == 0) {
            remarks_printf("\n");
        } else if (first <= 9) {
            remarks_printf("%s %s\n", plain_text(1481), markup_data(body_name(first) ? body_name(first) : "").c_str());
        } else {
            std::string out;
            // Walks the line once: digits are taken as body numbers and replaced by links,
            // anything else is copied as it stands. A number outside the body table is dropped,
            // and the characters around it stay.
            for (const char* p = line; *p;) {
                if (!std::isdigit(static_cast<unsigned char>(*p))) {
                    out += *p++;
                    continue;
                }
                char* end = nullptr;
                const long n = std::strtol(p, &end, 10);
                p = end;
                // Body numbers come from the file: only those of the body table are linked.
                if (n < 0 || n >= kBodyTableSize) continue;
                const int body = static_cast<int>(n);
                const int code = body_satellite_code(body);
                // Codes from 1 to 9999 get their designation in brackets before the link; other
                // bodies appear by name alone.
                if (code != 0 && code < 10000) {
                    char designation[32] = {};
                    format_satellite_designation(code, designation);
                    out += "(" + markup_data(designation) + ") ";
                }
                char link[160];
                const std::string name = markup_data(body_name(body) ? body_name(body) : "");
                // With a == 2 the link selects the body, otherwise it goes to it: body 11 gives
                // "a2375,11" or "gp11".
                std::snprintf(link, sizeof link, a == 2 ? "^%s//a2375,%02d;^" : "^%s//gp%02d;^", name.c_str(), body);
                out += link;
                // A blank after the number is consumed and becomes the gap between two links. Any
                // other character, and the end of the line too, gives a line break, so "11 12 13"
                // prints three links on one row and then ends the row.
                out += *p == ' ' ? " " : "\n";
                if (*p == ' ') ++p;
            }
            remarks_printf("%s", out.c_str());
        }
    }
    std::fclose(f);
}

int print_hee_list(ChartState* chart, const char* list) {
    char name[64];
    FILE* f = nullptr;
    // The file of the current language is tried first, its letter added to the name: "messier"
    // with letter 'd' is "text\messierd.hee". English, or a language without its own file, uses
    // the plain name.
    if (language_letter() != 'e') {
        std::snprintf(name, sizeof name, "text\\%s%c.hee", list, language_letter());
        f = open_data_file(name, "rb");
    }
    if (!f) {
        std::snprintf(name, sizeof name, "text\\%s.hee", list);
        f = open_data_file(name, "!rb");
    }
    if (!f) return -1;
    // A list of links by design: its lines are the installation's mark-up, with the chart
    // number put into each position link.
    char line[400];
    // Lines beginning with ';' are left out. A line of 400 characters or more arrives in pieces,
    // and each piece is printed as a row of its own.
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == ';') continue;
        line[std::strcspn(line, "\r\n")] = 0;
        std::string text = line, out;
        for (size_t at = 0;;) {
            // Searches text and builds out separately, so an inserted chart number is not scanned
            // again.
            const size_t link = text.find("//gr", at);
            if (link == std::string::npos) {
                out += text.substr(at);
                break;
            }
            out += text.substr(at, link - at);
            double ra = 0, dec = 0;
            // The two numbers after "//gr" are right ascension and declination in degrees.
            // "//gr83.6,22.0" becomes "//ch5;gr83.6,22.0" when link_chart gives 5; if two numbers
            // cannot be read, the "//gr" is put back unchanged.
            if (std::sscanf(text.c_str() + link + 4, "%lf,%lf", &ra, &dec) == 2) {
                char head[24];
                std::snprintf(head, sizeof head, "//ch%d;gr", link_chart(chart, ra, dec));
                out += head;
            } else {
                out += "//gr";
            }
            // Only the four characters of "//gr" are passed over. The coordinates after them are
            // copied by the next round, together with the text up to the next link.
            at = link + 4;
        }
        remarks_printf("%s\n", out.c_str());
    }
    std::fclose(f);
    return 0;
}

int print_common_star_names(ChartState* chart) {
    FILE* f = open_language_text("common2.nam", true);
    if (!f) return -1;
    std::vector<std::string> lines = read_lines(f, 4u << 20);
    std::fclose(f);
    // The link is the marked-up text that is printed; shown is what the reader sees of it and
    // serves only to measure the column width.
    struct Entry {
        std::string link, shown;
    };
    std::vector<Entry> entries;
    // Starts at 1 to pass over the heading line.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        double ra = 0, dec = 0;
        // A line must reach beyond column 50, where the names begin, which also makes the reads at
        // columns 28 and 35 stay inside it. Lines without two numbers at column 35 are skipped and
        // do not count as entries.
        if (line.size() <= 50 || std::sscanf(line.c_str() + 35, "%lf%lf", &ra, &dec) != 2) continue;
        const long hip = std::atol(line.c_str());
        std::string names = line.substr(50);
        // Only the first of the names is shown. When there is no ';', find gives npos and the
        // whole rest of the line is the name.
        const std::string first = trimmed_right(names.substr(0, names.find(';')));
        const std::string designation = trimmed_right(columns(line, 28, 35));
        // A full circle is 864000 tenths of a second, so one degree is 2400 of them: 216000 gives
        // 90 degrees.
        const double ra_deg = ra / 2400.0, dec_deg = dec / 3600.0; // 0.1 s of time, arc-seconds
        char link[300];
        std::snprintf(link, sizeof link, "^%s//ch%d;gr%.5lf,%.5lf;ggHIP %ld^", markup_data(first.c_str()).c_str(),
                      link_chart(chart, ra_deg, dec_deg), ra_deg, dec_deg, hip);
        std::string shown = first;
        std::string text = link;
        if (!designation.empty()) {
            text += " (" + markup_data(designation.c_str()) + ")";
            shown += " (" + designation + ")";
        }
        entries.push_back({text, shown});
    }
    // The entries run down the left column and then down the right. With five entries there are
    // three rows: 0 and 3, 1 and 4, and 2 alone, which is why the right-hand entry is tested
    // below.
    const size_t n = entries.size(), rows = (n + 1) / 2;
    size_t width = 0;
    // Only the left column needs a common width, as nothing follows the right one.
    for (size_t r = 0; r < rows; ++r) width = std::max(width, entries[r].shown.size());
    for (size_t r = 0; r < rows; ++r) {
        std::string row = entries[r].link;
        // The padding is counted from the visible text, since the link also holds a target the
        // viewer does not show. The longest left entry still gets two blanks.
        if (rows + r < n) row += std::string(width + 2 - entries[r].shown.size(), ' ') + entries[rows + r].link;
        remarks_printf("%s\n", row.c_str());
    }
    return 0;
}

void print_constellation_list(ChartState* chart) {
    FILE* f = open_language_text("constell.nam", true);
    if (!f) return;
    std::vector<std::string> lines = read_lines(f, 9000);
    std::fclose(f);
    // A heading and all 88 constellations, or no list.
    if (lines.size() < 1 + kConstellations) return;
    // One layout for each of the three lists: abbreviations in 8 rows of 11, names in 22 rows of
    // 4, and one constellation a row with the name and all the text after it. Rows times cols has
    // to be 88 in each, or the index below would miss constellations or run past those checked
    // for.
    struct Layout {
        int rows, cols;
        size_t from, to, pad;
    } layouts[] = {{8, 11, 43, 46, 28}, {22, 4, 22, 42, 45}, {88, 1, 22, std::string::npos, 45}};
    bool first = true;
    for (const Layout& l : layouts) {
        if (!first) remarks_printf("\n");
        first = false;
        for (int r = 0; r < l.rows; ++r) {
            for (int c = 0; c < l.cols; ++c) {
                const std::string& line = lines[static_cast<size_t>(c * l.rows + r + 1)];
                const std::string name = trimmed_right(columns(line, l.from, l.to));
                double ra = 0, dec = 0;
                // A line too short to hold a declination keeps 0, 0 as its position, so atof does
                // not read beyond its end.
                if (line.size() > 13) {
                    ra = std::atof(line.c_str() + 6);
                    dec = std::atof(line.c_str() + 13);
                }
                char entry[200];
                std::snprintf(entry, sizeof entry, "^%s//ch%d;gr%5.1lf,%5.1lf;^", markup_data(name.c_str()).c_str(),
                              link_chart(chart, ra, dec), ra, dec);
                std::string text = entry;
                if (c + 1 < l.cols) {
                    // Padded by what the viewer shows: the name, not the link.
                    const size_t shown = name.size();
                    // A name as long as the column or longer still gets one blank, which also
                    // keeps the unsigned subtraction from wrapping round.
                    text += std::string(shown < l.pad ? l.pad - shown : 1, ' ');
                } else {
                    text += "\n";
                }
                remarks_printf("%s", text.c_str());
            }
        }
    }
}

// Finds a record somewhat before the start by jumping in proportion to the years still missing,
// then reads forwards. This needs the records in order of time. The span is in years and both its
// ends are exclusive; a span without eclipses prints nothing, not even the headings, and still
// returns 0.
int list_solar_eclipses(ChartState* chart, double start, double span) {
    FILE* f = open_data_file("vsop\\se.dat", "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long records = std::ftell(f) / kEclipseRecordSize;
    // Fails for an index outside the file and for a short read, which is also how the listing loop
    // below ends at the last record. The buffer is one byte longer than a record for the closing
    // zero that atof and sscanf need.
    auto read_record = [&](long i, char out[kEclipseRecordSize + 1]) {
        if (i < 0 || i >= records || std::fseek(f, i * kEclipseRecordSize, SEEK_SET) != 0 ||
            std::fread(out, 1, kEclipseRecordSize, f) != kEclipseRecordSize)
            return false;
        out[kEclipseRecordSize] = 0;
        return true;
    };
    // The target is the decimal year one year before start. The search accepts a record within
    // half a year of it, so the forward scan begins at least about half a year early and does not
    // miss the first eclipse.
    const double y = 2000.0 + (start - kJ2000) / 365.25 - 1.0;
    char r[kEclipseRecordSize + 1];
    long i = 0;
    for (int reads = 0; reads < 10; ++reads) {
        if (!read_record(i, r)) {
            std::fclose(f);
            return -1;
        }
        const double year = std::atof(r) + std::atof(r + 5) / 12.0;
        if (std::fabs(year - y) <= 0.5) break;
        // The file is taken to hold about 2.38 eclipses a year, so a record ten years too early
        // moves the index on by 23. A jump out of the file means that the start is not covered.
        const long move = static_cast<long>(std::trunc((y - year) * 2.3794));
        i += move == 0 ? (y > year ? 1 : -1) : move;
        if (i < 0 || i >= records) {
            std::fclose(f);
            return -1;
        }
    }
    bool first = true;
    for (; read_record(i, r); ++i) {
        int year = 0, month = 0, day = 0;
        if (std::sscanf(r, "%d %d %d", &year, &month, &day) != 3) continue;
        // The day number belongs to noon, so half a day is taken off to reach midnight before the
        // hour and minutes are added: 18:00 adds 0.75.
        const double jd = day_number_from_date(day, month, year, year < 1583 ? 1 : 0) - 0.5 + std::atof(r + 13) / 24.0 +
                          std::atof(r + 16) / 1440.0;
        const double record_year = 2000.0 + (jd - kJ2000) / 365.25;
        if (record_year >= y + 1 + span) break;
        // Records from the early part of the scan, up to and including the start itself, are
        // passed over.
        if (record_year <= y + 1) continue;
        if (first) {
            remarks_printf("%s", plain_text(1330));
            remarks_printf("%s", plain_text(1331));
        }
        first = false;
        std::string text(r, kEclipseRecordSize);
        text = trimmed_right(text.substr(0, text.find_first_of("\r\n")));
        remarks_printf("^%s//j%.4lf;gp10^%s\n", markup_data(columns(text, 0, 18).c_str()).c_str(), jd,
                       markup_data(columns(text, 19, std::string::npos).c_str()).c_str());
    }
    std::fclose(f);
    (void)chart;
    return 0;
}

// Gathers one row for each event table that has a title, sorts the rows and writes them to "z.nam"
// under a line with their count. A failed write returns 0, just as an empty list does.
int list_event_tables() {
    std::vector<std::string> rows;
    const char letter = language_letter();
    // The title line of a table for the language (or English): ';', the letter, the title
    // from column 3.
    auto add = [&](FILE* table, const std::string& path) {
        if (!table) return;
        char line[200];
        std::string title, english;
        while (std::fgets(line, sizeof line, table)) {
            if (line[0] != ';') continue;
            line[std::strcspn(line, "\r\n")] = 0;
            if (std::strlen(line) <= 3) continue;
            if (line[1] == letter && title.empty()) title = line + 3;
            if (line[1] == 'e' && english.empty()) english = line + 3;
        }
        std::fclose(table);
        if (title.empty()) title = english;
        if (title.empty()) return;
        char row[300];
        // The path fills the first 20 columns and the title follows; the sort below depends on
        // this width.
        std::snprintf(row, sizeof row, "%-20s%s", path.c_str(), title.c_str());
        rows.push_back(row);
    };
    if (FILE* names = open_data_file("event\\events.dat", "rb")) {
        char line[44];
        while (std::fgets(line, sizeof line, names)) {
            line[std::strcspn(line, "\r\n")] = 0;
            const std::string name = trimmed_right(line);
            // Names only: a separator or ".." would reach outside the folder.
            if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos)
                continue;
            // The extension in the list is replaced. For "comets.dat" and the letter 'd' the order
            // is "comets.etb" as a local copy, then "event\comets.dtb", then "event\comets.etb",
            // and path keeps the one that opened.
            const std::string stem = name.substr(0, name.rfind('.'));
            std::string path = stem + ".etb";
            FILE* table = open_local_copy(path.c_str(), "rb");
            if (!table) {
                path = "event\\" + stem + "." + std::string(1, letter) + "tb";
                table = open_data_file(path.c_str(), "rb");
            }
            if (!table) {
                path = "event\\" + stem + ".etb";
                table = open_data_file(path.c_str(), "rb");
            }
            add(table, path);
        }
        std::fclose(names);
    }
    FindEntry entry;
    // Adds the tables found by pattern, which need no entry in "events.dat".
    if (FindHandle* h = find_first_file("*.etb", &entry)) {
        do {
            add(open_local_copy(entry.name, "rb"), entry.name);
        } while (find_next_file(h, &entry) == 0);
        find_close(h);
    }
    // Compares the path column only, so rows with the same path stay in the order they were added.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const std::string& a, const std::string& b) { return a.compare(0, 20, b, 0, 20) < 0; });
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "z.nam");
    if (!out) return 0;
    // The count is capped so that the first line stays four digits wide; 37 rows give "0037".
    const int count = rows.size() > 9999 ? 9999 : static_cast<int>(rows.size());
    std::fprintf(out, "%04d\n", count);
    for (const std::string& row : rows) std::fprintf(out, "%s\n", row.c_str());
    return finish_rewrite(rewrite) == 0 ? count : 0;
}
