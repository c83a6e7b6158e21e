// The deep-space model. Initialisation computes the near-earth secular rates (with the
// simplified drag terms), the lunar and solar coefficients of the epoch, their secular
// rates, and for orbits near the 12-hour and 24-hour resonances the coefficients of the
// geopotential resonance. Propagation adds the secular and resonance effects to the mean
// elements, then the lunar and solar periodics, and ends in the shared Kepler and
// short-period stage.
#include "orbkit/deep_space.h"

#include <cmath>
#include <cstring>

#include "solar/sgp4_common.h"
#include "ephemkit/constants.h"

namespace {

using sgp4::kXke;

// Lunar and solar constants of the model.
constexpr double kZes = 0.01675;         // solar eccentricity
constexpr double kZel = 0.05490;         // lunar eccentricity
constexpr double kZns = 1.19459e-5;      // solar mean motion, radians per minute
constexpr double kZnl = 1.5835218e-4;    // lunar mean motion
// Strengths of the solar and the lunar pull; lunar_solar_coefficients puts one, then the other,
// into cc and divides it by the mean motion.
constexpr double kC1ss = 2.9864797e-6;
constexpr double kC1l = 4.7968065e-7;
constexpr double kZsinis = 0.39785416;   // sine and cosine of the ecliptic's obliquity
constexpr double kZcosis = 0.91744867;
// Cosine and sine of the Sun's argument of perigee, constant in this model; the Moon's is computed
// from the date.
constexpr double kZcosgs = 0.1945905;
constexpr double kZsings = -0.98088458;
constexpr double kRptim = 4.37526908801129966e-3; // the Earth's rotation, radians per minute

// Lives in the raw work bytes of a SatelliteModelState. deep_space_model_init fills it;
// propagation changes only atime, xli and xni, so even a propagation writes to the state, and two
// threads must not share one without locking.
struct DeepRecord {
    sgp4::Core core;
    // Stays 0 when init_core fails, which makes propagation return -3.
    int valid;
    int resonance; // 0 none, 1 one-day (synchronous), 2 half-day
    double gsto;   // Greenwich sidereal angle at the epoch
    // lunar and solar periodic coefficients
    double e3, ee2, se2, se3, sgh2, sgh3, sgh4, sh2, sh3, si2, si3, sl2, sl3, sl4;
    // zmol and zmos are the mean anomalies of the Moon and the Sun at the epoch, which the
    // periodics advance with kZnl and kZns.
    double xgh2, xgh3, xgh4, xh2, xh3, xi2, xi3, xl2, xl3, xl4, zmol, zmos;
    // lunar and solar secular rates
    double dedt, didt, dmdt, dnodt, domdt;
    // resonance coefficients
    double del1, del2, del3;
    // Amplitudes for the half-day case; del1 to del3 above serve the synchronous one.
    double d2201, d2211, d3210, d3222, d4410, d4422, d5220, d5232, d5421, d5433;
    // xlamo is the resonance angle at the epoch. xfact is the angle's rate without the mean
    // motion, so that the integrator can add the current xni to it.
    double xfact, xlamo;
    // resonance integrator: time reached, mean longitude and mean motion there
    double atime, xli, xni;
};
// deep_record casts the work bytes to this type, so a record that outgrew them would write past
// their end.
static_assert(sizeof(DeepRecord) <= sizeof(SatelliteModelState::work));

// The unit vector (cos a, sin a) of an angle a; the product of two is that of the angles' sum.
struct Turn {
    double c, s;
};
Turn turn_of(double a) { return {std::cos(a), std::sin(a)}; }
// The addition theorems for cosine and sine, as in a product of complex numbers: four
// multiplications in place of two trigonometric calls.
Turn operator*(Turn a, Turn b) { return {a.c * b.c - a.s * b.s, a.s * b.c + a.c * b.s}; }
// The same vector for the angle -a.
Turn conjugate(Turn a) { return {a.c, -a.s}; }

DeepRecord* deep_record(SatelliteModelState* state) {
    return reinterpret_cast<DeepRecord*>(state->work);
}

// Greenwich mean sidereal angle (IAU 1982) at UT1 Julian date jd, radians 0..2 pi.
double greenwich_sidereal(double jd) {
    const double t = (jd - kJ2000) / kDaysPerJulianCentury;
    // In seconds of time. 876600 hours are the 36525 days of a century, the whole turns; the
    // constant 67310.54841 is the sidereal time at J2000, about 280.46 degrees.
    double seconds = -6.2e-6 * t * t * t + 0.093104 * t * t + (876600.0 * 3600.0 + 8640184.812866) * t +
                     67310.54841;
    // A turn is 86400 seconds, so 240 of them make one degree. fmod keeps the sign of its
    // argument, which is negative for dates well before J2000, hence the correction on the next
    // line.
    double angle = std::fmod(seconds * kDegToRad / 240.0, kTwoPi);
    if (angle < 0.0) angle += kTwoPi;
    return angle;
}

// Values of the lunar and solar geometry at the epoch that the secular rates need besides
// the record's periodic coefficients.
struct Geometry {
    // Names starting with an extra s (ss1, sz1) belong to the Sun, the plain ones to the Moon.
    // These values are needed only during initialisation and so stay out of the record.
    double s1, s2, s3, s4, s5, ss1, ss2, ss3, ss4, ss5;
    double sz1, sz3, sz11, sz13, sz21, sz23, sz31, sz33;
    double z1, z3, z11, z13, z21, z23, z31, z33;
    double emsq, sinim, cosim;
};

// The lunar and solar coefficients of the epoch. days1950: days from 1950 January 0.0.
void lunar_solar_coefficients(const TleElements& e, double nm, double days1950, DeepRecord& d, Geometry& g) {
    const double em = e.eccentricity;
    const double snodm = std::sin(e.raan), cnodm = std::cos(e.raan);
    const double sinomm = std::sin(e.arg_perigee), cosomm = std::cos(e.arg_perigee);
    const double sinim = std::sin(e.inclination), cosim = std::cos(e.inclination);
    const double emsq = em * em;
    const double betasq = 1.0 - emsq;
    const double rtemsq = std::sqrt(betasq);

    // The caller passes epoch - 2433281.5, so day is epoch - 2415020, counted from 1900 January
    // 0.5: J2000, Julian date 2451545, gives 36525.
    const double day = days1950 + 18261.5; // days from 2000 January 0.5 shifted as the model counts
    // The Moon's ascending node on the ecliptic, which moves backwards through a full turn in
    // about 6798 days, or 18.6 years.
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, kTwoPi);
    const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
    // Cosine of the Moon's inclination to the equator. It stays between about 0.878 and 0.949, so
    // zsinil is well above zero and can be divided by below.
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    const double gam = 5.8351514 + 0.0019443680 * day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    // zx changes meaning here: first a sine component, then the angle from atan2, and finally the
    // Moon's argument of perigee, once gam is added and the node removed.
    zx = std::atan2(zx, zy);
    zx = gam + zx - xnodce;
    const double zcosgl = std::cos(zx), zsingl = std::sin(zx);

