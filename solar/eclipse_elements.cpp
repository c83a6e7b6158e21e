// Besselian elements of the chart's selected pair, the search for the next event, the point
// where the shadow axis meets the Earth and the local circumstances at a site.
//
// The pair's farther object is the source and the nearer one the caster (the Sun and the
// Moon for a solar eclipse; a planet and the Moon for an occultation; the Sun and Mercury or
// Venus for a transit). The fundamental plane passes through the Earth's centre at right
// angles to the axis from the caster towards the source; its x axis points east along the
// equator of date, y north. Lengths are Earth radii, angles radians, times UT Julian dates
// and the cubics run in hours from t0. Site longitudes are the engine's: west positive.
#include "solar/eclipses.h"

#include <cmath>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/core/heap.h"
#include "ephemkit/ephemkit.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "solar/closest_approach.h"
#include "solar/eclipse_local.h"
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

static_assert(sizeof(BesselianElements) == 33 * sizeof(double),
              "the settings file stores the elements as 33 doubles");

namespace {

constexpr double kEarthRadiusAu = 0.00004263523251059025;
constexpr double kEarthRadiiPerAu = 23454.78002850361;
constexpr double kE2 = 0.006694385;            // Earth's eccentricity squared
constexpr double kPolarRatio = 0.99664719;     // 1 - f
constexpr double kGeodeticFactor = 1.00336409; // 1 / (1 - f)
constexpr double kFlattening = 0.0033528583568250836;
constexpr double kIterationLimit = 6.944444444444445e-6; // days: 0.6 s
constexpr int kMaxSearchSteps = 20000; // 1600 years of new moons
// The same event found again from another start: its time agrees within a minute.
constexpr double kSameEventDays = 1.0 / 1440.0;
constexpr double kMercuryPeriod = 115.8774771, kMercuryConjunction = 2451612.023;
constexpr double kVenusPeriod = 583.9213611, kVenusConjunction = 2451996.706;

double reduce_pi(double a) {
    a = std::fmod(a, kTwoPi);
    if (a > kPi) a -= kTwoPi;
    if (a < -kPi) a += kTwoPi;
    return a;
}

double cubic(const BesselianCubic& q, double h) {
    return q.c[0] + h * (q.c[1] + h * (q.c[2] + h * q.c[3]));
}
double cubic_rate(const BesselianCubic& q, double h) {
    return q.c[1] + h * (2 * q.c[2] + h * 3 * q.c[3]);
}

// The cubic through four samples at -1.5, -0.5, 0.5 and 1.5 hours.
BesselianCubic fit_cubic(const double s[4]) {
    const double a = s[0], b = s[1], c = s[2], e = s[3];
    BesselianCubic q;
    q.c[2] = (a + e - b - c) / 4;
    q.c[0] = (b + c) / 2 - q.c[2] / 4;
    q.c[3] = (e - a) / 6 - (c - b) / 2;
    q.c[1] = (c - b) - q.c[3] / 4;
    return q;
}

bool pair_has_satellite(const ChartState* chart) {
    return chart->selection_kind[0] == kKindSatellite || chart->selection_kind[1] == kKindSatellite;
}

// The observer at the Earth's centre while the elements are computed.
struct GeocentricObserver {
    ChartState* chart;
    int geocentric;
    double offset[3], velocity[3], acceleration[3];
    explicit GeocentricObserver(ChartState* c) : chart(c), geocentric(c->geocentric) {
        std::memcpy(offset, c->view_offset, sizeof offset);
        std::memcpy(velocity, c->view_velocity, sizeof velocity);
        std::memcpy(acceleration, c->view_acceleration, sizeof acceleration);
        c->geocentric = 1;
        for (int i = 0; i < 3; ++i) c->view_offset[i] = c->view_velocity[i] = c->view_acceleration[i] = 0.0;
    }
    ~GeocentricObserver() {
        chart->geocentric = geocentric;
        std::memcpy(chart->view_offset, offset, sizeof offset);
        std::memcpy(chart->view_velocity, velocity, sizeof velocity);
        std::memcpy(chart->view_acceleration, acceleration, sizeof acceleration);
    }
};

// Geocentric apparent vector (AU, equator and equinox of date) of selection i at jd.
bool apparent_vector(ChartState* chart, int i, double jd, double out[3]) {
    double pos[2] = {chart->selection_position[i][0], chart->selection_position[i][1]};
    double distance = 0.0;
    // A star or other fixed object keeps its stored place at the 10,000 AU object_position
    // gives it (and its -1 says only that nothing was computed).
    if (object_position(chart, jd, chart->selection_kind[i], chart->selection_number[i], pos, &distance) != 0 &&
        object_motion_class(chart->selection_kind[i]) != kMotionFixed)
        return false;
    double apparent[2], mean[2];
    apparent_place(chart, apparent, mean, pos, jd);
    unit_vector_from_angles(-apparent[0], apparent[1], out);
    for (int k = 0; k < 3; ++k) out[k] *= distance;
    return true;
}

// The step count and step of the chart's animation for an event that lasts `seconds`.
void set_animation_step(ChartState* chart, double seconds) {
    static const struct {
        double below, minutes;
        int marks;
    } steps[] = {{1, 1.0 / 60, 5}, {5, 1.0 / 12, 3}, {15, 0.25, 4}, {60, 1, 5}, {300, 5, 3}, {900, 15, 4}};
    for (const auto& s : steps)
        if (seconds < s.below) {
            chart->eclipse_mark_minutes = s.minutes;
            chart->eclipse_marks_per_label = s.marks;
            return;
        }
}

// Site on the fundamental plane: xi, eta, zeta and their rates per hour.
struct SitePlane {
    double xi, eta, zeta, dxi, deta;
};

struct Site {
    double longitude;  // west positive
    double rho_sin, rho_cos; // geocentric coordinates from the geodetic latitude
};

Site make_site(double longitude, double latitude) {
    double c = std::cos(latitude);
    if (std::fabs(c) < 1e-7) c = c < 0 ? -1e-7 : 1e-7;
    const double u = std::atan(kPolarRatio * std::sin(latitude) / c);
    return {longitude, kPolarRatio * std::sin(u), std::cos(u)};
}

SitePlane site_on_plane(const Site& s, double mu, double d, double dmu, double dd) {
    const double h = mu - s.longitude; // local hour angle of the axis
    SitePlane p;
    p.xi = s.rho_cos * std::sin(h);
    p.eta = s.rho_sin * std::cos(d) - s.rho_cos * std::sin(d) * std::cos(h);
    p.zeta = s.rho_sin * std::sin(d) + s.rho_cos * std::cos(d) * std::cos(h);
    p.dxi = dmu * s.rho_cos * std::cos(h);
    p.deta = dmu * p.xi * std::sin(d) - p.zeta * dd;
    return p;
}

} // namespace

