// Jupiter's Great Red Spot. The table holds lines "year month day longitude", newest first;
// other lines are skipped and a line beginning "End" ends it.
#include "solar/great_red_spot.h"

#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/kept_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double NO_TABLE_LONGITUDE = 64.0;

struct Observation {
    double jd, longitude;
};

struct SpotTable {
    bool read = false;
    std::vector<Observation> rows;  // oldest first
};

SpotTable g_table;

void read_table() {
    g_table = SpotTable{};
    g_table.read = true;
    FILE* f = open_data_file("text\\grs_lon.txt", "rb");
    if (!f) return;
    char line[200];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "End", 3) == 0) break;
        int year, month, day;
        double longitude;
        if (std::sscanf(line, "%d %d %d %lf", &year, &month, &day, &longitude) != 4) continue;
        if (month < 1 || month > 12 || day < 1 || day > 31 || !std::isfinite(longitude)) continue;
        // Day numbers count from noon: the observation stands for the date's midnight.
        const double jd = day_number_from_date(day, month, year, 6) - 0.5;
        g_table.rows.push_back({jd, longitude});
    }
    std::fclose(f);
    std::sort(g_table.rows.begin(), g_table.rows.end(),
              [](const Observation& a, const Observation& b) { return a.jd < b.jd; });
}

}  // namespace

void forget_great_red_spot_table() {
    g_table = SpotTable{};
}

double great_red_spot_longitude(double jd) {
    if (!g_table.read) read_table();
    const std::vector<Observation>& rows = g_table.rows;
    if (rows.empty()) return NO_TABLE_LONGITUDE;
    if (jd <= rows.front().jd) return rows.front().longitude;
    if (jd >= rows.back().jd) return rows.back().longitude;
    const auto after = std::upper_bound(rows.begin(), rows.end(), jd,
                                        [](double t, const Observation& o) { return t < o.jd; });
    const Observation& b = *(after - 1);
    const Observation& a = *after;
    // The spot drifts through the whole turn over the decades: step across 360 the short way.
    const double step = std::remainder(a.longitude - b.longitude, 360.0);
    const double g = b.longitude + (jd - b.jd) * step / (a.jd - b.jd);
    return g - 360.0 * std::floor(g / 360.0);
}

namespace {
const KeptState kept_state("Great Red Spot table", KeptState::Memory, forget_great_red_spot_table);
} // namespace