    // First the Sun, then the Moon.
    double zcosg = kZcosgs, zsing = kZsings, zcosi = kZcosis, zsini = kZsinis;
    // The Sun's node on the equator is at angle zero, so the satellite's own node serves as the
    // difference of the nodes.
    double zcosh = cnodm, zsinh = snodm, cc = kC1ss;
    const double xnoi = 1.0 / nm;
    // s and z are indexed from 1 to match the model's names, but zz from 0: zz[0] is z1 and zz[2]
    // is z3.
    double s[8] = {}, z[4][4] = {}, zz[3] = {}; // s1..s7; z11..z33 as z[i][j]; z1..z3
    double sun_s[8] = {}, sun_z[4][4] = {}, sun_zz[3] = {};
    // Both bodies go through the same formulas. The first pass ends by saving the Sun's results
    // and loading the Moon's angles; after the loop s, z and zz therefore hold the Moon's values.
    for (int body = 0; body < 2; ++body) {
        const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
        const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
        const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
        const double a8 = zsing * zsini;
        const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
        const double a10 = zcosg * zsini;
        const double a2 = cosim * a7 + sinim * a8;
        const double a4 = cosim * a9 + sinim * a10;
        const double a5 = -sinim * a7 + cosim * a8;
        const double a6 = -sinim * a9 + cosim * a10;

        const double x1 = a1 * cosomm + a2 * sinomm;
        const double x2 = a3 * cosomm + a4 * sinomm;
        const double x3 = -a1 * sinomm + a2 * cosomm;
        const double x4 = -a3 * sinomm + a4 * cosomm;
        const double x5 = a5 * sinomm;
        const double x6 = a6 * sinomm;
        const double x7 = a5 * cosomm;
        const double x8 = a6 * cosomm;

        // The third row comes first because zz and its final form below are built from it.
        z[3][1] = 12.0 * x1 * x1 - 3.0 * x3 * x3;
        z[3][2] = 24.0 * x1 * x2 - 6.0 * x3 * x4;
        z[3][3] = 12.0 * x2 * x2 - 3.0 * x4 * x4;
        zz[0] = 3.0 * (a1 * a1 + a2 * a2) + z[3][1] * emsq;
        zz[1] = 6.0 * (a1 * a3 + a2 * a4) + z[3][2] * emsq;
        zz[2] = 3.0 * (a3 * a3 + a4 * a4) + z[3][3] * emsq;
        z[1][1] = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
        z[1][2] = -6.0 * (a1 * a6 + a3 * a5) + emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
        z[1][3] = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
        z[2][1] = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
        z[2][2] = 6.0 * (a4 * a5 + a2 * a6) + emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
        z[2][3] = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
        // Doubles the sums formed above and adds the betasq part, so it must run after zz has
        // taken in the emsq terms.
        zz[0] = zz[0] + zz[0] + betasq * z[3][1];
        zz[1] = zz[1] + zz[1] + betasq * z[3][2];
        zz[2] = zz[2] + zz[2] + betasq * z[3][3];
        // s3 is computed first, as s2 and s4 derive from it and s1 from s4. The eccentricity must
        // be below 1, or rtemsq would be zero or undefined in the division.
        s[3] = cc * xnoi;
        s[2] = -0.5 * s[3] / rtemsq;
        s[4] = s[3] * rtemsq;
        s[1] = -15.0 * em * s[4];
        s[5] = x1 * x3 + x2 * x4;
        s[6] = x2 * x3 + x1 * x4;
        s[7] = x2 * x4 - x1 * x3;

        if (body == 0) {
            std::memcpy(sun_s, s, sizeof s);
            std::memcpy(sun_z, z, sizeof z);
            std::memcpy(sun_zz, zz, sizeof zz);
            zcosg = zcosgl;
            zsing = zsingl;
            zcosi = zcosil;
            zsini = zsinil;
            // Cosine and sine of the satellite's node minus the Moon's node on the equator, by the
            // subtraction formulas.
            zcosh = zcoshl * cnodm + zsinhl * snodm;
            zsinh = snodm * zcoshl - cnodm * zsinhl;
            cc = kC1l;
        }
    }
    // The Moon's mean longitude less the longitude of its perigee, gam, leaves its mean anomaly.
    d.zmol = std::fmod(4.7199672 + 0.22997150 * day - gam, kTwoPi);
    d.zmos = std::fmod(6.2565837 + 0.017201977 * day, kTwoPi);

