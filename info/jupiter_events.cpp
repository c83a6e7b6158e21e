// Jupiter's own lines: the Great Red Spot's longitude from "text\grs_lon.txt" and the
// Galilean satellite events of "vsop\ejevent.dat" (see body_remarks.h).
#include "info/body_remarks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/chart/chart_time.h"
#include "engine/core/debug_log.h"
#include "engine/core/almanac_time.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_texts.h"
#include "solar/body_table.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

constexpr double kHalfMinute = 0.00034722222222222224;
constexpr long kEventRecords = 109236;
constexpr int kEventRecordSize = 5;

// The two records around the last date asked for: (t_a, g_a) the older, (t_b, g_b) the
// newer. mode 0: t_a <= date <= t_b; -1: only the newest record was read (the date lies at or
// after it); 1: the table ended before a record at or before the date (the oldest is used).
struct RedSpotCache {
    bool read = false;
    int mode = 0;
    int count = 0;
    double t_a = 0, g_a = 0, t_b = 0, g_b = 0;
};
RedSpotCache grs;
// The Great Red Spot table is read again from the next start's data roots.
const KeptState kept_state("Great Red Spot of the event lists", KeptState::Memory, [] { grs = RedSpotCache{}; });

bool cache_answers(double jd) {
    if (!grs.read) return false;
    // A missing or empty table is reported once, not at every step of a transit table.
    if (grs.count == 0) return true;
    if (grs.mode == -1) return jd >= grs.t_a;
    if (grs.mode == 1) return jd <= grs.t_a;
    return grs.t_a <= jd && jd <= grs.t_b;
}

void read_red_spot_records(double jd) {
    grs = RedSpotCache{};
    grs.read = true;
    FILE* f = open_data_file("text\\grs_lon.txt", "rb");
    if (!f) {
        // An optional table no installation carries: said in the debug log, not to the user.
        // The empty cache then answers every later date, so this is said once.
        debug_log("text\\grs_lon.txt not found: no Red Spot transits; maps keep it at System II 64\n");
        return;
    }
    grs.t_a = jd + 1;
    char line[200];
    bool ended = true; // running out of lines ends the table as "End" does
    while (jd < grs.t_a) {
        if (!std::fgets(line, sizeof line, f)) break;
        const bool end_line = std::strncmp(line, "End", 3) == 0;
        int year = 0, month = 0, day = 0;
        double longitude = 0;
        if (!end_line && std::sscanf(line, "%d %d %d %lf", &year, &month, &day, &longitude) == 4 &&
            std::isfinite(longitude)) {
            grs.t_b = grs.t_a;
            grs.g_b = grs.g_a;
            grs.t_a = static_cast<double>(day_number_from_date(day, month, year, 6));
            grs.g_a = longitude;
            ++grs.count;
        }
        if (end_line) break;
    }
    if (jd >= grs.t_a && grs.count > 0) ended = false;
    std::fclose(f);
    grs.mode = grs.count == 1 && !ended ? -1 : ended ? 1 : 0;
}

} // namespace

void forget_grs_longitudes() {
    grs = RedSpotCache{};
}

double grs_longitude(double jd) {
    if (!cache_answers(jd)) read_red_spot_records(jd);
    if (grs.count == 0) return NAN;
    if (grs.mode != 0 || grs.t_b == grs.t_a) return grs.g_a;
    // The longitude drifts through 360/0: interpolate the short way round.
    const double step = std::remainder(grs.g_a - grs.g_b, 360.0);
    double g = grs.g_b + (jd - grs.t_b) * step / (grs.t_a - grs.t_b);
    g = std::fmod(g, 360.0);
    return g < 0 ? g + 360.0 : g;
}

int list_galilean_events(ChartState* chart, double jd, double span) {
    FILE* f = open_data_file("vsop\\ejevent.dat", "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long records = std::fmin(std::ftell(f) / kEventRecordSize, kEventRecords);
    struct Event {
        double t;
        int flag;
    };
    auto read_at = [&](long k, Event* e) {
        unsigned char r[kEventRecordSize];
        if (k < 0 || k >= records || std::fseek(f, k * kEventRecordSize, SEEK_SET) != 0 ||
            std::fread(r, 1, sizeof r, f) != sizeof r)
            return false;
        const int32_t minutes = static_cast<int32_t>(static_cast<uint32_t>(r[0]) | static_cast<uint32_t>(r[1]) << 8 |
                                                     static_cast<uint32_t>(r[2]) << 16 |
                                                     static_cast<uint32_t>(r[3]) << 24);
        e->t = kJ2000 + minutes / 1440.0;
        e->flag = r[4];
        return true;
    };
    // Five probes at about six events a day, each aiming a day early.
    long k = 0;
    Event e{kJ2000, 0};
    for (int probe = 0; probe < 5 && records > 0; ++probe) {
        if (!read_at(k, &e)) break;
        const double days = std::trunc(jd - e.t);
        k += static_cast<long>(std::fmax(-1e9, std::fmin(1e9, days))) * 6 - 6;
        k = k < 0 ? 0 : k >= records ? records - 1 : k;
    }
    static const char* const names[] = {"IV ", "I  ", "II ", "III"};
    bool first = true;
    double last = e.t;
    while (last < jd + span && read_at(k++, &e)) {
        const double u = e.t - delta_t(e.t) / 86400.0;
        last = u;
        if (u <= jd || u >= jd + span) continue;
        const int satellite = (e.flag >> 3) & 3;
        char what[200];
        std::snprintf(what, sizeof what, "%s: %s %s: ", names[satellite], plain_text(982 + (e.flag & 3)),
                      plain_text(e.flag & 4 ? 986 : 987));
        double jupiter[2], sun[2], h_jupiter[2], h_sun[2];
        apparent_body_position(chart, 5, u, jupiter);
        const int number = chart_number_for_link(jupiter, chart, u, h_jupiter);
        apparent_body_position(chart, 0, u, sun);
        chart_number_for_link(sun, chart, u, h_sun);
        char when[kFormatJdSize];
        format_time_rounded(when, chart, u);
        char link[200];
        std::snprintf(link, sizeof link, "%s//ch%d;j%.4lf;gp%d", when, number, u + kHalfMinute,
                      satellite == 0 ? 14 : 10 + satellite);
        if (first) remarks_printf("%s", plain_text(990));
        first = false;
        remarks_printf("%s ^%s^ %5.1lf %5.1lf\n", what, link, h_jupiter[1] * kRadToDeg, h_sun[1] * kRadToDeg);
    }
    std::fclose(f);
    return 0;
}
