// The Moon's quarter phases from the kit's table "vsop\phases.dat" and the list of its
// perigees and apogees from the short lunar series.
//
// phases.dat (little-endian; tools/kit_lunar_tables.cpp writes it): lunation k (k = 0 is
// the lunation whose mean new moon is JD 2451550.09765) at byte 890932 + 16 k, four int32:
// the instants (TT) of the new moon, first quarter, full moon and last quarter minus the
// mean phase times 2451550.09765 + 29.530588853 (k + q / 4), in seconds.
#include "solar/almanac.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/chart/chart_time.h"
#include "engine/core/almanac_time.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_tables.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/remarks_output.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

constexpr double kLunationEpoch = 2451550.09765;
constexpr double kSynodicMonth = 29.530588853;
constexpr double kPerSynodicMonth = 0.0338631919931529;
constexpr long kZeroOffset = 890932;
constexpr long kEndOffset = 1738068; // first offset whose three lunations the table lacks
constexpr double kPerigeeEpoch = 2451534.6698;
constexpr double kAnomalisticMonth = 27.55454988;
constexpr double kTwicePerAnomalistic = 0.07258329418226737;
constexpr double kHourInCenturies = 1.1407711613050422e-6;

// The process-wide cache of the last three lunations read.
long g_cached_offset = -1;
int32_t g_corrections[12];
bool g_open_failed = false;

int32_t read_i32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

} // namespace

void reset_moon_phase_cache() {
    g_cached_offset = -1;
    g_open_failed = false;
}

int moon_phase_times(double jd, double out[12]) {
    if (!std::isfinite(jd)) return -1;
    const double k = std::floor((jd - kLunationEpoch) * kPerSynodicMonth - 0.5);
    if (k < -1e6 || k > 1e6) return -1;
    const long offset = 16 * long(k) + kZeroOffset;
    if (offset < 1 || offset >= kEndOffset) return -1;
    if (g_open_failed) return -1;
    if (offset != g_cached_offset) {
        FILE* f = open_data_file("vsop\\phases.dat", "rb");
        if (!f) {
            g_open_failed = true;
            return -2;
        }
        unsigned char bytes[48];
        const bool read = std::fseek(f, offset, SEEK_SET) == 0 && std::fread(bytes, 1, 48, f) == 48;
        std::fclose(f);
        if (!read) { // a short file: nothing cached, the next call tries again
            g_cached_offset = -1;
            return -1;
        }
        for (int i = 0; i < 12; ++i)
            g_corrections[i] = read_i32(bytes + 4 * i);
        g_cached_offset = offset;
    }
    for (int i = 0; i < 12; ++i) {
        const double mean = kLunationEpoch + kSynodicMonth * (k + 0.25 * i);
        out[i] = mean + (g_corrections[i] - delta_t(mean)) / 86400.0;
    }
    return 0;
}

void write_moon_apsides_list(ChartState* chart, double jd, int count) {
    if (count <= 0) return;
    const void* block = vsop_table();
    // Half-integer steps count apogees; the step before the last one at or before jd.
    double k = std::floor((jd - kPerigeeEpoch) * kTwicePerAnomalistic) * 0.5 - 0.5;
    for (int n = 0; n < count; ++n, k += 0.5) {
        double t = (kPerigeeEpoch + kAnomalisticMonth * k - kJ2000) / kDaysPerJulianCentury;
        double d1 = 0.0;
        for (int round = 0; round < 4; ++round) {
            double d[3];
            for (int i = 0; i < 3; ++i) {
                double work[kMoonWorkSize], lon = 0.0;
                d[i] = 0.0;
                moon_series_evaluate(block, t + (i - 1) * kHourInCenturies, work);
                moon_series_longitude_distance(block, work, &lon, &d[i], 0);
            }
            d1 = d[1];
            const double denominator = 2 * (d[2] + d[0] - 2 * d[1]);
            if (denominator == 0.0) break; // no series block: keep the mean time
            t -= kHourInCenturies * (d[2] - d[0]) / denominator;
        }
        const double td = kJ2000 + kDaysPerJulianCentury * t;
        const double ut = td - delta_t(td) / 86400.0;
        char when[kRoundedTimeSize];
        format_time_rounded(when, chart, ut);
        char line[160];
        std::snprintf(line, sizeof line, "^%s//j%.4lf;gp10^", when, ut);
        const bool apogee = k - std::floor(k) > 0.25;
        remarks_printf(get_text_string(apogee ? 882 : 881), line, d1);
    }
}

// The lunations kept were read from the data roots' files: a new start may have others.
namespace {
const KeptState kept_state("lunation table", KeptState::Memory, reset_moon_phase_cache);
} // namespace
