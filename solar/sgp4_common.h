// The parts of the SGP4 satellite model (Spacetrack Report No. 3, with the corrections of
// Vallado, Crawford, Hujsak and Kelso 2006) that the near-earth model and the deep-space
// library share: the WGS-72 constants, the recovery of the Brouwer mean motion, the secular
// rates of the Earth's zonal harmonics and of drag, and the last stage that solves Kepler's
// equation and adds the short-period terms. Header-only so that liborbkit.so, which does
// not link the engine, compiles the same code.
//
// Inside the model distances are Earth radii and time is minutes since the element epoch;
// angles are radians. The final position is km and the velocity km per minute, geocentric in
// the true equator and mean equinox of the element sets (TEME).
#pragma once

#include <cmath>

#include "solar/tle_elements.h"
#include "ephemkit/constants.h"

namespace sgp4 {

constexpr double kEarthRadiusKm = 6378.135;
constexpr double kXke = 0.07436691613317341; // minutes^-1, Earth radii^1.5
constexpr double kJ2 = 0.001082616;
constexpr double kJ3 = -0.00000253881;
constexpr double kJ4 = -0.00000165597;
constexpr double kJ3OverJ2 = kJ3 / kJ2;
constexpr double kTwoThirds = 2.0 / 3.0;

// Brouwer mean motion (radians per minute) and semi-major axis (Earth radii) from the Kozai
// mean motion of an element set. False when there is no orbit to recover.
inline bool recover_mean_motion(const TleElements& e, double* no, double* ao) {
    if (!(e.mean_motion > 0.0) || !(e.eccentricity >= 0.0 && e.eccentricity < 1.0)) return false;
    const double cosio = std::cos(e.inclination);
    const double omeosq = 1.0 - e.eccentricity * e.eccentricity;
    const double ak = std::pow(kXke / e.mean_motion, kTwoThirds);
    const double d1 = 0.75 * kJ2 * (3.0 * cosio * cosio - 1.0) / (std::sqrt(omeosq) * omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    *no = e.mean_motion / (1.0 + del);
    *ao = std::pow(kXke / *no, kTwoThirds);
    return true;
}

// Secular and drag coefficients of one element set, the model's "initialised values".
struct Core {
    double no, ao;            // Brouwer mean motion and semi-major axis
    double cosio, sinio, con41, x1mth2, x7thm1;
    double eta, cc1, cc4, cc5, d2, d3, d4, delmo, sinmao;
    double mdot, argpdot, nodedot, omgcof, xmcof, nodecf;
    double t2cof, t3cof, t4cof, t5cof, xlcof, aycof;
    int simplified; // 1: the higher-order drag terms are left out (low perigee or deep space)
    int padding;
};

// Fills the near-earth coefficients. simplified forces the reduced drag terms (deep space).
// Returns false for an element set that gives no orbit.
inline bool init_core(const TleElements& e, Core& c, bool simplified) {
    if (!recover_mean_motion(e, &c.no, &c.ao)) return false;
    const double ecco = e.eccentricity;
    const double eccsq = ecco * ecco;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    c.cosio = std::cos(e.inclination);
    c.sinio = std::sin(e.inclination);
    const double cosio2 = c.cosio * c.cosio;
    const double ao = c.ao, no = c.no;
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    c.con41 = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = ao * (1.0 - ecco);

    c.simplified = simplified || rp < 220.0 / kEarthRadiusKm + 1.0;
    // The drag atmosphere's s and (q0 - s)^4, lowered for perigees under 156 km.
    double sfour = 78.0 / kEarthRadiusKm + 1.0;
    double qzms24 = std::pow((120.0 - 78.0) / kEarthRadiusKm, 4.0);
    const double perigee_km = (rp - 1.0) * kEarthRadiusKm;
    if (perigee_km < 156.0) {
        sfour = perigee_km < 98.0 ? 20.0 : perigee_km - 78.0;
        qzms24 = std::pow((120.0 - sfour) / kEarthRadiusKm, 4.0);
        sfour = sfour / kEarthRadiusKm + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao - sfour);
    c.eta = ao * ecco * tsi;
    const double etasq = c.eta * c.eta;
    const double eeta = ecco * c.eta;
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4.0);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * no *
                       (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * kJ2 * tsi / psisq * c.con41 * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    c.cc1 = e.bstar * cc2;
    double cc3 = 0.0;
    if (ecco > 1.0e-4) cc3 = -2.0 * coef * tsi * kJ3OverJ2 * no * c.sinio / ecco;
    c.x1mth2 = 1.0 - cosio2;
    c.cc4 = 2.0 * no * coef1 * ao * omeosq *
            (c.eta * (2.0 + 0.5 * etasq) + ecco * (0.5 + 2.0 * etasq) -
             kJ2 * tsi / (ao * psisq) *
                 (-3.0 * c.con41 * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                  0.75 * c.x1mth2 * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * e.arg_perigee)));
    c.cc5 = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);

