// The outside telescope program and its files.
#include "telescope/scope_program.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/serial.h"
#include "telescope/alignment.h"
#include "telescope/pointing_model.h"
#include "telescope/scope_port.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

const char* slew_file_name() {
    const char* name = get_config("SLEW_DAT");
    return name[0] ? name : "slew.dat";
}
const char* answer_file_name() {
    const char* name = get_config("SLEW_OUT_DAT");
    return name[0] ? name : "slew_out.dat";
}

void append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& text, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
}

// Makes a series continuous across the 0/360 seam (degrees).
void unwrap(double s[4]) {
    for (int i = 1; i < 4; ++i) {
        while (s[i] - s[i - 1] > 180.0) s[i] -= 360.0;
        while (s[i] - s[i - 1] < -180.0) s[i] += 360.0;
    }
}

void time_lines(std::string& text, double jd) {
    append(text, "t %ld %lf # time in seconds & JD\n", static_cast<long>(std::time(nullptr)), jd);
}

} // namespace

void fit_cubic(const double s[4], double c[4]) {
    const double d1 = s[1] - s[0], d2 = s[2] - s[0], d3 = s[3] - s[0];
    c[3] = (d1 - d2 + d3 / 3.0) / 2.0;
    c[2] = (d3 - 3.0 * d1) / 6.0 - 4.0 * c[3];
    c[1] = d1 - c[2] - c[3];
    c[0] = s[0];
}

void altaz_with_parallactic(double out[2], const double position[2], double site_longitude,
                            double site_latitude, double* parallactic, double jd) {
    double h[2];
    equatorial_to_horizon(h, position, jd, site_longitude, site_latitude);
    if (parallactic) *parallactic = parallactic_angle(site_latitude, position[1], h[1], h[0]);
    out[0] = h[0];
    out[1] = h[1];
}

int write_slew_file(ChartState* chart, const double target[2], int keep_going) {
    if (!chart || !target) return -1;
    const AlignmentSet set = read_alignment_file();
    const double jd = clock_jd();
    PointingModel model;
    const bool aligned = set.stars.size() >= 2;
    const bool fitted = aligned && read_pointing_model(model) > 0;
    const double site_lon = aligned ? set.longitude : chart->site_longitude;
    const double site_lat = aligned ? set.latitude : chart->site_latitude;

    double alt[4], az[4], rot[4], e1[4], e2[4];
    for (int i = 0; i < 4; ++i) {
        double h[2], q = 0;
        altaz_with_parallactic(h, target, site_lon, site_lat, &q, jd + i / 1440.0);
        alt[i] = h[1] / kDegToRad;
        az[i] = 180.0 + h[0] / kDegToRad;
        rot[i] = q / kDegToRad;
        if (fitted) model_sky_to_encoders(model, h[1], h[0] + kPi, &e1[i], &e2[i]);
    }
    unwrap(az);
    unwrap(rot);

    std::string text;
    double ra = -target[0] / kDegToRad;
    ra = std::fmod(ra, 360.0);
    if (ra < 0) ra += 360.0;
    append(text, "R %lf # RA\n", ra);
    append(text, "D %lf # dec\n", target[1] / kDegToRad);
    time_lines(text, jd);
    struct Series {
        char letter;
        double* samples;
        const char* label;
        bool used;
    } series[] = {{'x', e1, "x", fitted}, {'y', e2, "y", fitted}, {'q', alt, "alt", true},
                  {'p', az, "az", true},  {'r', rot, "field rotation", true}};
    for (const Series& s : series) {
        if (!s.used) continue;
        double c[4];
        fit_cubic(s.samples, c);
        append(text, "%c %lf %lf %lf %lf  # %s cubic coeffs\n", s.letter, c[0], c[1] / 60.0,
               c[2] / 3600.0, c[3] / 216000.0, s.label);
    }
    append(text, "s %d # serial port\n", get_param_int(chart, kParamComPort));
    append(text, "L %lf %lf #lat/lon\n", site_lat / kDegToRad, site_lon / kDegToRad);
    append(text, "k %d # keep_going flag\n", keep_going);
    return save_whole_file(slew_file_name(), text.data(), text.size());
}

int write_slew_keepalive(ChartState* chart, int keep_going) {
    if (!chart) return -1;
    std::string text;
    time_lines(text, clock_jd());
    append(text, "s %d # serial port\n", get_param_int(chart, kParamComPort));
    append(text, "k %d # keep_going flag\n", keep_going);
    return save_whole_file(slew_file_name(), text.data(), text.size());
}

