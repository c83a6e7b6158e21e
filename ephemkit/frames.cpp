// Sky frames of the astronomy library: precession (IAU 2006), nutation (IAU 2000B),
// obliquity and apparent sidereal time, all through ERFA; horizon and equatorial for a site;
// the fixed galactic and supergalactic frames.
//
// The "2000.0" frame of every routine here is the mean equator and equinox of J2000, taken
// for the ICRS: ERFA's 23-milliarcsecond frame bias is left out so that precessing from a year
// to the same year is exactly the identity.
#include "ephemkit/ephemkit.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstring>
#include "ephemkit/constants.h"
#include "ephemkit/earth_orientation.h"

namespace {

double wrap_two_pi(double a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    return a;
}

// Precession matrix of ERFA's IAU 2006 model from the mean J2000 frame to the mean frame of
// the Julian epoch year (TT), without frame bias: v_year = rp v_J2000.
void precession_from_j2000(double year, double rp[3][3]) {
    // A place of date asks for its date's matrix and J2000's again and again (every body of a
    // row, both passes): the last two years asked for are kept.
    struct Kept {
        double year = NAN;
        double rp[3][3];
    };
    thread_local Kept kept[2];
    thread_local int newest = 0;
    for (const Kept& k : kept)
        if (k.year == year) {
            std::memcpy(rp, k.rp, sizeof k.rp);
            return;
        }
    double rb[3][3], rbp[3][3];
    eraBp06(ERFA_DJ00, (year - 2000.0) * 365.25, rb, rp, rbp);
    newest = 1 - newest;
    kept[newest].year = year;
    std::memcpy(kept[newest].rp, rp, sizeof kept[newest].rp);
}

void set_identity(double m[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
}

// Matrix whose rows are the axes of a frame with x axis at plain pair (lon_x, lat_x) and pole
// at (lon_z, lat_z), both given in the parent frame; y completes the right-handed set.
void frame_from_axes(double lon_x, double lat_x, double lon_z, double lat_z, double m[3][3]) {
    double x[3], z[3], y[3];
    unit_vector_from_angles(lon_x, lat_x, x);
    unit_vector_from_angles(lon_z, lat_z, z);
    cross_product(y, z, x);
    for (int i = 0; i < 3; ++i) {
        m[0][i] = x[i];
        m[1][i] = y[i];
        m[2][i] = z[i];
    }
}

// J2000 (ICRS) equatorial to galactic: the Hipparcos definition (ESA SP-1200, vol. 1,
// sect. 1.5.3), the same matrix that ERFA's eraIcrs2g uses. Rows: galactic axes.
const double kGalactic[9] = {-0.054875560416215368492398900454, -0.873437090234885048760383168409,
                             -0.483835015548713226831774175116, +0.494109427875583673525222371358,
                             -0.444829629960011178146614061616, +0.746982244497218890527388004556,
                             -0.867666149019004701181616534570, -0.198076373431201528180486091412,
                             +0.455983776175066922272100478348};

// Galactic to supergalactic (de Vaucouleurs et al. 1976, RC2): the supergalactic x axis at
// galactic (137.37, 0) degrees, the supergalactic pole at galactic (47.37, +6.32) degrees.
struct SupergalacticMatrix {
    double m[9];
    SupergalacticMatrix() {
        const double d = kDegToRad;
        double sg_gal[3][3];
        frame_from_axes(137.37 * d, 0.0, 47.37 * d, 6.32 * d, sg_gal);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double s = 0.0;
                for (int k = 0; k < 3; ++k)
                    s += sg_gal[i][k] * kGalactic[3 * k + j];
                m[3 * i + j] = s;
            }
    }
};
const SupergalacticMatrix& supergalactic() {
    static const SupergalacticMatrix s;
    return s;
}

// Plain equatorial (true RA, dec) to (lon, lat) of a fixed frame given by nine doubles.
void to_fixed_frame(const double* m9, double ra, double dec, double* lat, double* lon) {
    double v[3], w[3];
    unit_vector_from_angles(ra, dec, v);
    for (int i = 0; i < 3; ++i)
        w[i] = m9[3 * i] * v[0] + m9[3 * i + 1] * v[1] + m9[3 * i + 2] * v[2];
    double r = std::hypot(w[0], w[1]);
    *lon = r > 0.0 ? wrap_two_pi(std::atan2(w[1], w[0])) : 0.0;
    *lat = std::atan2(w[2], r);
}

void from_fixed_frame(const double* m9, double lat, double lon, double* ra, double* dec) {
    double v[3], w[3];
    unit_vector_from_angles(lon, lat, v);
    for (int i = 0; i < 3; ++i)
        w[i] = m9[i] * v[0] + m9[3 + i] * v[1] + m9[6 + i] * v[2];
    double r = std::hypot(w[0], w[1]);
    *ra = r > 0.0 ? wrap_two_pi(std::atan2(w[1], w[0])) : 0.0;
    *dec = std::atan2(w[2], r);
}

} // namespace

