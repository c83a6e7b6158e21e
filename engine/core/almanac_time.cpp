// The Sun's mean longitude and the minute-rounded date text of the event lists.
#include "engine/core/almanac_time.h"

#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

double sun_mean_longitude(double t) {
    return (280.4664567 +
            t * (36000.76982779 +
                 t * (0.0003032028 + t * (2.00276e-8 + t * (-6.536375e-9 + t * -5.03e-12))))) *
           kDegToRad;
}

char* format_zone_time_rounded(char* out, double jd, int time_format, double zone_code,
                               double east_longitude) {
    // format_jd rounds at the last field it shows, so the minute form needs no half minute
    // added; the form field (bits 8-10) is replaced, not combined with the chart's own.
    const int flags = (time_format & ~0x7F0) | 0x100;
    return format_jd(out, convert_time_to_zone(jd, zone_code, east_longitude), flags);
}