    // Coefficients ending in 2 multiply f2 in lunar_solar_periodics, those ending in 3 multiply
    // f3, and those ending in 4 the sine of the body's true anomaly.
    d.se2 = 2.0 * sun_s[1] * sun_s[6];
    d.se3 = 2.0 * sun_s[1] * sun_s[7];
    d.si2 = 2.0 * sun_s[2] * sun_z[1][2];
    d.si3 = 2.0 * sun_s[2] * (sun_z[1][3] - sun_z[1][1]);
    d.sl2 = -2.0 * sun_s[3] * sun_zz[1];
    d.sl3 = -2.0 * sun_s[3] * (sun_zz[2] - sun_zz[0]);
    d.sl4 = -2.0 * sun_s[3] * (-21.0 - 9.0 * emsq) * kZes;
    d.sgh2 = 2.0 * sun_s[4] * sun_z[3][2];
    d.sgh3 = 2.0 * sun_s[4] * (sun_z[3][3] - sun_z[3][1]);
    d.sgh4 = -18.0 * sun_s[4] * kZes;
    d.sh2 = -2.0 * sun_s[2] * sun_z[2][2];
    d.sh3 = -2.0 * sun_s[2] * (sun_z[2][3] - sun_z[2][1]);

    // From here on s, z and zz are the Moon's, left by the second pass.
    d.ee2 = 2.0 * s[1] * s[6];
    d.e3 = 2.0 * s[1] * s[7];
    d.xi2 = 2.0 * s[2] * z[1][2];
    d.xi3 = 2.0 * s[2] * (z[1][3] - z[1][1]);
    d.xl2 = -2.0 * s[3] * zz[1];
    d.xl3 = -2.0 * s[3] * (zz[2] - zz[0]);
    d.xl4 = -2.0 * s[3] * (-21.0 - 9.0 * emsq) * kZel;
    d.xgh2 = 2.0 * s[4] * z[3][2];
    d.xgh3 = 2.0 * s[4] * (z[3][3] - z[3][1]);
    d.xgh4 = -18.0 * s[4] * kZel;
    d.xh2 = -2.0 * s[2] * z[2][2];
    d.xh3 = -2.0 * s[2] * (z[2][3] - z[2][1]);

