// Satellite state by flag bits. The model's vectors of date (TEME) are turned into J2000 with
// nutation and precession: near the observer a frame error of arc seconds in the geocentric
// vectors grows to arc minutes on the sky. The sub-satellite point is taken from the vector of
// date and the sidereal angle.
#include "solar/satellite_state.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/chart/chart_state.h"
#include "solar/body_table.h"
#include "ephemkit/ephemkit.h"
#include "solar/tle_cache.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kKmToEarthRadii = 0.00015678552054360675;

double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The frame of the model's vectors at one date: TEME (the true equator and the mean equinox
// of date) to J2000 through the true equinox (the equation of the equinoxes), the mean
// equator of date (IAU 2000B nutation undone) and precession (IAU 2006). Kept by the hour, by
// each thread for itself
// (computed at the middle of the hour and used for every time in it: in half an hour the
// frame moves by less than 0.01 arc second); the sidereal angle is computed for the exact
// date.
struct DateCache {
    double jd = 0.0;
    double teme_to_j2000[3][3] = {}; // v_J2000 = M v_TEME, by rows
    double equation_of_equinoxes = 0.0;
    bool has_sidereal = false;
    double sidereal_jd = 0.0;
    double sidereal = 0.0;
};

constexpr double kSiderealPerDay = 6.300387486754831; // the Earth's turn, radians per UT day
// Hours kept at most (a pass search walks a window of days for every set in turn, and each
// set's walk comes back through the same hours); beyond it the kept hours start afresh.
constexpr size_t kKeptHours = 2048;

int64_t hour_of(double jd) {
    return static_cast<int64_t>(std::floor(jd * 24.0));
}
double middle_of_hour(int64_t hour) {
    return (static_cast<double>(hour) + 0.5) / 24.0;
}

void teme_to_j2000_vector(double eqeq, double dpsi, double deps, double epsilon, const double pm[3][3],
                          const double in[3], double out[3]) {
    double v[3] = {in[0], in[1], in[2]};
    rotate_about_axis(v, eqeq, 2);             // TEME -> true equator and equinox of date
    rotate_about_axis(v, -(epsilon + deps), 0); // -> true ecliptic of date
    rotate_about_axis(v, -dpsi, 2);             // -> mean ecliptic of date
    rotate_about_axis(v, epsilon, 0);           // -> mean equator and equinox of date
    rotate_by_matrix(pm, v, out);               // -> J2000
}

DateCache& date_cache(double at) {
    thread_local std::unordered_map<int64_t, DateCache> hours;
    // The hour asked for last: a search asks for the same hour many times in a row.
    thread_local int64_t last_hour = 0;
    thread_local DateCache* last = nullptr;
    const int64_t hour = hour_of(at);
    if (last && hour == last_hour) return *last;
    if (auto found = hours.find(hour); found != hours.end()) {
        last_hour = hour;
        last = &found->second;
        return found->second;
    }
    if (hours.size() >= kKeptHours) hours.clear();
    DateCache& c = hours[hour];
    last_hour = hour;
    last = &c;
    const double jd = middle_of_hour(hour);
    c.jd = jd;
    const double t = (jd + delta_t(jd) / 86400.0 - kJ2000) / kDaysPerJulianCentury;
    double dpsi = 0.0, deps = 0.0;
    nutation(t, &dpsi, &deps);
    dpsi *= kPi / 648000.0;
    deps *= kPi / 648000.0;
    const double epsilon = mean_obliquity(t);
    c.equation_of_equinoxes = dpsi * std::cos(epsilon);
    double pm[3][3];
    precession_matrix(pm, 2000.0 + (jd - kJ2000) / 365.25, 2000.0);
    for (int axis = 0; axis < 3; ++axis) {
        double unit[3] = {0, 0, 0}, column[3];
        unit[axis] = 1.0;
        teme_to_j2000_vector(c.equation_of_equinoxes, dpsi, deps, epsilon, pm, unit, column);
        for (int row = 0; row < 3; ++row)
            c.teme_to_j2000[row][axis] = column[row];
    }
    return c;
}

// The observer's place from the body table's code, which keeps caches of its own: one thread
// at a time (the pass search asks from several; the kept hours make this rare).
void observer_place(ChartState* chart, double jd, double out[3]) {
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    observer_position(chart, jd, out);
}

} // namespace

// Seconds to add to a UT chart time for the element sets' time scale (UTC). Since 1972 the
// offset of UTC changes only at the start of a day (a leap second): it is kept for the day.
static double satellite_time_offset(double jd) {
    thread_local double kept_day = 0.0, kept_offset = 0.0;
    if (!(jd >= 2441317.5 && jd < 1e8)) return delta_t(jd) - time_scale_offset(jd);
    const double day = std::floor(jd + 0.5);
    if (day != kept_day) {
        kept_offset = time_scale_offset(jd);
        kept_day = day;
    }
    return delta_t(jd) - kept_offset;
}