    const double cosio4 = cosio2 * cosio2;
    const double temp1 = 1.5 * kJ2 * pinvsq * no;
    const double temp2 = 0.5 * temp1 * kJ2 * pinvsq;
    const double temp3 = -0.46875 * kJ4 * pinvsq * pinvsq * no;
    c.mdot = no + 0.5 * temp1 * rteosq * c.con41 + 0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    c.argpdot = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
                temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * c.cosio;
    c.nodedot = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * c.cosio;
    c.omgcof = e.bstar * cc3 * std::cos(e.arg_perigee);
    c.xmcof = ecco > 1.0e-4 ? -kTwoThirds * coef * e.bstar / eeta : 0.0;
    c.nodecf = 3.5 * omeosq * xhdot1 * c.cc1;
    c.t2cof = 1.5 * c.cc1;
    const double denominator = std::fabs(c.cosio + 1.0) > 1.5e-12 ? 1.0 + c.cosio : 1.5e-12;
    c.xlcof = -0.25 * kJ3OverJ2 * c.sinio * (3.0 + 5.0 * c.cosio) / denominator;
    c.aycof = -0.5 * kJ3OverJ2 * c.sinio;
    c.delmo = std::pow(1.0 + c.eta * std::cos(e.mean_anomaly), 3.0);
    c.sinmao = std::sin(e.mean_anomaly);
    c.x7thm1 = 7.0 * cosio2 - 1.0;

    c.d2 = c.d3 = c.d4 = c.t3cof = c.t4cof = c.t5cof = 0.0;
    if (!c.simplified) {
        const double cc1sq = c.cc1 * c.cc1;
        c.d2 = 4.0 * ao * tsi * cc1sq;
        const double temp = c.d2 * tsi * c.cc1 / 3.0;
        c.d3 = (17.0 * ao + sfour) * temp;
        c.d4 = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * c.cc1;
        c.t3cof = c.d2 + 2.0 * cc1sq;
        c.t4cof = 0.25 * (3.0 * c.d3 + c.cc1 * (12.0 * c.d2 + 10.0 * cc1sq));
        c.t5cof = 0.2 * (3.0 * c.d4 + 12.0 * c.cc1 * c.d3 + 6.0 * c.d2 * c.d2 + 15.0 * cc1sq * (2.0 * c.d2 + cc1sq));
    }
    return true;
}

// Mean elements at time t after the secular effects of gravity and drag.
struct Mean {
    double mm, argpm, nodem, em, inclm, nm;
    double tempa, tempe, templ;
};

inline void secular(const TleElements& e, const Core& c, double t, Mean& m) {
    const double xmdf = e.mean_anomaly + c.mdot * t;
    const double argpdf = e.arg_perigee + c.argpdot * t;
    const double nodedf = e.raan + c.nodedot * t;
    const double t2 = t * t;
    m.argpm = argpdf;
    m.mm = xmdf;
    m.nodem = nodedf + c.nodecf * t2;
    m.tempa = 1.0 - c.cc1 * t;
    m.tempe = e.bstar * c.cc4 * t;
    m.templ = c.t2cof * t2;
    if (!c.simplified) {
        const double delomg = c.omgcof * t;
        const double q = 1.0 + c.eta * std::cos(xmdf);
        const double delm = c.xmcof * (q * q * q - c.delmo);
        const double temp = delomg + delm;
        m.mm = xmdf + temp;
        m.argpm = argpdf - temp;
        const double t3 = t2 * t, t4 = t3 * t;
        m.tempa = m.tempa - c.d2 * t2 - c.d3 * t3 - c.d4 * t4;
        m.tempe = m.tempe + e.bstar * c.cc5 * (std::sin(m.mm) - c.sinmao);
        m.templ = m.templ + c.t3cof * t3 + t4 * (c.t4cof + t * c.t5cof);
    }
    m.nm = c.no;
    m.em = e.eccentricity;
    m.inclm = e.inclination;
}

// Applies the drag decay of semi-major axis and eccentricity to the mean elements. Returns
// 0, -1 when the eccentricity leaves the ellipse, -2 when the mean motion is not positive.
// The drag factor enters squared, so a factor that has changed sign far from the epoch still
// gives a positive semi-major axis, as in the published model.
inline int apply_drag(const Core& c, Mean& m, double* am) {
    if (!(m.nm > 0.0)) return -2;
    // At the Brouwer mean motion (every near-earth set, and deep-space ones without resonance)
    // the power is the recovered semi-major axis, computed by the same call at initialisation.
    const double a = m.nm == c.no ? c.ao : std::pow(kXke / m.nm, kTwoThirds);
    *am = a * m.tempa * m.tempa;
    m.nm = kXke / (*am * std::sqrt(*am));
    m.em = m.em - m.tempe;
    if (!(m.em < 1.0) || m.em < -0.001) return -1;
    if (m.em < 1.0e-6) m.em = 1.0e-6;
    m.mm = m.mm + c.no * m.templ;
    const double xlm = std::fmod(m.mm + m.argpm + m.nodem, kTwoPi);
    m.nodem = std::fmod(m.nodem, kTwoPi);
    m.argpm = std::fmod(m.argpm, kTwoPi);
    m.mm = std::fmod(xlm - m.argpm - m.nodem, kTwoPi);
    return 0;
}