    g.s1 = s[1]; g.s2 = s[2]; g.s3 = s[3]; g.s4 = s[4]; g.s5 = s[5];
    g.ss1 = sun_s[1]; g.ss2 = sun_s[2]; g.ss3 = sun_s[3]; g.ss4 = sun_s[4]; g.ss5 = sun_s[5];
    g.sz1 = sun_zz[0]; g.sz3 = sun_zz[2];
    g.sz11 = sun_z[1][1]; g.sz13 = sun_z[1][3]; g.sz21 = sun_z[2][1]; g.sz23 = sun_z[2][3];
    g.sz31 = sun_z[3][1]; g.sz33 = sun_z[3][3];
    g.z1 = zz[0]; g.z3 = zz[2];
    g.z11 = z[1][1]; g.z13 = z[1][3]; g.z21 = z[2][1]; g.z23 = z[2][3]; g.z31 = z[3][1]; g.z33 = z[3][3];
    g.emsq = emsq;
    g.sinim = sinim;
    g.cosim = cosim;
}

// Secular rates of the lunar and solar terms and the resonance coefficients.
void secular_and_resonance(const TleElements& e, DeepRecord& d, const Geometry& g) {
    const sgp4::Core& c = d.core;
    const double nm = c.no;
    const double em = e.eccentricity;
    const double emsq = g.emsq, sinim = g.sinim, cosim = g.cosim;
    const double inclm = e.inclination;

    d.resonance = 0;
    // In radians per minute these bounds are periods of 1200 to 1800 minutes; those of the next
    // line are about 680 to 761 minutes. The ranges do not overlap, so the second test cannot
    // override the first.
    if (nm < 0.0052359877 && nm > 0.0034906585) d.resonance = 1;
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) d.resonance = 2;

    // The limit is 3 degrees from either equatorial direction. There the node is poorly defined
    // and dividing by the sine of the inclination would inflate its rate, so these node terms are
    // set to zero.
    const bool low_or_retrograde_flat = inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2;
    const double ses = g.ss1 * kZns * g.ss5;
    const double sis = g.ss2 * kZns * (g.sz11 + g.sz13);
    const double sls = -kZns * g.ss3 * (g.sz1 + g.sz3 - 14.0 - 6.0 * emsq);
    const double sghs = g.ss4 * kZns * (g.sz31 + g.sz33 - 6.0);
    double shs = -kZns * g.ss2 * (g.sz21 + g.sz23);
    if (low_or_retrograde_flat) shs = 0.0;
    if (sinim != 0.0) shs = shs / sinim;
    const double sgs = sghs - cosim * shs;

    d.dedt = ses + g.s1 * kZnl * g.s5;
    d.didt = sis + g.s2 * kZnl * (g.z11 + g.z13);
    d.dmdt = sls - kZnl * g.s3 * (g.z1 + g.z3 - 14.0 - 6.0 * emsq);
    const double sghl = g.s4 * kZnl * (g.z31 + g.z33 - 6.0);
    double shll = -kZnl * g.s2 * (g.z21 + g.z23);
    if (low_or_retrograde_flat) shll = 0.0;
    d.domdt = sgs + sghl;
    d.dnodt = shs;
    // The lunar node term gets the same division as the solar one above, and is skipped at exactly
    // zero inclination.
    if (sinim != 0.0) {
        d.domdt = d.domdt - cosim / sinim * shll;
        d.dnodt = d.dnodt + shll / sinim;
    }

    const double theta = std::fmod(d.gsto, kTwoPi);
    // Without resonance the remaining fields keep the zeros of initialisation; deep_secular
    // returns before reading them.
    if (d.resonance == 0) return;
    // The inverse of the semi-major axis in Earth radii, by Kepler's third law: about 0.151 for a
    // one-day orbit, whose axis is about 6.6 radii.
    const double aonv = std::pow(nm / kXke, sgp4::kTwoThirds);

    if (d.resonance == 2) {
        // Geopotential resonance of the 12-hour orbits (eccentric ones only reach here).
        const double cosisq = cosim * cosim;
        const double eoc = em * emsq;
        const double g201 = -0.306 - (em - 0.64) * 0.440;
        double g211, g310, g322, g410, g422, g520, g521, g532, g533;
        // The eccentricity functions are polynomials fitted in pieces, with different limits. An
        // eccentricity of 0.68 takes the second set here, the quadratic g520 because it is not
        // above 0.715, and the first set of g533, g521 and g532 because it is below 0.7.
        if (em <= 0.65) {
            g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
            g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
            if (em > 0.715)
                g520 = -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc;
            else
                g520 = 1464.74 - 4664.75 * em + 3763.64 * emsq;
        }
        if (em < 0.7) {
            g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
        }
        const double sini2 = sinim * sinim;
        const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
        const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
        const double f441 = 35.0 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 = 9.84375 * sinim *
                            (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) + 0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
        const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                     6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
        const double f542 = 29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
        const double f543 = 29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));

        const double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9;
        const double root52 = 1.1428639e-7, root54 = 2.1765803e-9;
        const double xno2 = nm * nm;
        const double ainv2 = aonv * aonv;
        // temp1 gathers one more factor aonv per degree of the geopotential term: squared for d22,
        // cubed for d32, and so on up to the fifth power for d52 and d54. The assignments must
        // therefore keep this order.
        double temp1 = 3.0 * xno2 * ainv2;
        double temp = temp1 * root22;
        d.d2201 = temp * f220 * g201;
        d.d2211 = temp * f221 * g211;
        temp1 = temp1 * aonv;
        temp = temp1 * root32;
        d.d3210 = temp * f321 * g310;
        d.d3222 = temp * f322 * g322;
        temp1 = temp1 * aonv;
        temp = 2.0 * temp1 * root44;
        d.d4410 = temp * f441 * g410;
        d.d4422 = temp * f442 * g422;
        temp1 = temp1 * aonv;
        temp = temp1 * root52;
        d.d5220 = temp * f522 * g520;
        d.d5232 = temp * f523 * g532;
        temp = 2.0 * temp1 * root54;
        d.d5421 = temp * f542 * g521;
        d.d5433 = temp * f543 * g533;
        // The resonance angle of the half-day case: mean anomaly plus twice the node less twice
        // the sidereal angle. xfact below sums the rates of the same parts and takes off the mean
        // motion.
        d.xlamo = std::fmod(e.mean_anomaly + e.raan + e.raan - theta - theta, kTwoPi);
        d.xfact = c.mdot + d.dmdt + 2.0 * (c.nodedot + d.dnodt - kRptim) - c.no;
    } else {
        // Synchronous (one-day) resonance.
        const double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
        const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
        const double g310 = 1.0 + 2.0 * emsq;
        const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
        const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
        double f330 = 1.0 + cosim;
        f330 = 1.875 * f330 * f330 * f330;
        // This local del1 is the factor common to all three terms; d.del1 is the finished
        // coefficient. The first and third carry an extra aonv because they come from degree 3,
        // the second from degree 2.
        const double del1 = 3.0 * nm * nm * aonv * aonv;
        d.del2 = 2.0 * del1 * f220 * g200 * q22;
        d.del3 = 3.0 * del1 * f330 * g300 * q33 * aonv;
        d.del1 = del1 * f311 * g310 * q31 * aonv;
        d.xlamo = std::fmod(e.mean_anomaly + e.raan + e.arg_perigee - theta, kTwoPi);
        d.xfact = c.mdot + (c.argpdot + c.nodedot) - kRptim + d.dmdt + d.domdt + d.dnodt - c.no;
    }
    // Puts the integrator at the epoch; an atime of 0 also tells deep_secular to start afresh.
    d.xli = d.xlamo;
    d.xni = c.no;
    d.atime = 0.0;
}