// Minutes from the set's epoch at which satellite_state propagates it for jd (UT).
static double propagation_minutes(double jd, const TleElements& e) {
    return (jd + satellite_time_offset(jd) / 86400.0 - e.epoch) * 1440.0;
}

bool propagation_needs_no_model(double jd, const TleElements& e, const SatellitePropagation& kept) {
    if (std::fabs(jd - e.epoch) > 3650.0) return true;
    return kept.known && kept.minutes == propagation_minutes(jd, e);
}

void observer_vector(ChartState* chart, double jd, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    if (jd == 0.0) return;
    if (chart->observer_body == 3) {
        // A site on the Earth turns with it: within an hour the place is the one computed at
        // the middle of the hour turned about the pole of date (pass searches ask for
        // thousands of times, over and over the same days).
        struct SiteCache {
            const ChartState* chart = nullptr;
            double longitude = 0.0, latitude = 0.0, height = 0.0;
            int geocentric = -1;
            std::unordered_map<int64_t, std::array<double, 3>> teme; // by hour
            int64_t last_hour = 0;                                   // the hour asked for last
            const std::array<double, 3>* last = nullptr;
        };
        thread_local SiteCache site;
        const bool resting = chart->view_offset[0] == 0.0 && chart->view_offset[1] == 0.0 &&
                             chart->view_offset[2] == 0.0 && chart->view_velocity[0] == 0.0 &&
                             chart->view_velocity[1] == 0.0 && chart->view_velocity[2] == 0.0 &&
                             chart->view_acceleration[0] == 0.0 && chart->view_acceleration[1] == 0.0 &&
                             chart->view_acceleration[2] == 0.0 && chart->site_text[0] != 's';
        if (!resting) {
            double v[3] = {0, 0, 0};
            observer_place(chart, jd, v);
            for (int i = 0; i < 3; ++i)
                out[i] = v[i] * kAuInEarthRadii;
            return;
        }
        if (!(site.chart == chart && site.geocentric == chart->geocentric && site.longitude == chart->site_longitude &&
              site.latitude == chart->site_latitude && site.height == chart->site_height)) {
            site.teme.clear();
            site.last = nullptr;
            site.chart = chart;
            site.longitude = chart->site_longitude;
            site.latitude = chart->site_latitude;
            site.height = chart->site_height;
            site.geocentric = chart->geocentric;
        }
        const int64_t hour = hour_of(jd);
        const DateCache& c = date_cache(jd);
        if (!site.last || site.last_hour != hour) {
            auto found = site.teme.find(hour);
            if (found == site.teme.end()) {
                if (site.teme.size() >= kKeptHours) site.teme.clear();
                double v[3] = {0, 0, 0}, j2000[3];
                observer_place(chart, c.jd, v);
                for (int i = 0; i < 3; ++i)
                    j2000[i] = v[i] * kAuInEarthRadii;
                std::array<double, 3> teme{};
                matrix_times_vector(c.teme_to_j2000, j2000, teme.data());
                found = site.teme.emplace(hour, teme).first;
            }
            site.last_hour = hour;
            site.last = &found->second;
        }
        const std::array<double, 3>& kept = *site.last;
        double turned[3] = {kept[0], kept[1], kept[2]};
        rotate_about_axis(turned, kSiderealPerDay * (jd - c.jd), 2);
        rotate_by_matrix(c.teme_to_j2000, turned, out);
    } else {
        // An observer elsewhere: the Earth's centre seen from there, turned round.
        double pos[2] = {0, 0};
        apparent_body_position(chart, 3, jd, pos);
        const double distance = body_observer_distance(chart, 3);
        double unit[3];
        unit_vector_from_angles(-pos[0], pos[1], unit);
        for (int i = 0; i < 3; ++i)
            out[i] = -unit[i] * distance * kAuInEarthRadii;
    }
}

void sun_unit_vector(double jd, double out[3], int j2000) {
    const double t = (jd - kJ2000) * 2.737850787132101e-6;
    const double longitude = 1.75347046 + kPi + t * (j2000 ? 6283.07584999 : 6283.31966747) +
                             0.03341656 * std::cos(4.6692568 + 6283.07585 * t) +
                             0.00034894 * std::cos(4.6261 + 12566.1517 * t);
    double v[3];
    unit_vector_from_angles(longitude, 0.0, v);
    const double c = 0.917482062, s = 0.397777156;
    out[0] = v[0];
    out[1] = v[1] * c - v[2] * s;
    out[2] = v[2] * c + v[1] * s;
}

