// The PPM star text (see ppm_remarks.h).
#include "info/ppm_remarks.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogs/record_lookups.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "info/bright_star_remarks.h"
#include "info/hd_remarks.h"
#include "ephemkit/ephemkit.h"
#include "info/catalogue_fields.h"
#include "info/gsc_remarks.h"
#include "info/hipparcos_remarks.h"
#include "engine/core/notes_files.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "info/remarks_texts.h"
#include "info/sao_remarks.h"
#include "info/variable_star_remarks.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kTenthArcsecond = kArcsecToRad / 10; // radians
// PPM numbers above this are the southern stars, whose Durchmusterung is the Cordoba or
// the Cape one.
constexpr long kLastNorthernPpm = 181731;

// Low byte first, whatever the machine's own order: 34 12 (hex) reads as 0x1234. Reading single
// bytes also allows fields at odd offsets.
uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// The bytes are joined as unsigned values, so that shifting the top byte does not run into the
// sign bit; the final cast restores negative numbers, FF FF FF FF giving -1.
int32_t i32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void print_text(int number) {
    // A text number without a text prints nothing, not even an empty line.
    if (const char* t = get_text_string(number)) remarks_printf("%s\n", t);
}

// The sign of a proper-motion component: a motion of zero counts with the negative ones.
char motion_sign(long value) {
    return value <= 0 ? '-' : '+';
}

// The WDS line of a PPM star from the index sorted by PPM number (pairs of int32: PPM number,
// WDS index); 0 when the star has none or the index is missing.
int32_t wds_of_ppm(long n) {
    FILE* f = open_data_file("wds\\ppm2wds.idx", "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    // Each entry takes 8 bytes, and an incomplete one at the end is dropped by the division. While
    // the loop runs, a matching entry can only lie in [low, high), which relies on the index being
    // sorted.
    long low = 0, high = std::ftell(f) / 8; // search [low, high)
    int32_t answer = 0;
    while (low < high) {
        const long mid = low + (high - low) / 2;
        uint8_t b[8];
        // A failed seek or read ends the search with 0, the same answer as for a star without an
        // entry.
        if (std::fseek(f, mid * 8, SEEK_SET) != 0 || std::fread(b, 1, 8, f) != 8) break;
        const int32_t number = i32(b);
        if (number == n) {
            answer = i32(b + 4);
            break;
        }
        if (number < n)
            low = mid + 1;
        else
            high = mid;
    }
    std::fclose(f);
    return answer;
}

void print_durchmusterung(const PpmRecord& r, long n) {
    if (r.dm_number == 0) return;
    // Four two-letter names in a row, picked by the low two designation bits: DM, BD, CD, CP.
    static const char kCatalogues[] = "DMBDCDCP";
    int catalogue = r.designation_bits & 3;
    // For southern stars the codes 0 and 1 are replaced by CD; CP is kept.
    if (n > kLastNorthernPpm && catalogue < 2) catalogue = 2;
    // The component is packed into the number in steps of 13000: 13123 means component 1, printed
    // as 'A', and number 123. Numbers below 13000 have no component and get a blank.
    const int component = r.dm_number / 13000;
    const char letter = component == 0 ? ' ' : static_cast<char>('A' + std::min(component, 26) - 1);
    // The sign has its own bit because zone 0 exists both north and south of the equator, and an
    // integer cannot hold -0.
    remarks_printf("^%.2s^ %c%02d ", kCatalogues + 2 * catalogue, (r.designation_bits & 4) ? '-' : '+', r.dm_zone);
    remarks_printf("%5u%c\n", static_cast<unsigned>(r.dm_number % 13000), letter);
}

void print_agk(const PpmRecord& r) {
    if (r.agk_number == 0) return;
    const bool south = r.designation_bits & 8;
    if (south && r.agk_zone > 9) {
        // Beyond the AGK's zones the field holds the star's Cape number.
        remarks_printf("^CP^ -%2d %5d\n", r.agk_zone, r.agk_number);
        return;
    }
    // Anything but a letter is printed as a blank, which keeps the line's width. The unsigned cast
    // is needed because isalpha is undefined for negative values.
    const char letter = std::isalpha(static_cast<unsigned char>(r.agk_letter)) ? r.agk_letter : ' ';
    remarks_printf("^AGK^ %c%02d ", south ? '-' : '+', r.agk_zone);
    remarks_printf("%04d%c\n", r.agk_number, letter);
}

void print_flags(uint8_t flags) {
    // The position of a letter is its bit number, so the string's order must not change: flags
    // 0x09 has bits 0 and 3 set and selects 'C' and 'H'.
    static const char kLetters[] = "CDFHOPQR";
    int shown = 0;
    // Stops after five set flags, with the lowest bits first.
    for (int bit = 0; bit < 8 && shown < 5; ++bit) {
        if (!(flags & (1 << bit))) continue;
        ++shown;
        switch (kLetters[bit]) {
        case 'C': print_text(434), print_text(435), print_text(436); break;
        case 'D': print_text(437); break;
        case 'F': print_text(439); break;
        case 'H': print_text(438); break;
        case 'O':
        case 'R': print_text(441), print_text(442); break;
        case 'P':
        case 'Q': print_text(433); break;
        }
    }
}

} // namespace