void evaluate_besselian(const BesselianElements& e, double jd, double v[8], double rates[2]) {
    const double h = 24.0 * (jd - e.t0);
    const BesselianCubic* q[8] = {&e.x, &e.y, &e.d, &e.mu, &e.l1, &e.l2, &e.tan_f1, &e.tan_f2};
    for (int i = 0; i < 8; ++i) v[i] = cubic(*q[i], h);
    if (rates) {
        rates[0] = cubic_rate(e.x, h);
        rates[1] = cubic_rate(e.y, h);
    }
}

void free_eclipse_elements(ChartState* chart) {
    TRACKED_FREE(chart->besselian);
    chart->besselian = nullptr;
}

int compute_eclipse_elements(ChartState* chart, double jd, int lenient) {
    if (pair_has_satellite(chart)) {
        free_eclipse_elements(chart);
        return -1;
    }
    GeocentricObserver observer(chart);
    ClosestApproach approach{};
    if (refine_closest_approach(chart, jd, &approach) != 0) {
        free_eclipse_elements(chart);
        return -1;
    }
    const double radius[2] = {object_radius_au(chart->selection_kind[0], chart->selection_number[0]),
                              object_radius_au(chart->selection_kind[1], chart->selection_number[1])};
    const int near = approach.distance[0] <= approach.distance[1] ? 0 : 1, far = 1 - near;
    const double dn = approach.distance[near], df = approach.distance[far];
    const double rn = radius[near], rf = radius[far];
    if (!(df > dn)) {
        free_eclipse_elements(chart);
        return -1;
    }
    // Distance of the Earth's centre from the cone: the penumbral cone by default, the
    // umbral one with option bit 1.
    const double a = dn * std::sqrt(std::fmax(0.0, approach.separation_squared)) - rn;
    const double miss = (chart->eclipse_options & 2) ? a + dn * (a + rf) / (df - dn) : a + dn * (a - rf) / (df - dn);
    if (miss > (lenient ? 1.1 : 1.0) * kEarthRadiusAu) {
        free_eclipse_elements(chart);
        return -1;
    }

    if (!chart->besselian)
        chart->besselian = static_cast<BesselianElements*>(MUST_CALLOC(sizeof(BesselianElements)));
    BesselianElements& e = *chart->besselian;
    chart->eclipse_mark_minutes = 0.0;
    e.t0 = approach.jd;

    double samples[8][4];
    for (int k = 0; k < 4; ++k) {
        const double t = e.t0 + (k - 1.5) / 24.0;
        double vec[2][3];
        if (!apparent_vector(chart, near, t, vec[0]) || !apparent_vector(chart, far, t, vec[1])) {
            free_eclipse_elements(chart);
            return -1;
        }
        const double* n = vec[0];
        double g[3] = {vec[1][0] - n[0], vec[1][1] - n[1], vec[1][2] - n[2]};
        const double gl = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        const double ax[3] = {g[0] / gl, g[1] / gl, g[2] / gl};
        const double z = ax[0] * n[0] + ax[1] * n[1] + ax[2] * n[2];
        const double sf1 = (rf + rn) / gl, sf2 = (rf - rn) / gl;
        const double tf1 = sf1 / std::sqrt(1 - sf1 * sf1), tf2 = sf2 / std::sqrt(1 - sf2 * sf2);
        const double s = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1]);
        samples[0][k] = (ax[0] * n[1] - ax[1] * n[0]) / s * kEarthRadiiPerAu;
        samples[1][k] = (n[0] * (-ax[0] * ax[2] / s) + n[1] * (-ax[1] * ax[2] / s) + n[2] * s) * kEarthRadiiPerAu;
        samples[2][k] = std::asin(ax[2]);
        samples[3][k] = reduce_pi(sidereal_angle(t) - std::atan2(ax[1], ax[0]));
        samples[4][k] = (z * tf1 + rn) * kEarthRadiiPerAu;
        samples[5][k] = (z * tf2 - rn) * kEarthRadiiPerAu;
        samples[6][k] = tf1;
        samples[7][k] = tf2;
    }
    for (int k = 1; k < 4; ++k) // the hour angle turns once a day: keep it continuous
        samples[3][k] = samples[3][k - 1] + reduce_pi(samples[3][k] - samples[3][k - 1]);
    BesselianCubic* q[8] = {&e.x, &e.y, &e.d, &e.mu, &e.l1, &e.l2, &e.tan_f1, &e.tan_f2};
    for (int i = 0; i < 8; ++i) *q[i] = fit_cubic(samples[i]);

    // Is the Earth touched at the hour of least axis distance (linear terms)?
    const double x0 = e.x.c[0], x1 = e.x.c[1], y0 = e.y.c[0], y1 = e.y.c[1];
    const double rate2 = x1 * x1 + y1 * y1;
    const double h = rate2 > 0.0 ? -(x0 * x1 + y0 * y1) / rate2 : 0.0;
    const double x = x0 + x1 * h, y = y0 + y1 * h;
    const double r2 = x * x + y * y;
    const double r = std::sqrt(r2) / (lenient ? 1.1 : 1.0);
    const double cd = std::cos(cubic(e.d, h));
    // The Earth's outline on the plane is flattened in y by f cos^2 d.
    const double q_radius = r2 > 0.0 ? (x * x + y * y * (1 - kFlattening * cd * cd)) / r2 : 1.0;
    if (!(r < q_radius + std::fabs(cubic(e.l1, h)))) {
        free_eclipse_elements(chart);
        return -1;
    }

    double lon, lat;
    if (shadow_axis_ground_point(e, e.t0, &lon, &lat) == 0) {
        EclipseCircumstances c{};
        c.longitude = lon;
        c.latitude = lat;
        const int contacts = eclipse_local_circumstances(e, &c);
        const double days = contacts == 4 ? c.contacts[2] - c.contacts[1] : c.contacts[1] - c.contacts[0];
        set_animation_step(chart, days * 86400.0);
    }
    return 0;
}

