// The ephemeris generator: one row per time step for the chart's selected object, by object
// class (body, asteroid, comet, artificial satellite, point of the sky), written as a table
// into the remarks page or appended as a track to "tracks.uov". It relies on the body table,
// the current small body, the current satellite, the chart's frames and the table texts.
#include "info/ephemeris_generator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogs/constellation_lookup.h"
#include "catalogs/user_overlays.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/core/config.h"
#include "engine/core/format.h"
#include "engine/core/heap.h"
#include "engine/core/markup_data.h"
#include "engine/core/remarks_file.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "info/pick_description.h"
#include "platform/paths.h"
#include "solar/asteroid_files.h"
#include "solar/body_table.h"
#include "solar/closest_approach.h"
#include "solar/ephemeris_table.h"
#include "solar/orbit_elements.h"
#include "solar/planet_discs.h"
#include "solar/satellite_state.h"
#include "solar/tle_cache.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr double kOneSecond = 1.0 / 86400.0;
constexpr int kMaxRows = 8000;
constexpr const char* kScratchTable = "z.nam";
constexpr const char* kTrackFile = "tracks.uov";

enum ObjectClass { kBody, kAsteroid, kComet, kSatellite, kSkyPoint };

ObjectClass class_of(int kind) {
    switch (kind) {
    case kKindBody: return kBody;
    case kKindAsteroid: return kAsteroid;
    case kKindComet: return kComet;
    case kKindSatellite: return kSatellite;
    default: return kSkyPoint;
    }
}

// The column mask for the object class and the observer (bit k keeps column k; bits 28 to
// 30 are the row filters).
unsigned column_mask(const ChartState* chart, ObjectClass c) {
    unsigned mask = static_cast<unsigned>(chart->ephemeris_bits);
    if (c != kSatellite) mask &= ~((1u << 9) | (1u << 10));
    if (c != kBody) mask &= ~(0xFu << 15);
    if (chart->observer_body != 3 || chart->geocentric) mask &= ~((1u << 13) | (1u << 28) | (1u << 29));
    // A point of the sky has no distance, brightness or motion of its own.
    if (c == kSkyPoint) mask &= 0x6123u;
    return mask;
}