// Unpacks a record whose fields take up bytes 0 to 47 without padding, so p must point to at least
// 48 readable bytes. Values stay in their stored units; print_ppm_remarks converts them.
void decode_ppm_record(PpmRecord* r, const uint8_t* p) {
    r->ra = i32(p);
    r->dec = i32(p + 4);
    // Motions are signed 16-bit values; the cast restores the sign that u16 drops.
    r->pm_ra = static_cast<int16_t>(u16(p + 8));
    r->pm_dec = static_cast<int16_t>(u16(p + 10));
    r->hd = i32(p + 12);
    r->number = i32(p + 16);
    r->sao = i32(p + 20);
    r->magnitude = p[24];
    // The two characters have no terminator, so readers have to pass the field's size along.
    r->spectral[0] = static_cast<char>(p[25]);
    r->spectral[1] = static_cast<char>(p[26]);
    r->designation_bits = p[27];
    r->dm_zone = p[28];
    r->dm_number = u16(p + 29);
    r->agk_zone = p[31];
    r->agk_number = u16(p + 32);
    r->agk_letter = static_cast<char>(p[34]);
    r->flags = p[35];
    r->gsc_region = u16(p + 36);
    r->gsc_number = u16(p + 38);
    r->gsc_distance = u16(p + 40);
    r->epoch = static_cast<int16_t>(u16(p + 42));
    r->position_error[0] = p[44];
    r->position_error[1] = p[45];
    r->motion_error[0] = p[46];
    r->motion_error[1] = p[47];
}