EclipsePoint eclipse_point(const BesselianElements& e, double longitude, double latitude,
                           double time, int mode) {
    const Site site = make_site(longitude, latitude);
    EclipsePoint st{};
    for (int round = 0; round < 15; ++round) {
        double v[8], r[2];
        evaluate_besselian(e, time, v, r);
        const double h = 24.0 * (time - e.t0);
        const double dd = cubic_rate(e.d, h), dmu = cubic_rate(e.mu, h);
        const SitePlane p = site_on_plane(site, v[3], v[2], dmu, dd);
        const double u = v[0] - p.xi, w = v[1] - p.eta;
        const double du = r[0] - p.dxi, dw = r[1] - p.deta;
        const double n2 = du * du + dw * dw;
        st.time = time;
        st.u = u;
        st.v = w;
        st.n2 = n2;
        st.l1 = v[4] - p.zeta * v[6];
        st.l2 = v[5] - p.zeta * v[7];
        st.visibility = p.zeta;
        st.m = std::sqrt(u * u + w * w);
        if (!(n2 > 0.0)) break;
        double tau = -(u * du + w * dw) / n2; // hours to the closest point
        if (mode != 0) {
            const double L = mode == 1 ? st.l1 : st.l2;
            const double disc = tau * tau - (u * u + w * w - L * L) / n2;
            const double root = disc > 0.0 ? std::sqrt(disc) : 0.0;
            // The nearer of the two roots tau -+ root.
            tau = std::fabs(tau - root) < std::fabs(tau + root) ? tau - root : tau + root;
        }
        time += tau / 24.0;
        if (std::fabs(tau / 24.0) <= kIterationLimit) {
            st.time = time;
            break;
        }
    }
    return st;
}