std::string pad_to(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// One heading line: the first text covers the columns up to the altitude and azimuth, the
// second the rest; the language table drops trailing blanks, so both are padded back.
std::string heading_line(int first, int second, unsigned mask) {
    const char* a = get_text_string(first);
    const char* b = get_text_string(second);
    std::string line = pad_to(a ? a : "", kEphemerisFirstHeadingWidth) + (b ? b : "");
    filter_columns(line, mask);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// printf of one double into a fixed field whose format has its decimals digit at `digit`.
std::string number_field(const char* format, int digit_at, char digit, double value) {
    char f[16], out[64];
    std::snprintf(f, sizeof f, "%s", format);
    f[digit_at] = digit;
    std::snprintf(out, sizeof out, f, value);
    return out;
}

std::string blanks(int column) { return std::string(static_cast<size_t>(kEphemerisColumnWidths[column]), ' '); }

double config_number(const char* key) {
    const char* v = get_config(key);
    return v && *v ? std::atof(v) : 0.0;
}

// Sine of the Sun's altitude at a satellite row: the observer's geocentric direction dotted
// with the Sun's unit vector.
double satellite_sun_altitude_sine(const SatelliteState& s) {
    const double r = std::sqrt(s.v[0] * s.v[0] + s.v[1] * s.v[1] + s.v[2] * s.v[2]);
    if (!(r > 0.0)) return -1.0;
    return (s.v[0] * s.v[15] + s.v[1] * s.v[16] + s.v[2] * s.v[17]) / r;
}

// Everything one row needs beyond its position.
struct RowState {
    SatelliteState sat{};
    double sun[2] = {0, 0}; // the Sun's place, for the elongation of a point of the sky
};

// One row of the table: its times, places and the values that later columns reuse.
struct Row {
    double t = 0.0;  // chart zone time (JD)
    double ut = 0.0; // UT (JD)
    double place[2] = {0, 0}; // J2000 engine pair
    double later[2] = {0, 0}; // the place a moment later, for the motion columns
    RowState state;
    double distance = 0.0, radius = 0.0, sun = 0.0; // observer, Sun-object, observer-Sun (AU)
    double magnitude = 99.0;
    bool magnitude_unknown = false;
    double altitude = 0.0; // radians
    std::string text;
};

struct Generator {
    ChartState* chart;
    ObjectClass cls;
    int kind, number;
    bool table;
    unsigned mask;
    double tolerance = kArcsecToRad;
    double speed = 0.0;
    bool two_decimal_magnitude = false;
    double fixed_horizon[2] = {0, 0}; // a point of the sky: (azimuth + pi, altitude) at the start
    double fixed_j2000[2] = {0, 0};
    SatelliteModelState work{};
    bool work_ready = false;
    bool motion = false;      // the motion columns are shown
    double later_offset = 0.0; // days to the place that gives the motion
    bool trim_dates = false;
    double epoch = 2000.0;    // of the shown right ascension and declination

    // The object's J2000 place at ut; false when it cannot be computed.
    bool position_at(double ut, double out[2], RowState* row) {
        switch (cls) {
        case kBody:
            return apparent_body_position(chart, number, ut, out) == 0;
        case kSatellite: {
            SatelliteState s;
            const unsigned flags = work_ready ? SAT_ALL & ~SAT_INIT : SAT_ALL;
            const int status = satellite_state(chart, ut, nullptr, flags, &work, &s);
            work_ready = true;
            if ((status != 0 && status != -4) || !(s.v[12] > 0.0)) return false;
            out[0] = s.v[13];
            out[1] = s.v[14];
            if (row) row->sat = s;
            return true;
        }
        case kAsteroid:
        case kComet:
            return load_asteroid_position(chart, cls == kComet ? -1 : number, ut, out) == 0;
        case kSkyPoint:
            if (table) {
                out[0] = fixed_j2000[0];
                out[1] = fixed_j2000[1];
            } else {
                // The sky point under the object's horizon place, turned back to J2000.
                double of_date[2];
                horizon_to_equatorial(of_date, fixed_horizon, ut, chart->site_longitude, chart->site_latitude);
                precess_position(out, of_date, julian_year(ut), 2000.0);
            }
            return true;
        }
        return false;
    }

    static double julian_year(double jd) { return 2000.0 + (jd - kJ2000) / 365.25; }

    // The fixed horizon place of a point of the sky; -2 for a point of the sky of a chart that
    // shows no stars.
    int prepare() {
        const FoundObject& found = chart->found;
        if (cls == kComet) number = -1;
        if (cls == kSkyPoint) {
            if (chart->catalogue_bits & kCatalogueNoFixedPointEphemeris) return -2;
            fixed_j2000[0] = found.ra;
            fixed_j2000[1] = found.dec;
            double of_date[2];
            precess_position(of_date, fixed_j2000, 2000.0, julian_year(chart->chart_jd));
            equatorial_to_horizon(fixed_horizon, of_date, chart->chart_jd, chart->site_longitude,
                                  chart->site_latitude);
            fixed_horizon[0] += kPi;
        }
        return 0;
    }

    void read_settings() {
        if (const double n = config_number("EPHEM_PREC"); n > 0.0) tolerance = kArcsecToRad / n;
        const double m = config_number("SPEED_MULT") * kRadToDeg;
        speed = m != 0.0 ? m : cls == kSatellite ? kRadToDeg : kRadToArcsec;
        const char* v = get_config("MAG_PREC");
        two_decimal_magnitude = v && *v;
    }

    // What the rows show: the motion columns, the seconds of the dates, the epoch of the
    // shown places.
    void plan_rows(double step) {
        motion = table && (mask & ((1u << 11) | (1u << 12)));
        later_offset = cls == kSatellite ? kOneSecond : 1.0 / 24.0;
        // Steps of exactly one second keep their seconds: the date texts would otherwise all
        // read alike.
        trim_dates = std::fabs(step) > kOneSecond * (1.0 + 1e-9);
        epoch = chart_epoch_year(chart);
    }

    // The object's place at the row's time (and a moment later for the motion), with the
    // Sun's; false when the object has no place then.
    bool place_row(Row& r) {
        bool ok = true;
        if (motion) ok = position_at(r.ut + later_offset, r.later, nullptr);
        if (cls == kBody || cls == kSkyPoint || cls == kAsteroid || cls == kComet) {
            // The Sun first: its distance closes the triangle of the phase and elongation.
            apparent_body_position(chart, 0, r.ut, r.state.sun);
        }
        return position_at(r.ut, r.place, &r.state) && ok;
    }

    // The date, right ascension and declination columns.
    void add_place_columns(Row& r) const {
        char date[kFormatJdSize];
        format_jd(date, r.t, chart->time_format);
        if (trim_dates) trim_date_seconds(date);
        char field[256];
        std::snprintf(field, sizeof field, "%-23.23s", date);
        r.text += field;

        double shown[2];
        precess_position(shown, r.place, 2000.0, epoch);
        char ra[kFormatTextSize], dec[kFormatTextSize];
        format_ra(ra, shown[0] * kRadToDeg, chart->position_format, tolerance);
        format_angle(dec, shown[1] * kRadToDeg, chart->position_format, tolerance);
        std::snprintf(field, sizeof field, "%-15.15s%-16.16s", ra, dec);
        r.text += field;
    }

    // Distances (AU; km for the near ones), the Sun's distance and the magnitude. False for a
    // satellite row in the Earth's shadow when only sunlit passes are kept.
    bool add_distance_columns(Row& r) {
        const FoundObject& found = chart->found;
        if (cls == kBody) {
            const BodyState* b = body_state(number);
            r.distance = b->distance;
            r.radius = b->radius;
            r.sun = body_state(0)->distance;
            r.magnitude = planet_magnitude(chart, r.ut, number);
            // The magnitude's own computation may have moved the record: take the row's.
            r.distance = body_state(number)->distance;
        } else if (cls == kSatellite) {
            r.distance = r.state.sat.v[12] * kEarthRadiusKm;
            r.radius = r.state.sat.v[21] * kEarthRadiusKm;
            r.magnitude = r.state.sat.v[20] + found.extra[0] * 0.1;
            if (r.magnitude > 99.0) {
                r.magnitude = 99.0;
                r.magnitude_unknown = true;
            }
            if ((mask & (1u << 30)) && r.state.sat.v[18] > 0.0) return false;
        } else if (cls != kSkyPoint) {
            const BodyState& s = current_orbit_state();
            r.distance = s.distance;
            r.radius = s.radius;
            r.sun = body_state(0)->distance;
            r.magnitude = current_orbit_magnitude();
        }
        if (cls == kSkyPoint) {
            // A point of the sky has no distance or brightness of its own.
            r.text += blanks(2) + blanks(3) + blanks(4);
        } else {
            double shown_distance = r.distance;
            if (cls != kSatellite && r.distance < 0.01) shown_distance = r.distance * kAuKm;
            r.text += number_field("%7.3lf", 3, number_decimals(shown_distance), shown_distance);
            r.text += number_field("%8.3lf", 3, number_decimals(r.radius), r.radius);
            std::string mag = number_field("%5.1lf", 3, two_decimal_magnitude ? '2' : '1', r.magnitude);
            if (r.magnitude_unknown && mag.size() >= 5) mag[1] = mag[2] = mag[4] = '?';
            r.text += mag;
        }
        return true;
    }

    // Elongation, phase angle and the illuminated part; altitude and azimuth. False for a
    // row below the horizon when only rows above it are kept.
    bool add_angle_columns(Row& r) {
        double cos_e, cos_i;
        if (cls == kSkyPoint) {
            cos_e = std::cos(angular_separation(r.place, r.state.sun, nullptr));
            cos_i = 1.0;
        } else if (r.sun != 0.0) {
            cos_e = phase_angle_cosine(r.distance, r.sun, r.radius);
            cos_i = r.radius > 0.0 ? phase_angle_cosine(r.distance, r.radius, r.sun) : 1.0;
        } else {
            cos_i = 2 * r.state.sat.v[19] - 1;
            cos_e = -cos_i;
        }
        const double elongation = arc_cosine(cos_e), phase = arc_cosine(cos_i);
        const double lit = (1 + std::cos(phase)) / 2 * 100;
        double horizon[2];
        const double kept_jd = chart->chart_jd;
        chart->chart_jd = r.ut;
        convert_frame(chart, horizon, r.place, 2);
        chart->chart_jd = kept_jd;
        r.altitude = horizon[1];
        // The horizon frame carries minus the azimuth; it is shown as the pick description
        // shows it, in the chart's azimuth convention.
        double azimuth = -horizon[0];
        if (chart->azimuth_convention & kAzimuthTurned) azimuth += kPi;
        azimuth = (chart->azimuth_convention & kAzimuthSigned) ? std::remainder(azimuth, 2 * kPi)
                                                  : std::fmod(std::fmod(azimuth, 2 * kPi) + 2 * kPi, 2 * kPi);
        if ((mask & (1u << 29)) && r.altitude < 0.0) return false;
        char field[256];
        std::snprintf(field, sizeof field, "%6.1lf%6.1lf%6.1lf%7.2lf%7.2lf", elongation * kRadToDeg, phase * kRadToDeg, lit,
                      r.altitude * kRadToDeg, azimuth * kRadToDeg);
        r.text += field;
        return true;
    }

    // A satellite's sunlit mark and ground track; the motion's rate and direction; the Sun's
    // altitude. False for a row in daylight when only dark rows are kept.
    bool add_motion_columns(Row& r) {
        char field[256];
        if (cls == kSatellite && (mask & ((1u << 9) | (1u << 10)))) {
            std::snprintf(field, sizeof field, " %c%7.2lf%7.2lf", r.state.sat.v[18] > 0.0 ? 'S' : 'I',
                          r.state.sat.v[22] * kRadToDeg, r.state.sat.v[23] * kRadToDeg);
            r.text += field;
        } else {
            r.text += blanks(9) + blanks(10);
        }

        if (motion) {
            double angle = 0.0;
            const double separation = angular_separation(r.place, r.later, &angle);
            const double rate = separation * speed;
            const char digit = rate > 9999.99 ? '0' : rate > 999.99 ? '1' : '2';
            r.text += number_field("%7.2lf", 3, digit, rate);
            std::snprintf(field, sizeof field, "%6.1lf", angle * kRadToDeg);
            r.text += field;
        } else {
            r.text += blanks(11) + blanks(12);
        }

        if (mask & ((1u << 13) | (1u << 28))) {
            const double sine = cls == kSatellite ? satellite_sun_altitude_sine(r.state.sat) : sun_altitude_sine(chart, r.ut);
            const double sun_altitude = arc_sine(sine) * kRadToDeg;
            if ((mask & (1u << 28)) && sun_altitude > -chart->ephemeris_sun_limit * 0.01) return false;
            std::snprintf(field, sizeof field, "%6.1lf", sun_altitude);
            r.text += field;
        } else {
            r.text += blanks(13);
        }
        return true;
    }

    // The constellation and the apparent diameter.
    void add_sky_columns(Row& r) const {
        if (mask & (1u << 14)) {
            char abbrev[4];
            constellation_abbrev_at(r.place, abbrev);
            r.text += ' ';
            r.text += abbrev;
        } else {
            r.text += blanks(14);
        }

        if ((mask & (1u << 15)) && r.distance > 0.0) {
            const double d = object_radius_au(kind, chart->found.number) * 412529.6124941927 / r.distance;
            const char* format = d > 99 ? " %4.0lf" : d > 9.9 ? " %4.1lf" : d > 0.9 ? " %4.2lf" : "%5.3lf";
            char field[256];
            std::snprintf(field, sizeof field, format, d);
            field[0] = ' ';
            r.text += field;
        } else {
            r.text += "     ";
        }
    }

    // The row's line of the table, coloured by the altitude, with its link to the row's
    // place and time. False when a row filter leaves the row out.
    bool write_row(FILE* out, Row& r) {
        add_place_columns(r);
        if (!add_distance_columns(r) || !add_angle_columns(r) || !add_motion_columns(r)) return false;
        add_sky_columns(r);
        const int colour = r.altitude > 0.17453292519943295 ? chart->help_colours[5]
                           : r.altitude > 0.0              ? chart->help_colours[4]
                                                           : chart->help_colours[3];
        filter_columns(r.text, mask);
        // The link takes the true right ascension in degrees, 0..360.
        double link_ra = std::fmod(-r.place[0] * kRadToDeg, 360.0);
        if (link_ra < 0.0) link_ra += 360.0;
        std::fprintf(out, "%s//c%lx;gr%.5lf,%.5lf;tj%.9lf^\n", r.text.c_str(),
                     static_cast<unsigned long>(static_cast<unsigned>(colour)), link_ra, r.place[1] * kRadToDeg, r.ut);
        return true;
    }
};

// The first row's zone time: the chart's, rounded to the step (at most a day) when the chart
// asks for rounded starts.
double start_time(const ChartState* chart, double step) {
    double start = time_to_zone(chart, chart->chart_jd);
    if (chart->ephemeris_whole_step) {
        const double s = std::fmin(std::fabs(step), 1.0);
        if (s > 0.0) start = std::floor((start - 0.5) / s + 0.5) * s + 0.5;
    }
    return start;
}

// The scratch table with the object's name and the two heading lines; null when it cannot
// be opened.
FILE* open_table(const std::string& name, unsigned mask) {
    FILE* table = open_path(kScratchTable, "wb");
    if (!table) return nullptr;
    std::fprintf(table, "%s\n", markup_data(name.c_str()).c_str());
    std::fprintf(table, "%s\n", heading_line(708, 1213, mask).c_str());
    std::fprintf(table, "%s\n", heading_line(709, 1214, mask).c_str());
    return table;
}

// The table closed and compacted into the remarks page. 0, or -1 when it was not written.
int finish_table(FILE* table) {
    const bool written = std::fflush(table) == 0 && !std::ferror(table);
    std::fclose(table);
    if (written && compact_table_file(kRemarksFileName, kScratchTable) == 0) {
        note_remarks_changed();
        return 0;
    }
    return -1;
}

} // namespace

int generate_ephemeris(ChartState* chart, int mode, int count) {
    double step = chart->animation_step;
    if (count < 0) {
        step = -step;
        count = -count;
    }
    const long rows = static_cast<long>(count) + 1;
    const FoundObject& found = chart->found;
    Generator g{chart, class_of(found.kind), found.kind, found.number, mode != 0, 0};
    if (g.prepare() != 0) return -2;
    if (rows < 2 || rows > kMaxRows) return -1;
    g.mask = column_mask(chart, g.cls);
    auto* buffer = static_cast<double(*)[2]>(MUST_FMALLOC(static_cast<size_t>(rows) * sizeof(double[2])));
    if (!buffer) return -1;
    g.read_settings(); // the precision and speed unit of the configuration
    const double start = start_time(chart, step);

    const std::string name = picked_object_title(found);
    FILE* table = nullptr;
    if (g.table) {
        table = open_table(name, g.mask);
        if (!table) {
            TRACKED_FREE(buffer);
            return -1;
        }
    }
    g.plan_rows(step);

    double first_ut = 0.0;
    long done = 0;
    for (long i = 0; i < rows; ++i) {
        if (chart->abort_callback && chart->abort_callback(chart) != 0) break;
        Row r;
        r.t = start + static_cast<double>(i) * step;
        r.ut = time_from_zone(chart, r.t);
        if (i == 0) first_ut = r.ut;
        if (!g.place_row(r)) continue;
        buffer[done][0] = r.place[0];
        buffer[done][1] = r.place[1];
        if (g.table && !g.write_row(table, r)) continue;
        ++done;
    }

    int result = 0;
    if (g.table) {
        result = finish_table(table);
    } else if (done > 0) {
        const char* label = g.cls == kSkyPoint ? "Star trail" : name.c_str();
        if (append_uov_track(kTrackFile, chart->colour_words_more[3], static_cast<int>(done), buffer, chart->track_tick_rows,
                             first_ut, step, chart->track_label_rows, label) != 0)
            result = -1;
    }
    TRACKED_FREE(buffer);
    return result;
}
