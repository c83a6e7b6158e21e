// Rotation of the Sun, the Moon, the planets and the larger satellites: the pole direction
// (alpha0, delta0) and prime-meridian angle W of the IAU Working Group on Cartographic
// Coordinates and Rotational Elements, report for 2009 (Archinal et al., Celest. Mech. Dyn.
// Astr. 109, 101-135, 2011), with Mercury from the 2015 report (Archinal et al., Celest.
// Mech. Dyn. Astr. 130:22, 2018) and Jupiter's Systems I and II from the 1985 report
// (Davies et al., Celest. Mech. 39, 103-113, 1986). The Earth comes from ERFA: IAU 2006
// precession, IAU 2000B nutation and apparent sidereal time.
//
// Body numbers are those of the program's body table: 0 Sun, 1..9 planets, 10 Moon, 11 Io,
// 12 Europa, 13 Ganymede, 14 Callisto, 15 Mimas, 16 Enceladus, 17 Tethys, 18 Dione, 19 Rhea,
// 20 Titan, 22 Iapetus, 23 Ariel, 24 Umbriel, 25 Titania, 26 Oberon, 27 Miranda, 28 Phobos,
// 29 Deimos, 30 Triton, 31 Charon, 40 Phoebe, 47 Amalthea, 48 Thebe, 66 Proteus (the
// table's satellite codes 5001.., 6001.., 7001.., 4001, 4002, 8001, 9001, 6009, 5005, 5014,
// 8008). Nix (108) and Hydra (109) rotate chaotically and have no IAU model; for their
// circular-orbit stand-in they get a frame in Pluto's equator turning with their mean orbital
// motion (periods 24.8546 d and 38.2018 d), whose phase is arbitrary.
#include "ephemkit/ephemkit.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include "ephemkit/constants.h"
#include "ephemkit/earth_orientation.h"