int shadow_axis_ground_point(const BesselianElements& e, double jd, double* longitude, double* latitude) {
    double v[8];
    evaluate_besselian(e, jd, v, nullptr);
    const double x = v[0], y = v[1], d = v[2], mu = v[3];
    const double rho1 = 1.0 / std::sqrt(1 - kE2 * std::cos(d) * std::cos(d));
    const double y1 = y * rho1;
    const double w = 1 - x * x - y1 * y1;
    if (w < 0) return -1;
    const double sd1 = std::sin(d) * rho1, cd1 = std::cos(d) * kPolarRatio * rho1;
    const double zeta = std::sqrt(w);
    const double b = zeta * cd1 - y1 * sd1;
    if (longitude) *longitude = reduce_pi(mu - std::atan2(x, b));
    if (latitude) *latitude = std::atan2(kGeodeticFactor * (zeta * sd1 + y1 * cd1), std::sqrt(x * x + b * b));
    return 0;
}

int eclipse_local_circumstances(const BesselianElements& e, EclipseCircumstances* out) {
    const EclipsePoint mx = eclipse_point(e, out->longitude, out->latitude, e.t0, 0);
    out->m = mx.m * mx.m;
    out->l1 = mx.l1 * mx.l1;
    out->l2 = mx.l2 * mx.l2;
    out->visibility = mx.visibility;
    out->n2 = mx.n2;
    out->u = mx.u;
    out->v = mx.v;
    out->maximum = mx.time;
    out->magnitude_at_maximum = mx.m < mx.l1 ? (mx.l1 - mx.m) / (mx.l1 + mx.l2) : 0.0;
    for (double& c : out->contacts) c = mx.time;
    if (!(mx.n2 > 0.0)) return 2;
    const double partial2 = (out->l1 - out->m) / mx.n2, central2 = (out->l2 - out->m) / mx.n2;
    // A contact that happens below the horizon shows as the maximum.
    auto contact = [&](double estimate, int mode) {
        const EclipsePoint c = eclipse_point(e, out->longitude, out->latitude, estimate, mode);
        return c.visibility < 0 ? mx.time : c.time;
    };
    if (partial2 > 0.0) {
        const double half = std::sqrt(partial2) / 24.0;
        out->contacts[0] = contact(mx.time - half, 1);
        out->contacts[3] = contact(mx.time + half, 1);
    }
    const bool central = std::fabs(mx.l1 - mx.l2) >= 1e-6 && central2 > 0.0;
    if (!central) {
        out->contacts[1] = out->contacts[3];
        out->contacts[3] = mx.time;
        return 2;
    }
    const double half = std::sqrt(central2) / 24.0;
    out->contacts[1] = contact(mx.time - half, 2);
    out->contacts[2] = contact(mx.time + half, 2);
    return 4;
}

