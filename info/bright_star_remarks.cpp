// Bright Star remarks (see bright_star_remarks.h); the record layout is in
// catalogs/bright_star_records.h.
#include "info/bright_star_remarks.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogs/bright_star_records.h"
#include "catalogs/variable_star_names.h"
#include "engine/chart/chart_state.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/core/markup_data.h"
#include "info/sao_remarks.h"
#include "info/hd_remarks.h"
#include "engine/core/notes_files.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "info/remarks_texts.h"
#include "info/variable_star_remarks.h"

namespace {

// Where the notes of the stars from 500 k on begin in the published file (CR LF lines).
constexpr long kNotesOffsets[] = {0,      33526,  68177,  111827, 154832, 187468, 218509,
                                  246864, 274049, 300002, 335112, 365155, 401652, 440790,
                                  473034, 507282, 540126, 573157, 602830};
constexpr int kNotesLine = 200;

void print_plain(int number) {
    const char* t = plain_text(number);
    if (*t) remarks_printf("%s\n", t);
}

long notes_number(const char* line) {
    return std::strncmp(line, "~HR", 3) == 0 ? std::atol(line + 3) : -1;
}

// Whether reading from offset cannot miss a line of HR n: the offset is the start of a "~HR"
// line of n or of a star before it. A copy with other line ends, or another edition, moves
// the notes away from the table's offsets.
bool offset_reaches(FILE* f, long offset, long n) {
    if (offset == 0) return true;
    if (std::fseek(f, offset - 1, SEEK_SET) != 0 || std::fgetc(f) != '\n') return false;
    char line[kNotesLine];
    if (!std::fgets(line, sizeof line, f)) return false;
    const long number = notes_number(line);
    return number >= 0 && number <= n;
}

// The variable-star field: its GCVS or NSV remarks (see the record layout).
void print_variable_field(ChartState* chart, const char* field) {
    if (!*field) return;
    if (std::strcmp(field, "VAR?") == 0) {
        print_plain(374);
        return;
    }
    if (std::strcmp(field, "VAR") == 0) {
        print_plain(375);
        return;
    }
    const char* blank = std::strchr(field, ' ');
    const std::string name = blank ? std::string(field, blank) : std::string(field);
    int number = lookup_name_number(name.c_str());
    if (number > 0) {
        remarks_text_value(376, field);
    } else if (std::strlen(field) > 2 && field[2] == ' ') {
        // A Greek letter given by its number ("12 Ori").
        const int k = std::atoi(field);
        number = k > 0 ? 9000 + k : -1;
    }
    if (number <= 0) return;
    const char* second = blank ? blank : "";
    while (*second == ' ') ++second;
    const int constellation = std::strlen(second) == 3 ? constellation_index(second) : -1;
    if (constellation >= 0) {
        if (!(chart->remarks_done & kDoneGcvs)) print_gcvs_remarks(chart, constellation + 1, number);
    } else if (!(chart->remarks_done & kDoneNsv)) {
        print_nsv_remarks(chart, number);
    }
}

} // namespace

void print_bsc_notes(long n, FILE* file) {
    if (!file || n < 1) return;
    FILE* f = open_data_file("bsc\\rem.txt", "rb");
    if (!f) return;
    const long block = n / 500;
    long start = block < static_cast<long>(std::size(kNotesOffsets)) ? kNotesOffsets[block] : 0;
    if (!offset_reaches(f, start, n)) start = 0;
    std::fseek(f, start, SEEK_SET);
    char line[kNotesLine];
    long current = -1;
    while (std::fgets(line, sizeof line, f)) {
        const long number = notes_number(line);
        if (number >= 0) {
            current = number;
            if (current > n) break;
            continue;
        }
        if (current != n) continue;
        line[std::strcspn(line, "\r\n")] = 0;
        std::fputs(markup_data(line).c_str(), file);
        std::fputc('\n', file);
    }
    std::fclose(f);
}

void print_bsc_remarks(ChartState* chart, long n) {
    if (!remarks_claim(&chart->remarks_done, kDoneBrightStar)) return;
    BrightStarRecord s;
    if (read_bright_star_record(n, &s) != 0) return;
    print_plain(411);
    // The sign first and then the absolute value, so that -0.05 is not printed "0.-5".
    const int m = s.magnitude;
    char magnitude[16];
    std::snprintf(magnitude, sizeof magnitude, "%s%d.%02d", m < 0 ? "-" : "", std::abs(m) / 100, std::abs(m) % 100);
    remarks_text_value(336, magnitude);
    double position[2];
    bright_star_position(s, position);
    print_offset_position(chart, position, s.pm_ra, s.pm_dec);
    if (s.dm_number) {
        const int code = s.dm_zone_code;
        const char* catalogue = code >= -10 ? "BD" : code < -58 ? "CP" : "CD";
        const int zone = code >= -10 ? code - 20 : code < -58 ? code + 20 : code;
        remarks_printf("^%s^ %c%d %d\n", catalogue, zone < 0 ? '-' : '+', std::abs(zone), static_cast<int>(s.dm_number));
    }
    if (*s.name) remarks_text_value(373, s.name);
    remarks_printf("^HR^ #%ld   ^SAO^ #%ld   ^HD^ #%ld\n", n, static_cast<long>(s.sao), static_cast<long>(s.hd));
    const char flag = s.parallax_flag == 'D' ? 'D' : ' ';
    if (s.parallax || flag == 'D')
        remarks_printf("^parallax^ %c%c%03d\n", flag, s.parallax < 0 ? '-' : '+', std::abs(static_cast<int>(s.parallax)));
    remarks_printf("\n");
    print_bsc_notes(n, remarks_stream());
    print_variable_field(chart, s.variable);
    if (s.hd > 0) print_hd_remarks(chart, s.hd);
    if (s.sao > 0 && !(chart->remarks_done & kDoneSao)) print_sao_remarks(chart, s.sao);
    print_notes_by_number("bsc", n);
    print_number_cross_ids(chart, "HR", n, 0);
}