int parse_scope_answer(ChartState*, const char* line, double out[2]) {
    if (!line || !line[0]) return -1;
    const bool letter = static_cast<unsigned char>(line[0]) >= 'A';
    double a = 0, b = 0;
    if (std::sscanf(letter ? line + 1 : line, "%lf %lf", &a, &b) != 2 || !std::isfinite(a) ||
        !std::isfinite(b))
        return -1;
    const double jd = clock_jd();
    double p[2];
    if (letter) {
        if (std::fabs(b) > 90.0) return -1;
        p[0] = -a * kDegToRad;
        p[1] = b * kDegToRad;
        if (line[0] == 'J') {
            out[0] = p[0];
            out[1] = p[1];
            return 0;
        }
    } else {
        // Encoder values: interpolated between the first two alignment stars.
        const AlignmentSet set = read_alignment_file();
        if (set.stars.size() < 2) return -1;
        const AlignmentStar& s0 = set.stars[0];
        const AlignmentStar& s1 = set.stars[1];
        const double da = s1.first_encoder - s0.first_encoder;
        const double db = s1.second_encoder - s0.second_encoder;
        if (da == 0.0 || db == 0.0) return -1; // equal readings give no scale
        const double lon = s0.sky_longitude + (a - s0.first_encoder) * (s1.sky_longitude - s0.sky_longitude) / da;
        const double lat = s0.sky_latitude + (b - s0.second_encoder) * (s1.sky_latitude - s0.sky_latitude) / db;
        const double h[2] = {lon + kPi, lat};
        horizon_to_equatorial(p, h, jd, set.longitude, set.latitude);
    }
    const double year = 2000.0 + (jd - kJ2000) / 365.25;
    precess_position(out, p, year, 2000.0);
    return 0;
}

int run_scope_program(ChartState* chart, const double* target, int keep_going, double* out) {
    if (!chart) return -1;
    if (target ? write_slew_file(chart, target, keep_going) != 0
               : write_slew_keepalive(chart, keep_going) != 0)
        return -1;
    // An answer left from an earlier request must not pass for this one.
    const std::string answer = resolve_path(answer_file_name()).string();
    if (out) std::remove(answer.c_str());
    std::vector<std::string> argv = {"scope", "-porla"};
    if (target) argv.push_back("-s");
    if (keep_going) argv.push_back("-k");
    SpawnOptions options;
    options.folder = working_folder().string();
    options.quiet = true;
    if (spawn_program(argv, options).status != 0) return -1;
    if (!out) return 0;

    // The answer is read once the program has written a whole line of it.
    const int wait_s = scope_settings(chart).reply_wait_s;
    const int64_t deadline = monotonic_ms() + 1000LL * (wait_s > 0 ? wait_s : 1);
    for (;;) {
        reap_children();
        if (FILE* f = std::fopen(answer.c_str(), "rb")) {
            char line[80] = {0};
            const bool got = std::fgets(line, sizeof line, f) != nullptr;
            std::fclose(f);
            if (got && std::strchr(line, '\n')) return parse_scope_answer(chart, line, out);
        }
        if (monotonic_ms() >= deadline) return -1;
        sleep_ms(20);
    }
}

int write_telescope_position_file(ChartState* chart, const double position[2]) {
    if (!chart || !position) return -1;
    const double jd = clock_jd();
    double of_date[2], h[2];
    precess_position(of_date, position, 2000.0, 2000.0 + (jd - kJ2000) / 365.25);
    equatorial_to_horizon(h, of_date, jd, chart->site_longitude, chart->site_latitude);
    constexpr double kHundredths = 20626480.624709636; // hundredths of an arc second per radian
    double ra = std::fmod(-position[0], 2 * kPi);
    if (ra < 0) ra += 2 * kPi;
    double az = std::fmod(h[0] + kPi, 2 * kPi);
    if (az < 0) az += 2 * kPi;
    const long ra_u = static_cast<long>(ra / 15.0 * kHundredths);
    const long dec_u = static_cast<long>(std::fabs(position[1]) * kHundredths);
    const long az_u = static_cast<long>(az * kHundredths);
    const long alt_u = static_cast<long>(std::fabs(h[1]) * kHundredths);
    const char* deg = "\xb0";
    std::string text;
    append(text, "RA=%02ld%s%02ld%s%02ld.%02d%s  ", ra_u / 360000, "h ", ra_u / 6000 % 60, "m ",
           ra_u / 100 % 60, static_cast<int>(ra_u % 100), "s");
    append(text, "DEC=%c%02ld%s%02ld%s%02ld.%02d%s  ", position[1] < 0 ? '-' : '+', dec_u / 360000,
           deg, dec_u / 6000 % 60, "'", dec_u / 100 % 60, static_cast<int>(dec_u % 100), "\"");
    append(text, "AZ=%03ld%s%02ld%s%02ld.%02d%s  ", az_u / 360000, deg, az_u / 6000 % 60, "'",
           az_u / 100 % 60, static_cast<int>(az_u % 100), "\"");
    append(text, "ALT=%c%02ld%s%02ld%s%02ld.%d\"\n", h[1] < 0 ? '-' : '+', alt_u / 360000, deg,
           alt_u / 6000 % 60, "'", alt_u / 100 % 60, static_cast<int>(alt_u % 100 / 10));
    return save_whole_file("Telescope Position.txt", text.data(), text.size());
}