int find_next_eclipse(ChartState* chart, int direction) {
    if (chart->observer_body != 3) return -1;
    double period;
    if (!pair_is_searchable(chart)) {
        // Nothing to search between these two: look for the Sun and the Moon instead.
        chart->selection_kind[0] = chart->selection_kind[1] = kKindBody;
        chart->selection_number[0] = 0;
        chart->selection_number[1] = 10;
        period = 29.5;
    } else {
        period = synodic_search_period(chart);
    }
    if (pair_has_satellite(chart) || !(period > 0.0)) return -1;

    double t = chart->chart_jd;
    if (!chart->earth_map) {
        // Transits come near the inferior conjunctions: start from their series.
        if (period == kMercuryPeriod)
            t = kMercuryConjunction + kMercuryPeriod * std::floor(0.5 + (t - kMercuryConjunction) / kMercuryPeriod);
        else if (period == kVenusPeriod)
            t = kVenusConjunction + kVenusPeriod * std::floor(0.5 + (t - kVenusConjunction) / kVenusPeriod);
    }
    const double step = direction < 0 ? -period : period;
    // Each step finds the approach nearest a period on, so the first step starts a period
    // back: it finds the one nearest the chart time, which may lie on either side of it. A
    // next (previous) event must lie after (before) the chart time; the event the chart
    // stands on, found again within a minute of its time, is neither.
    if (direction == 0)
        t -= period;
    else
        t -= step;
    const double from = chart->chart_jd;
    auto beyond_chart_time = [&](double t0) {
        return direction == 0 || (direction > 0 ? t0 > from + kSameEventDays : t0 < from - kSameEventDays);
    };

    if (chart->abort_callback) chart->abort_callback(nullptr);
    uint32_t shown = milliseconds_now();
    auto show_date = [&](double jd) {
        char text[kFormatJdSize];
        format_jd(text, jd, (chart->time_format & ~0x7F0) | 0x400);
        show_caption(text);
    };
    int result = -1;
    for (int n = 0; n < kMaxSearchSteps; ++n) {
        const double stepped = t + step;
        if (compute_eclipse_elements(chart, stepped, 0) == 0) {
            bool wanted = beyond_chart_time(chart->besselian->t0);
            if (!wanted) free_eclipse_elements(chart);
            if (wanted && (chart->eclipse_options & 1)) {
                // Only events seen at the chart's centre.
                EclipseCircumstances c{};
                c.longitude = -chart->projection.centre_ra;
                c.latitude = chart->projection.centre_dec;
                eclipse_local_circumstances(*chart->besselian, &c);
                const double limit = (chart->eclipse_options & 2) ? c.l2 : c.l1;
                wanted = c.visibility >= 0 && c.m <= limit;
                if (!wanted) free_eclipse_elements(chart);
            }
            if (wanted) {
                chart->chart_jd = chart->besselian->t0;
                result = 0;
                break;
            }
        }
        // Go on from the event found, unless the refinement fell back behind the step.
        const double found = last_refined_approach_jd();
        t = (step > 0 ? found > t : found < t) && std::isfinite(found) ? found : stepped;
        if (chart->abort_callback && chart->abort_callback(chart)) break;
        if (milliseconds_now() - shown >= 1000) {
            show_date(t);
            shown = milliseconds_now();
        }
    }
    show_caption("PORLA 8.0");
    return result;
}