int satellite_in_shadow(const double position[3], const double sun[3]) {
    const double along = dot(position, sun);
    if (along >= 0.0) return 0;
    double across[3];
    for (int i = 0; i < 3; ++i)
        across[i] = position[i] - along * sun[i];
    across[2] *= 1.0033641378344769;
    return dot(across, across) < 1.0 ? 1 : 0;
}

int satellite_state(ChartState* chart, double jd, const TleElements* elements, unsigned flags,
                    SatelliteModelState* work, SatelliteState* out, SatellitePropagation* kept) {
    const TleElements& e = elements ? *elements : current_satellite_elements();
    SatelliteModelState temporary;
    if (!work) {
        work = &temporary;
        flags |= SAT_INIT;
    }
    double* v = out->v;
    int status = 0;
    if (flags & SAT_OBSERVER) observer_vector(chart, jd, v);
    if (flags & SAT_INIT) init_satellite_model(work, e);
    double of_date[3] = {0, 0, 0};
    if (flags & SAT_PROPAGATE) {
        if (std::fabs(jd - e.epoch) > 3650.0) {
            std::memset(v + 3, 0, 6 * sizeof(double));
            return -1;
        }
        const double minutes = propagation_minutes(jd, e);
        double r[3], w[3];
        if (kept && kept->known && kept->minutes == minutes) {
            status = kept->status;
            std::memcpy(r, kept->position, sizeof r);
            std::memcpy(w, kept->velocity, sizeof w);
        } else {
            status = propagate_satellite(minutes, e, work, r, w);
            if (kept) {
                kept->known = true;
                kept->minutes = minutes;
                kept->status = status;
                std::memcpy(kept->position, r, sizeof r);
                std::memcpy(kept->velocity, w, sizeof w);
            }
        }
        if (status < 0 && status != -4) {
            std::memset(v + 3, 0, 6 * sizeof(double));
            return status;
        }
        for (int i = 0; i < 3; ++i) {
            r[i] *= kKmToEarthRadii;
            w[i] *= kKmToEarthRadii;
            of_date[i] = r[i];
        }
        const DateCache& c = date_cache(jd);
        rotate_by_matrix(c.teme_to_j2000, r, v + 3);
        rotate_by_matrix(c.teme_to_j2000, w, v + 6);
    }
    if (flags & SAT_TOPOCENTRIC) {
        for (int i = 0; i < 3; ++i)
            v[9 + i] = v[3 + i] - v[i];
        v[12] = std::sqrt(dot(v + 9, v + 9));
    }
    if (flags & SAT_ABOVE) v[25] = dot(v, v + 9);
    if (flags & SAT_SKY) {
        v[13] = -std::atan2(v[10], v[9]);
        const double s = v[12] > 0.0 ? v[11] / v[12] : 0.0;
        v[14] = std::asin(s > 1.0 ? 1.0 : s < -1.0 ? -1.0 : s);
    }
    if (flags & SAT_SUN) sun_unit_vector(jd, v + 15, 1);
    if (flags & SAT_SHADOW) v[18] = satellite_in_shadow(v + 3, v + 15);
    if (flags & SAT_LIT) v[19] = v[12] > 0.0 ? (1.0 - dot(v + 15, v + 9) / v[12]) / 2.0 : 0.0;
    if (flags & SAT_MAGNITUDE) {
        const double d = v[12] * kEarthRadiusKm;
        // A satellite seen against its unlit side is far below any limit.
        v[20] = v[19] > 1e-9 ? 2.5 * std::log10(d * d / v[19]) - 15.75 : 99.0;
    }
    if (flags & SAT_SUBPOINT) {
        // From the vector of date, so SAT_PROPAGATE must be asked for in the same call.
        const double r = std::sqrt(dot(of_date, of_date));
        DateCache& c = date_cache(jd);
        if (!c.has_sidereal || c.sidereal_jd != jd) {
            c.sidereal = sidereal_angle(jd);
            c.sidereal_jd = jd;
            c.has_sidereal = true;
        }
        // The mean equinox of TEME is the true one less the equation of the equinoxes.
        double longitude = std::fmod(std::atan2(of_date[1], of_date[0]) + c.equation_of_equinoxes - c.sidereal, kTwoPi);
        if (longitude < 0.0) longitude += kTwoPi;
        const double latitude = r > 0.0 ? std::asin(of_date[2] / r) : 0.0;
        const double s = std::sin(latitude);
        v[21] = r - (1.0 - 0.0033528583568250307 * s * s);
        v[22] = longitude;
        v[23] = latitude;
        v[24] = r;
    }
    return status;
}

int satellite_sky_position(ChartState* chart, double jd, double out[2]) {
    SatelliteState s;
    const int status = satellite_state(chart, jd, nullptr, SAT_ALL & ~SAT_SUBPOINT, nullptr, &s);
    if (status < 0 && status != -4) return -1;
    out[0] = s.v[13];
    out[1] = s.v[14];
    return 0;
}
