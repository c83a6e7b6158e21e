// The Moon's event tables: quarter phases with their links, the Moon's age, the perigee and
// apogee lines and the lunar eclipses of "vsop\luneclip.dat" (see moon_tables.h).
#include "info/moon_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/chart/chart_time.h"
#include "engine/core/almanac_time.h"
#include "solar/almanac.h"
#include "ephemkit/ephemkit.h"
#include "info/body_remarks.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_texts.h"
#include "solar/body_table.h"
#include "ephemkit/constants.h"

namespace {

// Writes the Moon's events into the remarks text: the phase table, the age, the apsides, then the
// lunar eclipses. The phase lister takes its times in blocks of three lunations and works out the
// age from the new Moons among them. The eclipse lister estimates a record number from the year,
// walks to a record shortly before the start, then reads forward and hands the eclipses inside the
// span to the contact printer. The records hold TT, which is turned into UT before it is compared
// with the start or printed.
constexpr long kEclipseRecords = 38903;
constexpr int kEclipseRecordSize = 14;

double year_of(double jd) {
    return 2000.0 + (jd - kJ2000) / 365.25;
}

struct LunarEclipse {
    double jd; // greatest eclipse, TT
    int half[3]; // half-durations in seconds: penumbral, partial, total
};

// One 14-byte record, little-endian: a double, then three signed 16-bit numbers. 1 read,
// 0 at the end of the file, -1 a short record.
int read_eclipse(FILE* f, long k, LunarEclipse* e) {
    unsigned char r[kEclipseRecordSize];
    if (std::fseek(f, k * kEclipseRecordSize, SEEK_SET) != 0) return 0;
    const size_t n = std::fread(r, 1, sizeof r, f);
    if (n == 0) return 0;
    if (n != sizeof r) return -1;
    uint64_t bits = 0;
    // The bytes are joined from the highest down, so the value does not depend on the byte order
    // of the host.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | r[i];
    std::memcpy(&e->jd, &bits, sizeof e->jd);
    for (int i = 0; i < 3; ++i)
        e->half[i] = static_cast<int16_t>(static_cast<uint16_t>(r[8 + 2 * i] | r[9 + 2 * i] << 8));
    // A date that is not finite counts as a bad record, because the year search steps by comparing
    // it.
    return std::isfinite(e->jd) ? 1 : -1;
}

void print_contacts(ChartState* chart, const LunarEclipse& e, double u, bool* first) {
    const int offsets[6] = {e.half[0], e.half[1], e.half[2], -e.half[2], -e.half[1], -e.half[0]};
    const std::string zone(chart->zone_name, strnlen(chart->zone_name, sizeof chart->zone_name));
    for (int j = 0; j < 6; ++j) {
        if (offsets[j] == 0) continue;
        const double t = u - offsets[j] / 86400.0;
        double moon[2];
        apparent_body_position(chart, kMoonBody, t, moon);
        char when[kFormatJdSize], link[200];
        format_time_rounded(when, chart, t);
        std::snprintf(link, sizeof link, "^%s//ch%d;j%.4lf;gp10^", when, chart_number_for_link(moon, chart, t, nullptr), t);
        // The caption up to its conversion for the link; the zone follows it.
        std::string caption = format_text(934 + j, "%s");
        const size_t at = caption.find('%');
        if (at != std::string::npos) caption.resize(at + 2);
        caption += " %s\n";
        // The flag belongs to the caller and outlives this eclipse, so the heading comes once for
        // the whole list.
        if (*first) remarks_printf("%s", plain_text(963));
        *first = false;
        remarks_printf(caption.c_str(), link, zone.c_str());
    }
}

} // namespace

double list_moon_phases(ChartState* chart, double jd, int groups) {
    double age = 30.0;
    for (int g = 0; g < groups; ++g) {
        double times[12];
        if (moon_phase_times(jd, times) != 0) return -1.0;
        for (int q = 0; q < 4; ++q) {
            std::string links[3];
            for (int k = 0; k < 3; ++k) {
                char when[kFormatJdSize], link[160];
                // Slot q + 4 * k is quarter q of lunation k, so a row shows one quarter in three
                // successive lunations.
                format_time_rounded(when, chart, times[q + 4 * k]);
                std::snprintf(link, sizeof link, "^%s//j%.4lf;gp10^", when, times[q + 4 * k]);
                links[k] = link;
            }
            std::string format = format_text(764 + q, "%s");
            // Without a percent sign find gives npos, and the minimum then keeps the whole text.
            format.resize(std::min(format.size(), format.find('%')));
            format += "%s    %s   %s\n";
            remarks_printf(format.c_str(), links[0].c_str(), links[1].c_str(), links[2].c_str());
        }
        for (int k = 0; k < 3; ++k) {
            // Slot 4 * k is a new Moon. In the first group, new Moons 10 days before jd and 19.5
            // and 49 days after it give an age of 10.
            const double back = jd - times[4 * k];
            if (back >= 0 && back < 30.0 && back < age) age = back;
        }
        // Three mean lunations of 29.530588853 days lead to the next group.
        jd += 88.591766559;
        remarks_printf("\n");
    }
    return age;
}

int list_lunar_eclipses(ChartState* chart, double start, double span) {
    // The day taken off puts the record found below ahead of the start, so the first eclipse after
    // it is not passed over.
    const double y0 = 2000.0 + (start - kJ2000 - 1.0) / 365.25;
    if (y0 < -2450) return -2;
    FILE* f = open_data_file("vsop\\luneclip.dat", "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long records = std::fmin(std::ftell(f) / kEclipseRecordSize, kEclipseRecords);
    // First guess from about 2.427 eclipses a year counted from the year -2500: y0 = 2000 gives
    // record 10921.
    long k = static_cast<long>((y0 + 2500.0) * 2.427);
    if (k < 0) k = 0;
    LunarEclipse e{};
    for (long guard = 0;; ++guard) {
        if (k >= records || guard > records) {
            std::fclose(f);
            return -3;
        }
        if (read_eclipse(f, k, &e) != 1) {
            std::fclose(f);
            return -4;
        }
        // Accepts a record from the year before y0: for y0 = 2000 the date must lie between 1999
        // and 2000. Otherwise the search moves one record towards it, and guard ends a search that
        // never settles.
        const double d = year_of(e.jd) - (y0 - 0.5);
        if (std::fabs(d) <= 0.5) break;
        k += d < 0 ? 1 : -1;
        if (k <= 0) {
            k = 0;
            break;
        }
    }
    bool first = true;
    double year = -1e9;
    while (year < y0 + span) {
        const int status = read_eclipse(f, k++, &e);
        if (status == 0) break;
        if (status < 0) {
            std::fclose(f);
            return -4;
        }
        const double u = e.jd - delta_t(e.jd) / 86400.0;
        year = year_of(u);
        if (u > start && year < y0 + span) print_contacts(chart, e, u, &first);
        remarks_printf("\n");
    }
    std::fclose(f);
    return 0;
}

void print_lunar_events(ChartState* chart) {
    const double jd = chart->chart_jd;
    // The argument is evaluated before the call, so the phase table is printed ahead of the age
    // line.
    remarks_printf(format_text(1042, "%lf"), list_moon_phases(chart, jd, 1));
    write_moon_apsides_list(chart, jd, 4);
    remarks_printf("\n");
    // The window reaches about three quarters of a year to each side of the chart time. The status
    // is dropped, so a missing file adds no message here.
    list_lunar_eclipses(chart, jd - 273.75, 1.5);
}