// Lunar and solar periodics at time t applied to the osculating elements.
void lunar_solar_periodics(const DeepRecord& d, double t, sgp4::Periodic& p) {
    double zm = d.zmos + kZns * t;
    // True anomaly from the mean anomaly by the first term of the equation of the centre. For the
    // Sun the correction is at most 0.0335 radians.
    double zf = zm + 2.0 * kZes * std::sin(zm);
    double sinzf = std::sin(zf);
    double f2 = 0.5 * sinzf * sinzf - 0.25;
    double f3 = -0.5 * sinzf * std::cos(zf);
    const double ses = d.se2 * f2 + d.se3 * f3;
    const double sis = d.si2 * f2 + d.si3 * f3;
    const double sls = d.sl2 * f2 + d.sl3 * f3 + d.sl4 * sinzf;
    const double sghs = d.sgh2 * f2 + d.sgh3 * f3 + d.sgh4 * sinzf;
    const double shs = d.sh2 * f2 + d.sh3 * f3;
    // zm, zf, f2 and f3 are reused for the Moon, so the solar sums have to be finished above.
    zm = d.zmol + kZnl * t;
    zf = zm + 2.0 * kZel * std::sin(zm);
    sinzf = std::sin(zf);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * std::cos(zf);
    const double sel = d.ee2 * f2 + d.e3 * f3;
    const double sil = d.xi2 * f2 + d.xi3 * f3;
    const double sll = d.xl2 * f2 + d.xl3 * f3 + d.xl4 * sinzf;
    const double sghl = d.xgh2 * f2 + d.xgh3 * f3 + d.xgh4 * sinzf;
    const double shll = d.xh2 * f2 + d.xh3 * f3;
    const double pe = ses + sel;
    const double pinc = sis + sil;
    const double pl = sls + sll;
    double pgh = sghs + sghl;
    double ph = shs + shll;

    // The inclination is changed before its sine and cosine are taken, because the node and
    // perigee corrections below and the short-period stage need those of the perturbed orbit.
    p.xincp += pinc;
    p.ep += pe;
    const double sinip = std::sin(p.xincp), cosip = std::cos(p.xincp);
    p.sinip = sinip;
    p.cosip = cosip;
    // The limit is 0.2 radians, about 11.5 degrees, tested on the perturbed inclination; a
    // negative one also takes the other branch, which does not divide by the sine.
    if (p.xincp >= 0.2) {
        ph = ph / sinip;
        pgh = pgh - cosip * ph;
        p.argpp += pgh;
        p.nodep += ph;
        p.mp += pl;
    } else {
        // Lyddane's form for low inclinations, where the node is ill defined.
        const double sinop = std::sin(p.nodep), cosop = std::cos(p.nodep);
        // Works on the products of sin i with the sine and cosine of the node, which stay regular
        // as the inclination goes to zero; atan2 then recovers the node.
        double alfdp = sinip * sinop;
        double betdp = sinip * cosop;
        const double dalf = ph * cosop + pinc * cosip * sinop;
        const double dbet = -ph * sinop + pinc * cosip * cosop;
        alfdp += dalf;
        betdp += dbet;
        p.nodep = std::fmod(p.nodep, kTwoPi);
        double xls = p.mp + p.argpp + cosip * p.nodep;
        const double dls = pl + pgh - pinc * p.nodep * sinip;
        xls += dls;
        const double xnoh = p.nodep;
        p.nodep = std::atan2(alfdp, betdp);
        // atan2 answers within half a turn of zero, so the node is moved by a full turn to stay
        // next to its old value: with 6.20 before and -0.08 now, it becomes about 6.20 again.
        if (std::fabs(xnoh - p.nodep) > kPi) p.nodep += p.nodep < xnoh ? kTwoPi : -kTwoPi;
        p.mp += pl;
        // The perigee is what remains of the perturbed sum xls once the new mean anomaly and node
        // are taken out, so both must be final here.
        p.argpp = xls - p.mp - cosip * p.nodep;
    }
}

