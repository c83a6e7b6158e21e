// The UCAC3 and USNO-A star information texts (see survey_star_remarks.h).
#include "info/survey_star_remarks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "engine/core/canned_templates.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "ephemkit/constants.h"

namespace {

// The plate lists: northern (POSS) records of two 129-byte halves, southern records of 90
// bytes in two tables 80460 bytes apart.
constexpr int kPossHalf = 129;
constexpr int kSouthRecord = 90;
constexpr long kSouthTableOffset = 80460;
constexpr double kNorthernLimit = 0.1308996938995747; // 7.5 degrees
constexpr int kLastSouthernPlate = 606;

std::string found_name(const FoundObject& f) {
    return std::string(f.text, strnlen(f.text, sizeof f.text));
}

bool read_at(FILE* f, long offset, char* out, int length) {
    if (offset < 0 || std::fseek(f, offset, SEEK_SET) != 0) return false;
    if (std::fread(out, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) return false;
    out[length] = 0;
    return true;
}

} // namespace

void print_ucac3_remarks(ChartState* chart) {
    const FoundObject& f = chart->found;
    char magnitude[24];
    std::snprintf(magnitude, sizeof magnitude, "%s%d.%02d", f.magnitude < 0 ? "-" : "", std::abs(f.magnitude) / 100,
                  std::abs(f.magnitude) % 100);
    const char* label = get_text_string(1310);
    remarks_printf("%s %s\n", label ? label : "", magnitude);
    remarks_data_line(found_name(f).c_str());
    if (const char* t = get_text_string(1166)) remarks_printf("\n%s\n", t);
    const double position[2] = {f.ra, f.dec};
    print_position_line(position, chart->position_format, kArcsecToRad * 1e-3);
    if (const char* t = get_text_string(991)) remarks_printf("%s\n", t);
    double still[2];
    std::memcpy(still, f.tag_bytes + 12, sizeof still);
    print_offset_position(chart, still, f.extra[2], f.extra[3]);
}

void print_usno_a_remarks(ChartState* chart) {
    const FoundObject& f = chart->found;
    remarks_data_line(found_name(f).c_str());
    const double position[2] = {f.ra, f.dec};
    print_position_line(position, chart->position_format, kArcsecToRad * 1e-2);
    const long p = f.extra[1];
    if (p <= 0) return;
    char record[kPossHalf + kSouthRecord + 1];
    if (f.dec >= kNorthernLimit || p > kLastSouthernPlate) {
        FILE* plates = open_data_file("realsky\\possi.cat", "rb");
        if (!plates) return;
        for (int half = 0; half < 2; ++half)
            if (read_at(plates, 258 * p - 159 + half * kPossHalf, record, kPossHalf))
                print_canned_text("a10_possi_plate", record);
        std::fclose(plates);
    } else {
        FILE* plates = open_data_file("realsky\\south.cat", "rb");
        if (!plates) return;
        for (int table = 0; table < 2; ++table)
            if (read_at(plates, kSouthRecord * p - 52 + table * kSouthTableOffset, record, kSouthRecord))
                print_canned_text("a10_south_plate", record);
        std::fclose(plates);
    }
}
