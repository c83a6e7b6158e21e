// HD and HDE remarks (see hd_remarks.h). The record layouts are in catalogs/hd_records.h. The
// Michigan spectral catalogue is reached through "hd\mhd.idx": per HD number two 16-bit
// little-endian words, the first the volume (top two bits + 1) and the line of the star's
// record in that volume (low 14 bits, from 1; 0 when the star has none), the second the
// star's note (from 1; 0 none). A volume's records ("hd\mhd<v>a.dat", notes in
// "hd\mhd<v>b.dat") hold the HD number in columns 0-5 and the classification from column 7.
#include "info/hd_remarks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogs/hd_records.h"
#include "catalogs/record_lookups.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/chart/frames.h"
#include "engine/core/crunch.h"
#include "engine/core/data_files.h"
#include "engine/core/markup_data.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/notes_files.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "info/remarks_texts.h"
#include "info/variable_star_remarks.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kMasPerYear = kArcsecToRad * 1e-3;  // radians
constexpr double kTenthArcsecond = kArcsecToRad / 10;
constexpr size_t kNoteWidth = 50;

void print_plain(int number) {
    const char* t = plain_text(number);
    if (*t) remarks_printf("%s\n", t);
}

// Columns first..last of a record, blanks trimmed at both ends.
std::string field(const char* record, size_t first, size_t last) {
    const size_t length = std::strlen(record);
    if (first >= length) return {};
    std::string f(record + first, std::min(last + 1, length) - first);
    const size_t a = f.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return f.substr(a, f.find_last_not_of(' ') - a + 1);
}

// A motion in mas per year through a text taking the sign, the whole arc-seconds and the
// thousandths of its absolute value; a motion of zero takes '-' as in the offset position.
void print_motion(int number, long mas) {
    const long a = std::labs(mas);
    remarks_printf(format_text(number, "%c%d.%03d\"/yr"), mas <= 0 ? '-' : '+', static_cast<int>(a / 1000),
                   static_cast<int>(a % 1000));
    remarks_printf("\n");
}

// The place for the chart's equinox when it is a fixed epoch other than J2000.
void print_epoch_position(ChartState* chart, const double position[2]) {
    const double year = chart_epoch_year(chart);
    const int letter = chart->epoch_letter;
    if (year == 2000.0 || letter == 'D' || letter == 'A') return;
    double precessed[2];
    precess_position(precessed, position, 2000.0, year);
    remarks_printf(format_text(431, "%c%.1lf"), letter, year);
    remarks_printf("\n");
    print_position_line(precessed, chart->position_format, kTenthArcsecond);
}

// Record `index` (from 0) of a volume or notes file into text; false when it cannot be read.
bool read_michigan_record(int volume, char part, long index, std::string& text) {
    char name[32];
    if (engine_state.data_edition < 7) {
        std::snprintf(name, sizeof name, "hd\\mhd%d%c.fit", volume, part);
        char record[128];
        const int length = volume == 1 ? 107 : 127;
        const long header = volume == 1 ? 14400 : 17280;
        if (read_fixed_record_file(name, record, sizeof record, length, index, header) != 0) return false;
        text.assign(record, static_cast<size_t>(length));
        return true;
    }
    std::snprintf(name, sizeof name, "hd\\mhd%d%c.dat", volume, part);
    FILE* f = open_data_file(name, "rb");
    if (!f) return false;
    int header[2] = {0, 0};
    CrunchedFile* handle = open_crunched_file(f, 1, header);
    bool read = false;
    if (handle && header[1] > 0 && index <= 0x7fffffffL) {
        std::vector<uint8_t> buffer(static_cast<size_t>(header[1]));
        int length = 0;
        if (read_crunched_record(handle, buffer.data(), static_cast<int>(index), &length) == 0) {
            text.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length));
            read = true;
        }
    }
    if (handle) close_crunched_file(handle);
    std::fclose(f);
    return read;
}