// Osculating elements after the long-period periodics of a deep-space set (or the mean ones),
// with the sine and cosine of the inclination xincp.
struct Periodic {
    double ep, xincp, argpp, nodep, mp;
    double con41, x1mth2, x7thm1, xlcof, aycof;
    double sinip, cosip;
};

// Long-period terms of J3, Kepler's equation, the short-period terms of J2 and the position
// and velocity (km and km per minute, TEME). Status: 0, -1 when the eccentricity vector's
// squared length exceeds 0.999999 (zero vectors), -4 when the orbit's perigee lies under the
// Earth's surface (vectors still computed).
inline int finish(const Periodic& p, double am, double nm, double r[3], double v[3]) {
    const double axnl = p.ep * std::cos(p.argpp);
    double temp = 1.0 / (am * (1.0 - p.ep * p.ep));
    const double aynl = p.ep * std::sin(p.argpp) + temp * p.aycof;
    const double xl = p.mp + p.argpp + p.nodep + temp * p.xlcof * axnl;
    const double el2 = axnl * axnl + aynl * aynl;
    if (el2 > 0.999999) {
        r[0] = r[1] = r[2] = v[0] = v[1] = v[2] = 0.0;
        return -1;
    }

    // Kepler's equation in the eccentricity-vector form, Newton's method with a second-order
    // correction; the first step is bounded by the eccentricity.
    const double u = std::fmod(xl - p.nodep, kTwoPi);
    double eo1 = u, sineo1 = 0.0, coseo1 = 1.0;
    const double e = std::sqrt(el2);
    bool converged = false;
    double last_step = 0.0;
    for (int k = 0; k < 10; ++k) {
        sineo1 = std::sin(eo1);
        coseo1 = std::cos(eo1);
        const double f = u - aynl * coseo1 + axnl * sineo1 - eo1;
        const double fp = 1.0 - coseo1 * axnl - sineo1 * aynl;
        double step = f / fp;
        if (k == 0 && std::fabs(step) > 1.25 * e) {
            step = step > 0 ? 1.25 * e : -1.25 * e;
        } else {
            const double fpp = axnl * sineo1 - aynl * coseo1; // d(fp)/dE
            step = f / (fp + 0.5 * step * fpp);
        }
        eo1 += step;
        last_step = step;
        if (std::fabs(step) < 1.0e-12) {
            converged = true;
            break;
        }
    }
    if (converged) {
        // The last step is under 1e-12: its sine is the step and its cosine 1 to far below the
        // last bit, so the sine and cosine at the root follow from those at the last iterate.
        const double s = sineo1 + coseo1 * last_step;
        coseo1 = coseo1 - sineo1 * last_step;
        sineo1 = s;
    } else {
        sineo1 = std::sin(eo1);
        coseo1 = std::cos(eo1);
    }

    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double pl = am * (1.0 - el2);
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * kJ2 * temp;
    const double temp2 = temp1 * temp;

    const double sinip = p.sinip, cosip = p.cosip;
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * p.con41) + 0.5 * temp1 * p.x1mth2 * cos2u;
    // The argument of latitude u less the short-period term d: its sine and cosine by the
    // angle difference from those of u (a unit vector to rounding), with no angle in between.
    const double d = 0.25 * temp2 * p.x7thm1 * sin2u;
    const double sind = std::sin(d), cosd = std::cos(d);
    const double xnode = p.nodep + 1.5 * temp2 * cosip * sin2u;
    const double xinc = p.xincp + 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - nm * temp1 * p.x1mth2 * sin2u / kXke;
    const double rvdot = rvdotl + nm * temp1 * (p.x1mth2 * cos2u + 1.5 * p.con41) / kXke;

    const double sinsu = sinu * cosd - cosu * sind, cossu = cosu * cosd + sinu * sind;
    const double snod = std::sin(xnode), cnod = std::cos(xnode);
    const double sini = std::sin(xinc), cosi = std::cos(xinc);
    const double xmx = -snod * cosi, xmy = cnod * cosi;
    const double ux = xmx * sinsu + cnod * cossu;
    const double uy = xmy * sinsu + snod * cossu;
    const double uz = sini * sinsu;
    const double vx = xmx * cossu - cnod * sinsu;
    const double vy = xmy * cossu - snod * sinsu;
    const double vz = sini * cossu;
    r[0] = mrt * ux * kEarthRadiusKm;
    r[1] = mrt * uy * kEarthRadiusKm;
    r[2] = mrt * uz * kEarthRadiusKm;
    // The model's velocity unit is Earth radii per (1 / XKE) minutes.
    const double vunit = kEarthRadiusKm * kXke;
    v[0] = (mvt * ux + rvdot * vx) * vunit;
    v[1] = (mvt * uy + rvdot * vy) * vunit;
    v[2] = (mvt * uz + rvdot * vz) * vunit;
    return am * (1.0 - std::sqrt(el2)) < 1.0 ? -4 : 0;
}

} // namespace sgp4