// Secular lunar-solar effects and the resonance integration up to time t, on the mean
// elements m (mean motion, anomaly, node, perigee, eccentricity and inclination).
void deep_secular(const TleElements& e, DeepRecord& d, double t, sgp4::Mean& m) {
    const sgp4::Core& c = d.core;
    constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
    constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330, g54 = 4.4108898;
    // Steps are half a day in minutes, and step2 is 720 * 720 / 2, the factor of the second-order
    // term.
    constexpr double stepp = 720.0, stepn = -720.0, step2 = 259200.0;

    const double theta = std::fmod(d.gsto + t * kRptim, kTwoPi);
    // These drifts apply to all deep-space orbits. The node and perigee must be complete before
    // the end of the method, where they turn the resonance angle back into a mean anomaly.
    m.em += d.dedt * t;
    m.inclm += d.didt * t;
    m.argpm += d.domdt * t;
    m.nodem += d.dnodt * t;
    m.mm += d.dmdt * t;
    if (d.resonance == 0) return;

    // The integrator restarts from the epoch when t lies on the other side of it or nearer.
    if (d.atime == 0.0 || t * d.atime <= 0.0 || std::fabs(t) < std::fabs(d.atime)) {
        // After reaching 1440 minutes, a call for 2000 goes on from there, while one for 1000
        // begins again at 0. Steps are counted from the epoch either way, so the order of calls
        // does not change the result.
        d.atime = 0.0;
        d.xni = c.no;
        d.xli = d.xlamo;
    }
    const double delt = t > 0.0 ? stepp : stepn;
    double xndt = 0.0, xldot = 0.0, xnddt = 0.0, ft = 0.0;
    for (;;) {
        // The resonance terms' angles are sums of multiples of the mean longitude and of the
        // perigee and fixed phases: their sines and cosines come from products of the unit
        // vectors of those angles, from one sine and cosine of each varying angle.
        const Turn l = turn_of(d.xli), l2 = l * l;
        if (d.resonance != 2) {
            // The phases are constants, so their vectors are computed once. The second angle is 2
            // (l - fasx4) and the third 3 (l - fasx6), which is why the phases are multiplied too.
            static const Turn f2 = turn_of(-fasx2), f4 = turn_of(-2.0 * fasx4), f6 = turn_of(-3.0 * fasx6);
            const Turn a1 = l * f2, a2 = l2 * f4, a3 = l2 * l * f6;
            xndt = d.del1 * a1.s + d.del2 * a2.s + d.del3 * a3.s;
            xldot = d.xni + d.xfact;
            // Derivative of xndt with respect to the angle, where the factors 2 and 3 come from
            // its multiples; times xldot it becomes the derivative in time.
            xnddt = d.del1 * a1.c + 2.0 * d.del2 * a2.c + 3.0 * d.del3 * a3.c;
            xnddt *= xldot;
        } else {
            static const Turn p22 = turn_of(-g22), p32 = turn_of(-g32), p44 = turn_of(-g44), p52 = turn_of(-g52),
                              p54 = turn_of(-g54);
            // The perigee is taken at atime, the time the integrator has reached, and not at t.
            // Its conjugate supplies the terms that contain minus the perigee.
            const Turn w = turn_of(e.arg_perigee + c.argpdot * d.atime), w2 = w * w, wc = conjugate(w);
            const Turn l22 = l * p22, l32 = l * p32, l44 = l2 * p44, l52 = l * p52, l54 = l2 * p54;
            const Turn a2201 = w2 * l22, a3210 = w * l32, a3222 = wc * l32, a4410 = w2 * l44, a5220 = w * l52,
                       a5232 = wc * l52, a5421 = w * l54, a5433 = wc * l54;
            xndt = d.d2201 * a2201.s + d.d2211 * l22.s + d.d3210 * a3210.s + d.d3222 * a3222.s + d.d4410 * a4410.s +
                   d.d4422 * l44.s + d.d5220 * a5220.s + d.d5232 * a5232.s + d.d5421 * a5421.s + d.d5433 * a5433.s;
            xldot = d.xni + d.xfact;
            xnddt = d.d2201 * a2201.c + d.d2211 * l22.c + d.d3210 * a3210.c + d.d3222 * a3222.c + d.d5220 * a5220.c +
                    d.d5232 * a5232.c +
                    2.0 * (d.d4410 * a4410.c + d.d4422 * l44.c + d.d5421 * a5421.c + d.d5433 * a5433.c);
            xnddt *= xldot;
        }
        // Tested after the derivatives are computed, so that they belong to the atime at which the
        // loop stops. For t = 1500 the steps reach 720 and 1440 and ft is 60; for t = -1500 it is
        // -60.
        if (std::fabs(t - d.atime) < stepp) {
            ft = t - d.atime;
            break;
        }
        d.xli = d.xli + xldot * delt + xndt * step2;
        d.xni = d.xni + xndt * delt + xnddt * step2;
        d.atime += delt;
    }
    // The last part of a step goes into local variables, so the stored integrator stays on a
    // multiple of 720 minutes and can be continued.
    const double nm = d.xni + xndt * ft + xnddt * ft * ft * 0.5;
    // The mean anomaly set from xl below replaces the one drifted above instead of adding to it,
    // since xfact already contains dmdt. It undoes the sum that formed xlamo, with the node,
    // perigee and sidereal angle of time t.
    const double xl = d.xli + xldot * ft + xndt * ft * ft * 0.5;
    if (d.resonance != 1)
        m.mm = xl - 2.0 * m.nodem + 2.0 * theta;
    else
        m.mm = xl - m.nodem - m.argpm + theta;
    m.nm = c.no + (nm - c.no);
}

} // namespace