void precession_matrix(double m[3][3], double from_year, double to_year) {
    if (from_year == to_year) {
        set_identity(m);
        return;
    }
    double pt[3][3];
    precession_from_j2000(to_year, pt);
    if (from_year == 2000.0) {
        eraCr(pt, m);
        return;
    }
    double pf[3][3], pft[3][3];
    precession_from_j2000(from_year, pf);
    eraTr(pf, pft);
    eraRxr(pt, pft, m); // v_to = P(to) P(from)^T v_from
}

// Engine pairs: element 0 is minus RA, so the vector is built from the true RA -in[0].
void precess_position(double out[2], const double in[2], double from_year, double to_year) {
    double lon0 = in[0], dec = in[1];
    if (from_year == to_year) {
        out[0] = lon0;
        out[1] = dec;
        return;
    }
    double m[3][3], v[3];
    precession_matrix(m, from_year, to_year);
    unit_vector_from_angles(-lon0, dec, v);
    rotate_by_matrix(m, v, v);
    double r = std::hypot(v[0], v[1]);
    double lon = r > 0.0 ? -std::atan2(v[1], v[0]) : lon0;
    lon += kTwoPi * std::round((lon0 - lon) / kTwoPi); // stay within pi of the input
    out[0] = lon;
    out[1] = std::atan2(v[2], r);
}

double mean_obliquity(double t, int flags) {
    double eps = eraObl06(ERFA_DJ00, t * ERFA_DJC);
    if (flags & 1) {
        double dpsi, deps;
        eraNut00b(ERFA_DJ00, t * ERFA_DJC, &dpsi, &deps);
        eps += deps;
    }
    return eps;
}

double nutation(double t, double* dpsi, double* deps) {
    // Callers ask for the same date many times in a row (one chart time); keep the last one.
    thread_local double last_t = NAN, last_p = 0.0, last_e = 0.0;
    double p, e;
    if (t == last_t) {
        p = last_p;
        e = last_e;
    } else {
        eraNut00b(ERFA_DJ00, t * ERFA_DJC, &p, &e);
        p *= kRadToArcsec;
        e *= kRadToArcsec;
        last_t = t;
        last_p = p;
        last_e = e;
    }
    if (dpsi) *dpsi = p;
    if (deps) *deps = e;
    return p;
}

// UT in two parts keeps ERFA's full resolution of the time.
double sidereal_angle(double jd) {
    // The equation of the equinoxes comes from the nodes, three hours apart, of the Earth's
    // orientation (earth_orientation.h), the day count of UT taken for TT as eraEe00b is given
    // it; the mean sidereal time is always exact.
    thread_local double last_jd = NAN, last_g = 0.0;
    if (jd != last_jd) {
        const double ee = equation_of_equinoxes(jd - ERFA_DJ00);
        last_g = eraAnp(eraGmst00(ERFA_DJM0, jd - ERFA_DJM0, ERFA_DJM0, jd - ERFA_DJM0) + ee);
        last_jd = jd;
    }
    return last_g;
}

// Engine pair of date in (minus RA, dec); out (azimuth from south through west, altitude).
void equatorial_to_horizon(double out[2], const double in[2], double jd, double site_longitude,
                           double site_latitude) {
    double ra = -in[0], dec = in[1];
    double ha = sidereal_angle(jd) - site_longitude - ra; // local hour angle, west positive
    double az, el;
    eraHd2ae(ha, dec, site_latitude, &az, &el); // az from north through east
    double a = az - kPi;
    if (a < -kPi) a += kTwoPi;
    if (a > kPi) a -= kTwoPi;
    out[0] = a;
    out[1] = el;
}

// (azimuth from north through east, altitude) in; engine pair of date out, element 0 in
// 0..2 pi.
void horizon_to_equatorial(double out[2], const double in[2], double jd, double site_longitude,
                           double site_latitude) {
    double ha, dec;
    eraAe2hd(in[0], in[1], site_latitude, &ha, &dec);
    double ra = sidereal_angle(jd) - site_longitude - ha;
    out[0] = wrap_two_pi(-ra);
    out[1] = dec;
}

const double* grid_frame3_matrix() {
    return kGalactic;
}
const double* grid_frame4_matrix() {
    return supergalactic().m;
}

void frame_to_equatorial(double lat, double lon, double* ra, double* dec) {
    from_fixed_frame(kGalactic, lat, lon, ra, dec);
}
void equatorial_to_frame(double ra, double dec, double* lat, double* lon) {
    to_fixed_frame(kGalactic, ra, dec, lat, lon);
}
void second_frame_to_equatorial(double lat, double lon, double* ra, double* dec) {
    from_fixed_frame(supergalactic().m, lat, lon, ra, dec);
}
void equatorial_to_second_frame(double ra, double dec, double* lat, double* lon) {
    to_fixed_frame(supergalactic().m, ra, dec, lat, lon);
}

double parallactic_angle(double phi, double dec, double alt, double azimuth) {
    const double d = std::cos(alt) * std::cos(dec);
    if (d == 0.0) return 0.0;
    const double q = arc_cosine((std::sin(phi) - std::sin(alt) * std::sin(dec)) / d);
    return std::sin(azimuth) < 0 ? -q : q;
}