// The note's words in lines of at most 50 characters (a longer word is cut).
void print_wrapped_note(const std::string& note) {
    std::string line;
    size_t i = 0;
    while (i < note.size()) {
        while (i < note.size() && (note[i] == ' ' || note[i] == '\r' || note[i] == '\n')) ++i;
        size_t j = i;
        while (j < note.size() && note[j] != ' ' && note[j] != '\r' && note[j] != '\n') ++j;
        if (j == i) break;
        std::string word = note.substr(i, j - i);
        i = j;
        while (word.size() > kNoteWidth) {
            if (!line.empty()) remarks_data_line(line.c_str());
            remarks_data_line(word.substr(0, kNoteWidth).c_str());
            line.clear();
            word.erase(0, kNoteWidth);
        }
        if (!line.empty() && line.size() + 1 + word.size() > kNoteWidth) {
            remarks_data_line(line.c_str());
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) remarks_data_line(line.c_str());
}

void print_spectral_classification(long n) {
    FILE* f = open_data_file("hd\\mhd.idx", "rb");
    if (!f) return;
    uint8_t entry[4];
    const bool read = std::fseek(f, 4 * n, SEEK_SET) == 0 && std::fread(entry, 1, 4, f) == 4;
    std::fclose(f);
    if (!read) return;
    const unsigned first = entry[0] | entry[1] << 8;
    const unsigned note = entry[2] | entry[3] << 8;
    const long line = first & 0x3fff;
    if (line == 0) return;
    const int volume = static_cast<int>(first >> 14) + 1;
    std::string record;
    if (!read_michigan_record(volume, 'a', line - 1, record)) return;
    print_plain(427);
    const std::string type = field(record.c_str(), 7, record.size());
    if (!type.empty()) remarks_text_value(295, type.c_str());
    std::string text;
    if (note && read_michigan_record(volume, 'b', note - 1, text)) print_wrapped_note(text);
}

void print_hd_data(long n) {
    remarks_printf("^HD^ %ld\n", n);
    char record[kHdeRecordLength + 1];
    double position[2];
    if (lookup_hd_record(record, n, position) != 0) return;
    const std::string catalogue = field(record, 6, 7);
    const std::string zone_number = field(record, 8, 17);
    if (!catalogue.empty() && !zone_number.empty())
        remarks_printf("^%s^ %s\n", markup_data(catalogue.c_str()).c_str(), markup_data(zone_number.c_str()).c_str());
    const char code = record[29];
    if (code >= '2' && code <= '5') {
        print_plain(369 + code);
    } else {
        const bool inferred = record[28] == '1';
        const std::string visual = field(record, 29, 33);
        const std::string photographic = field(record, 34, 38);
        if (!visual.empty()) {
            remarks_text_value(423, visual.c_str());
            if (inferred) print_plain(424);
        }
        if (!photographic.empty()) {
            remarks_text_value(425, photographic.c_str());
            if (inferred) print_plain(426);
        }
    }
    const std::string type = field(record, 39, 41);
    if (!type.empty()) remarks_text_value(295, type.c_str());
    print_spectral_classification(n);
}

} // namespace

// The HDE line of n (a number or 1000000 + record index): its designation, spectral type,
// magnitude, motion with the moved and apparent place, and the place at the chart's epoch.
// Returns the star's HDE number, 0 when there is no record.
static long print_hd_line(ChartState* chart, long n) {
    char record[kHdeRecordLength + 1];
    double position[2];
    if (n <= kLastHdNumber || lookup_hd_record(record, n, position) != 0) return 0;
    const long number = std::atol(record);
    remarks_printf("^HD^ %ld\n", number);
    const std::string type = field(record, 13, 15);
    if (!type.empty()) remarks_text_value(295, type.c_str());
    const std::string magnitude = field(record, 7, 11);
    if (!magnitude.empty()) remarks_text_value(423, magnitude.c_str());
    if (record[17] == 'T') {
        const long pm_ra = std::atol(field(record, 44, 49).c_str());
        const long pm_dec = std::atol(field(record, 50, 55).c_str());
        print_motion(386, pm_ra);
        print_motion(387, pm_dec);
        // Moved along the sky from J2000 to the chart time.
        const double years = (chart->chart_jd - kJ2000) / 365.25;
        const double c = std::cos(position[1]);
        if (c > 1e-9) position[0] -= pm_ra * kMasPerYear * years / c;
        position[1] += pm_dec * kMasPerYear * years;
        print_plain(991);
        print_position_line(position, chart->position_format, kTenthArcsecond);
        print_apparent_mean_position(chart, position);
    }
    print_epoch_position(chart, position);
    return number;
}

void print_hd_remarks(ChartState* chart, long n) {
    if (!remarks_claim(&chart->remarks_done, kDoneHd)) return;
    print_plain(413);
    long number = n;
    if (n > kLastHdNumber)
        number = print_hd_line(chart, n);
    else
        print_hd_data(n);
    if (number <= 0) return;
    print_notes_by_number("hd", number);
    print_number_cross_ids(chart, "HD", number, 0);
}
