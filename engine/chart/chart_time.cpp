// A chart's own time conversions, on the plain-valued ones of engine/core.
#include "engine/chart/chart_time.h"

#include "engine/chart/chart_state.h"
#include "engine/core/almanac_time.h"
#include "engine/core/time_zone.h"

double time_to_zone(const ChartState* chart, double jd) {
    // The chart keeps its longitude west positive; the conversion takes it east positive.
    return convert_time_to_zone(jd, chart->zone_code, -chart->site_longitude);
}

double time_from_zone(const ChartState* chart, double t) {
    return convert_time_from_zone(t, chart->zone_code, -chart->site_longitude);
}

char* format_time_rounded(char* out, const ChartState* chart, double jd) {
    return format_zone_time_rounded(out, jd, chart->time_format, chart->zone_code,
                                    -chart->site_longitude);
}