namespace {

struct PoleAndMeridian {
    double ra, dec, w; // degrees
};

inline double sd(double deg) {
    return std::sin(deg * kDegToRad);
}
inline double cd(double deg) {
    return std::cos(deg * kDegToRad);
}

// Matrix with rows = body axes in J2000 equatorial coordinates:
// Rz(W) Rx(90 - delta0) Rz(90 + alpha0), the IAU definition.
void matrix_from_pole(const PoleAndMeridian& p, double m[3][3]) {
    double r[3][3];
    eraIr(r);
    eraRz((90.0 + p.ra) * kDegToRad, r);
    eraRx((90.0 - p.dec) * kDegToRad, r);
    eraRz(std::fmod(p.w, 360.0) * kDegToRad, r);
    eraCr(r, m);
}

// The Earth: v_terrestrial = Rz(GAST) N P v_J2000 (no polar motion). jd in UT.
void earth_matrix(double jd, double m[3][3]) {
    // Precession and nutation come from the nodes three hours apart (earth_orientation.h);
    // the Earth's turn is computed for the exact time.
    const double tt = jd - ERFA_DJ00 + delta_t(jd) / 86400.0; // days of TT from J2000
    double np[3][3];
    precession_nutation_of_date(tt, np);
    eraRz(sidereal_angle(jd), np);
    eraCr(np, m);
}

// Pole and meridian of a body for d days and T centuries of TDB from J2000; false when the
// body has no model. system as in body_orientation_matrix.
bool pole_and_meridian(int body, int system, double d, double t, PoleAndMeridian* p) {
    switch (body) {
    case 0: // Sun
        *p = {286.13, 63.87, 84.176 + 14.1844000 * d};
        return true;
    case 1: { // Mercury (2015 report)
        double m1 = 174.7910857 + 4.092335 * d, m2 = 349.5821714 + 8.184670 * d,
               m3 = 164.3732571 + 12.277005 * d, m4 = 339.1643429 + 16.369340 * d,
               m5 = 153.9554286 + 20.461675 * d;
        *p = {281.0103 - 0.0328 * t, 61.4155 - 0.0049 * t,
              329.5988 + 6.1385108 * d + 0.01067257 * sd(m1) - 0.00112309 * sd(m2) -
                  0.00011040 * sd(m3) - 0.00002539 * sd(m4) - 0.00000571 * sd(m5)};
        return true;
    }
    case 2: // Venus; system 2 follows the cloud tops, about four days retrograde
        *p = {272.76, 67.16, system == 2 ? 160.20 - 90.0 * d : 160.20 - 1.4813688 * d};
        return true;
    case 4: // Mars
        *p = {317.68143 - 0.1061 * t, 52.88650 - 0.0609 * t, 176.630 + 350.89198226 * d};
        return true;
    case 5: { // Jupiter: System III, or I and II
        double ja = 99.360714 + 4850.4046 * t, jb = 175.895369 + 1191.9605 * t,
               jc = 300.323162 + 262.5475 * t, jdd = 114.012305 + 6070.2476 * t,
               je = 49.511251 + 64.3000 * t;
        double ra = 268.056595 - 0.006499 * t + 0.000117 * sd(ja) + 0.000938 * sd(jb) +
                    0.001432 * sd(jc) + 0.000030 * sd(jdd) + 0.002150 * sd(je);
        double dec = 64.495303 + 0.002413 * t + 0.000050 * cd(ja) + 0.000404 * cd(jb) +
                     0.000617 * cd(jc) - 0.000013 * cd(jdd) + 0.000926 * cd(je);
        double w = system == 1   ? 67.1 + 877.900 * d
                   : system == 2 ? 43.3 + 870.270 * d
                                 : 284.95 + 870.5360000 * d;
        *p = {ra, dec, w};
        return true;
    }
    case 6: // Saturn: System III (System I with system 1)
        *p = {40.589 - 0.036 * t, 83.537 - 0.004 * t,
              system == 1 ? 227.2037 + 844.3000000 * d : 38.90 + 810.7939024 * d};
        return true;
    case 7: // Uranus
        *p = {257.311, -15.175, 203.81 - 501.1600928 * d};
        return true;
    case 8: { // Neptune
        double n = 357.85 + 52.316 * t;
        *p = {299.36 + 0.70 * sd(n), 43.46 - 0.51 * cd(n), 253.18 + 536.3128492 * d - 0.48 * sd(n)};
        return true;
    }
    case 9: // Pluto
        *p = {132.993, -6.163, 302.695 + 56.3625225 * d};
        return true;
    case 10: { // Moon
        double e1 = 125.045 - 0.0529921 * d, e2 = 250.089 - 0.1059842 * d,
               e3 = 260.008 + 13.0120009 * d, e4 = 176.625 + 13.3407154 * d,
               e5 = 357.529 + 0.9856003 * d, e6 = 311.589 + 26.4057084 * d,
               e7 = 134.963 + 13.0649930 * d, e8 = 276.617 + 0.3287146 * d,
               e9 = 34.226 + 1.7484877 * d, e10 = 15.134 - 0.1589763 * d,
               e11 = 119.743 + 0.0036096 * d, e12 = 239.961 + 0.1643573 * d,
               e13 = 25.053 + 12.9590088 * d;
        double ra = 269.9949 + 0.0031 * t - 3.8787 * sd(e1) - 0.1204 * sd(e2) + 0.0700 * sd(e3) -
                    0.0172 * sd(e4) + 0.0072 * sd(e6) - 0.0052 * sd(e10) + 0.0043 * sd(e13);
        double dec = 66.5392 + 0.0130 * t + 1.5419 * cd(e1) + 0.0239 * cd(e2) - 0.0278 * cd(e3) +
                     0.0068 * cd(e4) - 0.0029 * cd(e6) + 0.0009 * cd(e7) + 0.0008 * cd(e10) -
                     0.0009 * cd(e13);
        double w = 38.3213 + 13.17635815 * d - 1.4e-12 * d * d + 3.5610 * sd(e1) + 0.1208 * sd(e2) -
                   0.0642 * sd(e3) + 0.0158 * sd(e4) + 0.0252 * sd(e5) - 0.0066 * sd(e6) -
                   0.0047 * sd(e7) - 0.0046 * sd(e8) + 0.0028 * sd(e9) + 0.0052 * sd(e10) +
                   0.0040 * sd(e11) + 0.0019 * sd(e12) - 0.0044 * sd(e13);
        *p = {ra, dec, w};
        return true;
    }
    default:
        break;
    }
    // Satellites of Jupiter.
    if (body >= 11 && body <= 14) {
        double j3 = 283.90 + 4850.7 * t, j4 = 355.80 + 1191.3 * t, j5 = 119.90 + 262.1 * t,
               j6 = 229.80 + 64.3 * t, j7 = 352.25 + 2382.6 * t, j8 = 113.35 + 6070.0 * t;
        switch (body) {
        case 11:
            *p = {268.05 - 0.009 * t + 0.094 * sd(j3) + 0.024 * sd(j4),
                  64.50 + 0.003 * t + 0.040 * cd(j3) + 0.011 * cd(j4),
                  200.39 + 203.4889538 * d - 0.085 * sd(j3) - 0.022 * sd(j4)};
            return true;
        case 12:
            *p = {268.08 - 0.009 * t + 1.086 * sd(j4) + 0.060 * sd(j5) + 0.015 * sd(j6) +
                      0.009 * sd(j7),
                  64.51 + 0.003 * t + 0.468 * cd(j4) + 0.026 * cd(j5) + 0.007 * cd(j6) +
                      0.002 * cd(j7),
                  36.022 + 101.3747235 * d - 0.980 * sd(j4) - 0.054 * sd(j5) - 0.014 * sd(j6) -
                      0.008 * sd(j7)};
            return true;
        case 13:
            *p = {268.20 - 0.009 * t - 0.037 * sd(j4) + 0.431 * sd(j5) + 0.091 * sd(j6),
                  64.57 + 0.003 * t - 0.016 * cd(j4) + 0.186 * cd(j5) + 0.039 * cd(j6),
                  44.064 + 50.3176081 * d + 0.033 * sd(j4) - 0.389 * sd(j5) - 0.082 * sd(j6)};
            return true;
        default:
            *p = {268.72 - 0.009 * t - 0.068 * sd(j5) + 0.590 * sd(j6) + 0.010 * sd(j8),
                  64.83 + 0.003 * t - 0.029 * cd(j5) + 0.254 * cd(j6) - 0.004 * cd(j8),
                  259.51 + 21.5710715 * d + 0.061 * sd(j5) - 0.533 * sd(j6) - 0.009 * sd(j8)};
            return true;
        }
    }
    if (body == 47 || body == 48) { // Amalthea, Thebe
        double j1 = 73.32 + 91472.9 * t, j2 = 24.62 + 45137.2 * t;
        if (body == 47)
            *p = {268.05 - 0.009 * t - 0.84 * sd(j1) + 0.01 * sd(2 * j1),
                  64.49 + 0.003 * t - 0.36 * cd(j1),
                  231.67 + 722.6314560 * d + 0.76 * sd(j1) - 0.01 * sd(2 * j1)};
        else
            *p = {268.05 - 0.009 * t - 2.11 * sd(j2) + 0.04 * sd(2 * j2),
                  64.49 + 0.003 * t - 0.91 * cd(j2) + 0.01 * cd(2 * j2),
                  8.56 + 533.7004100 * d + 1.91 * sd(j2) - 0.04 * sd(2 * j2)};
        return true;
    }
    // Satellites of Saturn.
    if ((body >= 15 && body <= 20) || body == 22 || body == 40) {
        double s3 = 177.40 - 36505.5 * t, s4 = 300.00 - 7225.9 * t, s5 = 316.45 + 506.2 * t,
               s6 = 345.20 - 1016.3 * t;
        double ra = 40.66 - 0.036 * t, dec = 83.52 - 0.004 * t;
        switch (body) {
        case 15:
            *p = {ra + 13.56 * sd(s3), dec - 1.53 * cd(s3),
                  333.46 + 381.9945550 * d - 13.48 * sd(s3) - 44.85 * sd(s5)};
            return true;
        case 16:
            *p = {ra, dec, 6.32 + 262.7318996 * d};
            return true;
        case 17:
            *p = {ra + 9.66 * sd(s4), dec - 1.09 * cd(s4),
                  8.95 + 190.6979085 * d - 9.60 * sd(s4) + 2.23 * sd(s5)};
            return true;
        case 18:
            *p = {ra, dec, 357.6 + 131.5349316 * d};
            return true;
        case 19:
            *p = {40.38 - 0.036 * t + 3.10 * sd(s6), 83.55 - 0.004 * t - 0.35 * cd(s6),
                  235.16 + 79.6900478 * d - 3.08 * sd(s6)};
            return true;
        case 20:
            *p = {39.4827, 83.4279, 186.5855 + 22.5769768 * d};
            return true;
        case 22:
            *p = {318.16 - 3.949 * t, 75.03 - 1.143 * t, 355.2 + 4.5379572 * d};
            return true;
        default: // Phoebe
            *p = {356.90, 77.80, 178.58 + 931.639 * d};
            return true;
        }
    }
    // Satellites of Uranus.
    if (body >= 23 && body <= 27) {
        double u11 = 102.23 - 2024.22 * t, u12 = 316.41 + 2863.96 * t, u13 = 304.01 - 51.94 * t,
               u14 = 308.71 - 93.17 * t, u15 = 340.82 - 75.32 * t, u16 = 259.14 - 504.81 * t;
        switch (body) {
        case 23: // Ariel
            *p = {257.43 + 0.29 * sd(u13), -15.10 + 0.28 * cd(u13),
                  156.22 - 142.8356681 * d + 0.05 * sd(u12) + 0.08 * sd(u13)};
            return true;
        case 24: // Umbriel
            *p = {257.43 + 0.21 * sd(u14), -15.10 + 0.20 * cd(u14),
                  108.05 - 86.8688923 * d - 0.09 * sd(u12) + 0.06 * sd(u14)};
            return true;
        case 25: // Titania
            *p = {257.43 + 0.29 * sd(u15), -15.10 + 0.28 * cd(u15),
                  77.74 - 41.3514316 * d + 0.08 * sd(u15)};
            return true;
        case 26: // Oberon
            *p = {257.43 + 0.16 * sd(u16), -15.10 + 0.16 * cd(u16),
                  6.77 - 26.7394932 * d + 0.04 * sd(u16)};
            return true;
        default: // Miranda
            *p = {257.43 + 4.41 * sd(u11) - 0.04 * sd(2 * u11),
                  -15.08 + 4.25 * cd(u11) - 0.02 * cd(2 * u11),
                  30.70 - 254.6906892 * d - 1.27 * sd(u12) + 0.15 * sd(2 * u12) + 1.15 * sd(u11) -
                      0.09 * sd(2 * u11)};
            return true;
        }
    }
    if (body == 28 || body == 29) { // Phobos, Deimos
        double m1 = 169.51 - 0.4357640 * d, m2 = 192.93 + 1128.4096700 * d + 8.864 * t * t,
               m3 = 53.47 - 0.0181510 * d;
        if (body == 28)
            *p = {317.68 - 0.108 * t + 1.79 * sd(m1), 52.90 - 0.061 * t - 1.08 * cd(m1),
                  35.06 + 1128.8445850 * d + 8.864 * t * t - 1.42 * sd(m1) - 0.78 * sd(m2)};
        else
            *p = {316.65 - 0.108 * t + 2.98 * sd(m3), 53.52 - 0.061 * t - 1.78 * cd(m3),
                  79.41 + 285.1618970 * d - 0.520 * t * t - 2.58 * sd(m3) + 0.19 * cd(m3)};
        return true;
    }
    if (body == 30) { // Triton
        double n7 = 177.85 + 52.316 * t;
        double ra = 299.36 - 32.35 * sd(n7) - 6.28 * sd(2 * n7) - 2.08 * sd(3 * n7) -
                    0.74 * sd(4 * n7) - 0.28 * sd(5 * n7) - 0.11 * sd(6 * n7) - 0.07 * sd(7 * n7) -
                    0.02 * sd(8 * n7) - 0.01 * sd(9 * n7);
        double dec = 41.17 + 22.55 * cd(n7) + 2.10 * cd(2 * n7) + 0.55 * cd(3 * n7) +
                     0.16 * cd(4 * n7) + 0.05 * cd(5 * n7) + 0.02 * cd(6 * n7) + 0.01 * cd(7 * n7);
        double w = 296.53 - 61.2572637 * d + 22.25 * sd(n7) + 6.73 * sd(2 * n7) +
                   2.05 * sd(3 * n7) + 0.74 * sd(4 * n7) + 0.28 * sd(5 * n7) + 0.11 * sd(6 * n7) +
                   0.05 * sd(7 * n7) + 0.02 * sd(8 * n7) + 0.01 * sd(9 * n7);
        *p = {ra, dec, w};
        return true;
    }
    if (body == 66) { // Proteus
        double n = 357.85 + 52.316 * t;
        *p = {299.27 + 0.70 * sd(n), 42.91 - 0.51 * cd(n), 93.38 + 320.7654228 * d - 0.48 * sd(n)};
        return true;
    }
    if (body == 31) { // Charon
        *p = {132.993, -6.163, 122.695 + 56.3625225 * d};
        return true;
    }
    if (body == 108 || body == 109) { // Hydra, Nix: see the file comment
        *p = {132.993, -6.163, 360.0 / (body == 108 ? 38.20177 : 24.85463) * d};
        return true;
    }
    return false;
}

} // namespace

int body_orientation_matrix(int body, int system, double jd, double m[3][3]) {
    if (body == 3) {
        earth_matrix(jd, m);
        return 0;
    }
    double d = jd - ERFA_DJ00 + delta_t(jd) / 86400.0; // days of TDB (taken as TT)
    PoleAndMeridian p;
    if (!pole_and_meridian(body, system, d, d / ERFA_DJC, &p)) {
        double r[3][3];
        eraIr(r);
        eraCr(r, m);
        return -1;
    }
    matrix_from_pole(p, m);
    return 0;
}