void deep_space_model_init(SatelliteModelState* state, const TleElements& e) {
    // Clears what an earlier satellite may have left, above all valid and the integrator's time,
    // before anything can fail.
    std::memset(state->work, 0, sizeof state->work);
    DeepRecord& d = *deep_record(state);
    if (!sgp4::init_core(e, d.core, true)) return;
    d.valid = 1;
    // Must come before secular_and_resonance, which builds the resonance angle from gsto; that
    // method likewise needs the Geometry filled by lunar_solar_coefficients.
    d.gsto = greenwich_sidereal(e.epoch);
    Geometry g;
    lunar_solar_coefficients(e, d.core.no, e.epoch - 2433281.5, d, g);
    secular_and_resonance(e, d, g);
}

// Takes t in minutes from the epoch. The position and velocity are zeroed first, so the early
// returns with a nonzero status leave zeros and not old values.
int deep_space_model_propagate(double t, const TleElements& e, SatelliteModelState* state,
                               double position[3], double velocity[3]) {
    for (int i = 0; i < 3; ++i)
        position[i] = velocity[i] = 0.0;
    DeepRecord& d = *deep_record(state);
    if (!d.valid) return -3;
    const sgp4::Core& c = d.core;
    sgp4::Mean m;
    sgp4::secular(e, c, t, m);
    deep_secular(e, d, t, m);
    double am = 0.0;
    const int status = sgp4::apply_drag(c, m, &am);
    if (status != 0) return status;

    // The values fill the leading members in the order eccentricity, inclination, perigee, node
    // and mean anomaly; the zeros are set by the periodics and the lines below.
    sgp4::Periodic p{m.em, m.inclm, m.argpm, m.nodem, m.mm, 0, 0, 0, 0, 0, 0, 0};
    lunar_solar_periodics(d, t, p);
    // A negative inclination describes the same plane as the positive one with the node half a
    // turn further on, so the perigee goes back by half a turn. The cosine does not change, only
    // the sine.
    if (p.xincp < 0.0) {
        p.xincp = -p.xincp;
        p.sinip = -p.sinip;
        p.nodep += kPi;
        p.argpp -= kPi;
    }
    // The periodics can push the eccentricity out of 0 to 1, where no ellipse is left to solve.
    if (p.ep < 0.0 || p.ep > 1.0) return -3;
    // The short-period terms use the perturbed inclination.
    const double sinip = p.sinip, cosip = p.cosip;
    const double cosisq = cosip * cosip;
    p.con41 = 3.0 * cosisq - 1.0;
    p.x1mth2 = 1.0 - cosisq;
    p.x7thm1 = 7.0 * cosisq - 1.0;
    p.aycof = -0.5 * sgp4::kJ3OverJ2 * sinip;
    // Near an inclination of 180 degrees 1 + cos i goes to zero; the floor of 1.5e-12 keeps the
    // division finite.
    const double denominator = std::fabs(cosip + 1.0) > 1.5e-12 ? 1.0 + cosip : 1.5e-12;
    p.xlcof = -0.25 * sgp4::kJ3OverJ2 * sinip * (3.0 + 5.0 * cosip) / denominator;
    return sgp4::finish(p, am, m.nm, position, velocity);
}
