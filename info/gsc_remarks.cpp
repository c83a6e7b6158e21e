// The GSC star text (see gsc_remarks.h).
#include "info/gsc_remarks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogs/block_files.h"
#include "catalogs/star_records.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/core/data_files.h"
#include "engine/core/format.h"
#include "engine/core/markup_data.h"
#include "engine/core/texts.h"
#include "info/bright_star_remarks.h"
#include "info/hd_remarks.h"
#include "ephemkit/ephemkit.h"
#include "info/catalogue_fields.h"
#include "engine/core/notes_files.h"
#include "info/ppm_remarks.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_texts.h"
#include "info/variable_star_remarks.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kTenthArcsecond = kArcsecToRad / 10; // radians
constexpr int kMaxEntries = 64;

// "tables\plates.tbl": fixed records after a header; the plate id at columns 9..12.
constexpr long kPlateHeaderBytes = 28800;
constexpr int kPlateRecordBytes = 115;
// The plate id of the entries that have no record in the plate table.
constexpr char kPlateWithoutRecord[] = "+056";

// The cross indexes: per region the first record (int32) at 4 x (region - 1), the next
// region's first closing it; records of (uint16 GSC number, uint16 distance, int32 catalogue
// number) from byte 38152.
constexpr long kCrossRecordsStart = 38152;
// PPM numbers in this range are not taken from the GSC cross index.
constexpr long kFirstUnfollowedPpm = 363461;
constexpr long kLastUnfollowedPpm = 378910;
// HD remarks numbers at and above this read an HDE record by its index.
constexpr long kHdeRecordIndexBase = 1000000;

uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void print_text(int number) {
    if (const char* t = get_text_string(number)) remarks_printf("%s\n", t);
}

// The plate record of a plate id, read into record (kPlateRecordBytes + 1 bytes).
bool find_plate(const char* plate, char* record) {
    FILE* f = open_data_file("tables\\plates.tbl", "rb");
    if (!f) return false;
    bool found = false;
    if (std::fseek(f, kPlateHeaderBytes, SEEK_SET) == 0)
        while (std::fread(record, 1, kPlateRecordBytes, f) == static_cast<size_t>(kPlateRecordBytes)) {
            if (std::memcmp(record + 9, plate, 4) == 0) {
                found = true;
                break;
            }
        }
    std::fclose(f);
    record[kPlateRecordBytes] = 0;
    return found;
}

std::string columns(const char* record, int from, int to) {
    return markup_data(record + from, static_cast<size_t>(to - from));
}

// The plate's time of exposure (UT), its length, emulsion and filter, and the survey as a
// link to its help topic. The link ends at the first blank of columns 57..59, else at 60.
void print_plate(const char* plate) {
    if (std::strncmp(plate, kPlateWithoutRecord, 4) == 0) {
        print_text(371);
        return;
    }
    char record[kPlateRecordBytes + 1];
    if (!find_plate(plate, record)) {
        print_text(372);
        return;
    }
    record[40] = ':'; // hours and minutes of the exposure's start
    int link_end = 60;
    for (int c = 57; c <= 59; ++c)
        if (record[c] == ' ') {
            link_end = c;
            break;
        }
    const std::string when = columns(record, 27, 43), minutes = columns(record, 46, 49), emulsion = columns(record, 16, 26),
                      survey = columns(record, 52, link_end), rest = link_end < 60 ? columns(record, link_end + 1, 60) : "";
    remarks_printf("%s ^UT^    %s min   %s   ^%s^%s\n\n", when.c_str(), minutes.c_str(), emulsion.c_str(), survey.c_str(),
                   rest.c_str());
}

void print_entry(ChartState* chart, const GscStar& s) {
    const double position[2] = {-s.ra * 1e-5 * kPi / 180.0, s.dec * 1e-5 * kPi / 180.0};
    double at_epoch[2];
    precess_position(at_epoch, position, 2000.0, chart_epoch_year(chart));
    char ra[96], dec[96], klass[64];
    format_ra(ra, at_epoch[0] * 180.0 / kPi, chart->position_format, kTenthArcsecond);
    format_angle(dec, at_epoch[1] * 180.0 / kPi, chart->position_format, kTenthArcsecond);
    std::snprintf(klass, sizeof klass, format_text(365, "%d"), s.star_class);
    const int error = std::abs(s.position_error), magnitude_error = std::abs(s.magnitude_error);
    remarks_printf("%-14s%-15s%3d.%1d\"    %5s%c%1d.%02d  %-8s\n", ra, dec, error / 10, error % 10,
                   signed_fixed(s.magnitude, 2).c_str(), 241, magnitude_error / 100, magnitude_error % 100, klass);
    char plate[5] = {};
    std::memcpy(plate, s.plate, 4);
    print_plate(plate);
}

// The catalogue number that the cross index puts nearest to the star, closer than the
// chart's threshold; 0 when there is none or the index is missing.
long nearest_cross_number(const char* name, int region, long number, int threshold) {
    FILE* f = open_data_file(name, "rb");
    if (!f) return 0;
    long best = 0;
    int best_distance = threshold;
    uint8_t bounds[8];
    if (std::fseek(f, 4L * (region - 1), SEEK_SET) == 0 && std::fread(bounds, 1, 8, f) == 8) {
        const uint32_t first = u32(bounds), end = u32(bounds + 4);
        if (first < end && std::fseek(f, kCrossRecordsStart + 8L * first, SEEK_SET) == 0)
            for (uint32_t i = first; i < end; ++i) {
                uint8_t r[8];
                if (std::fread(r, 1, 8, f) != 8) break;
                const long gsc = r[0] | r[1] << 8;
                const int distance = r[2] | r[3] << 8;
                if (gsc == number && distance < best_distance) {
                    best_distance = distance;
                    best = static_cast<int32_t>(u32(r + 4));
                }
            }
    }
    std::fclose(f);
    return best;
}

} // namespace

void print_gsc_remarks(ChartState* chart, int region, long number) {
    if (!remarks_claim(&chart->remarks_done, kDoneGsc)) return;
    if (region < 1 || region > 9537 || number < 1) return;
    GscStar entries[kMaxEntries];
    const int count = read_gsc_region(chart, region, static_cast<int>(number), entries, kMaxEntries);
    if (count <= 0) return;

    print_text(412);
    remarks_printf(format_text(762, "GSC %d %ld"), region, number);
    remarks_printf("\n");
    print_text(363);
    print_text(364);
    for (int i = 0; i < count && i < kMaxEntries; ++i) print_entry(chart, entries[i]);

    if (!(chart->remarks_done & kDonePpm)) {
        const long ppm = nearest_cross_number("ppm\\gsc2ppm.idx", region, number, chart->gsc_ppm);
        if (ppm > 0 && (ppm < kFirstUnfollowedPpm || ppm > kLastUnfollowedPpm)) print_ppm_remarks(chart, ppm);
        chart->remarks_done |= kDonePpm;
    }
    if (!(chart->remarks_done & kDoneHd)) {
        const long hde = nearest_cross_number("hd\\gsc2hde.idx", region, number, chart->gsc_ppm);
        if (hde > 0) print_hd_remarks(chart, kHdeRecordIndexBase + hde);
        chart->remarks_done |= kDoneHd;
    }

    print_notes_by_number("gsc", number + 1000L * region);
    print_number_cross_ids(chart, "GSC", region, number);
}