void print_ppm_remarks(ChartState* chart, long n) {
    // The claim comes before any reading or printing, so a refused claim leaves the output
    // untouched.
    if (!remarks_claim(&chart->remarks_done, kDonePpm)) return;
    uint8_t bytes[kPpmRecordBytes];
    if (read_ppm_record(bytes, n) < 0) return;
    PpmRecord r{};
    decode_ppm_record(&r, bytes);

    print_text(414);
    remarks_printf("^PPM^ %ld\n", n);
    // The byte holds tenths of a magnitude raised by 20, which leaves room for bright stars: 95
    // means 7.5 and 10 means -1.0.
    remarks_text_value(336, signed_fixed(static_cast<long>(r.magnitude) - 20, 1).c_str());

    char text[64];
    // 0.001 second of time, brought into one day.
    const long ra = ((static_cast<long>(r.ra) % 86400000L) + 86400000L) % 86400000L;
    // In milliseconds an hour is 3600000 and a minute 60000: 3723004 is printed as "01h 02m
    // 3.004s".
    std::snprintf(text, sizeof text, "%02ldh %02ldm %2ld.%03lds", ra / 3600000, ra / 60000 % 60, ra / 1000 % 60, ra % 1000);
    remarks_text_value(428, text);
    const long dec = std::labs(static_cast<long>(r.dec)); // 0.01 arc-second
    // In hundredths of an arc-second a degree is 360000 and a minute 6000: -4567890 gives "-12 41'
    // 18.90". The sign is taken from the record, since a declination between 0 and -1 degree would
    // lose it in the degrees.
    std::snprintf(text, sizeof text, "%c%02ld %02ld' %2ld.%02ld\"", r.dec < 0 ? '-' : '+', dec / 360000, dec / 6000 % 60,
                  dec / 100 % 60, dec % 100);
    remarks_text_value(429, text);
    const long pm_ra = std::labs(static_cast<long>(r.pm_ra)); // 0.0001 second of time per year
    // Split into whole and fractional parts, with the sign printed separately because the whole
    // part is often 0: -123 gives "-0.0123".
    remarks_printf(format_text(430, "%c%d.%04ds/yr"), motion_sign(r.pm_ra), static_cast<int>(pm_ra / 10000),
                   static_cast<int>(pm_ra % 10000));
    remarks_printf("\n");
    const long pm_dec = std::labs(static_cast<long>(r.pm_dec)); // 0.001 arc-second per year
    remarks_printf(format_text(387, "%c%d.%03d\"/yr"), motion_sign(r.pm_dec), static_cast<int>(pm_dec / 1000),
                   static_cast<int>(pm_dec % 1000));
    remarks_printf("\n");

    double moved[2];
    // Computed even for a star without proper motion, because the precessed position further down
    // starts from it.
    apply_proper_motion(moved, ProperMotionRecord{r.ra, r.dec, r.pm_ra, r.pm_dec}, chart->chart_jd);
    if (r.pm_ra != 0 || r.pm_dec != 0) {
        print_text(991);
        print_position_line(moved, chart->position_format, kTenthArcsecond);
        print_apparent_mean_position(chart, moved);
        // The errors grow from the position's mean epoch with the motion's errors.
        const double years = (chart->chart_jd - kJ2000) / 365.25 + 100.0 - r.epoch / 100.0;
        int errors[4];
        for (int i = 0; i < 2; ++i) {
            // Position errors are in 0.01 arc-second, motion errors in 0.1 mas per year; dividing
            // by 100 brings the grown motion error to the former unit. Over 50 years a motion
            // error of 40 gives 20, which combines with a position error of 15 to 25, or 250 mas.
            errors[i] = static_cast<int>(std::lround(std::hypot(years * r.motion_error[i] / 100.0, r.position_error[i]) * 10.0));
            errors[2 + i] = static_cast<int>(std::lround(r.motion_error[i] / 10.0));
        }
        remarks_printf(format_text(1171, "%d %d mas, %d %d mas/yr"), errors[0], errors[1], errors[2], errors[3]);
        remarks_printf("\n");
    }
    const int letter = ascii_toupper(chart->epoch_letter);
    const double epoch = chart_epoch_year(chart);
    // At 2000.0 this line would repeat the position already known, and the letters D and A are
    // left out as well.
    if (epoch != 2000.0 && letter != 'D' && letter != 'A') {
        remarks_printf(format_text(431, "%c%.1lf"), letter, chart->epoch);
        remarks_printf("\n");
        double precessed[2];
        precess_position(precessed, moved, 2000.0, epoch);
        print_position_line(precessed, chart->position_format, kTenthArcsecond);
    }

    const std::string spectral = trimmed_field(r.spectral, sizeof r.spectral);
    if (!spectral.empty()) remarks_text_value(295, spectral.c_str());
    print_durchmusterung(r, n);
    print_agk(r);
    print_flags(r.flags);

    if (r.hd > 0) print_hd_remarks(chart, r.hd);
    // The nearest GSC star counts as the same object only when its distance is strictly below the
    // chart's limit. Each done flag is tested right before its own text, so flags set by the texts
    // before it are taken into account.
    if (!(chart->remarks_done & kDoneGsc) && r.gsc_region > 0 && r.gsc_distance < chart->gsc_ppm)
        print_gsc_remarks(chart, r.gsc_region, r.gsc_number);
    if (!(chart->remarks_done & kDoneWds)) {
        if (const int32_t wds = wds_of_ppm(n); wds > 0) {
            // The flag is set only once an index entry is found, and before the text is printed.
            chart->remarks_done |= kDoneWds;
            print_wds_remarks(wds);
        }
    }
    if (!(chart->remarks_done & kDoneSao) && r.sao > 0) print_sao_remarks(chart, r.sao);

    print_notes_by_number("ppm", n);
    print_number_cross_ids(chart, "PPM", n, 0);
}
