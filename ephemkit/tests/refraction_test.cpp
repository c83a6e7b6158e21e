// Refraction: ERFA's model (eraRefco constants applied as eraAtioq applies them) above 15
// degrees, and a sensible half degree at the horizon.
#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kArcmin = kDegToRad / 60.0;

// ERFA's observed altitude for a geometric one, through eraAtioq with a hand-made context
// (no polar motion, no diurnal aberration, local Earth rotation angle 0).
double erfa_observed_altitude(double alt, double phpa, double tc, double rh, double wl) {
    eraASTROM a{};
    a.along = 0.0;
    a.phi = 0.7;
    a.sphi = std::sin(a.phi);
    a.cphi = std::cos(a.phi);
    a.diurab = 0.0;
    a.eral = 0.0;
    eraRefco(phpa, tc, rh, wl, &a.refa, &a.refb);
    double ha, dec;
    eraAe2hd(1.0, alt, a.phi, &ha, &dec); // any azimuth
    double aob, zob, hob, dob, rob;
    eraAtioq(-ha, dec, &a, &aob, &zob, &hob, &dob, &rob);
    return kHalfPi - zob;
}

TEST(Refraction, MatchesErfaAboveFifteenDegrees) {
    struct {
        double alt_deg, phpa, tk, rh, wl;
    } cases[] = {{15.0, 1013.25, 283.15, 0.5, 0.574},
                 {30.0, 800.0, 263.15, 0.1, 0.574},
                 {60.0, 1000.0, 300.0, 0.9, 0.5},
                 {89.0, 1013.25, 288.15, 0.0, 0.574}};
    for (auto& c : cases) {
        double alt = c.alt_deg * kDegToRad;
        double r = refraction_correction(0.1, 0.7, alt, c.wl, 0.0, c.rh, c.tk, c.phpa);
        double ref = erfa_observed_altitude(alt, c.phpa, c.tk - 273.15, c.rh, c.wl) - alt;
        EXPECT_NEAR(r, ref, 1e-9) << c.alt_deg;
    }
    // Humidity in percent reads as a fraction.
    EXPECT_EQ(refraction_correction(0, 0, 0.6, 0.574, 0, 50.0, 283.0, 1000.0),
              refraction_correction(0, 0, 0.6, 0.574, 0, 0.5, 283.0, 1000.0));
}

TEST(Refraction, HorizonAndFallbacks) {
    // About 34' at the horizon for standard air, 0.5' at 60 degrees is far smaller.
    double h0 = refraction_correction(0, 0, 0.0, 0.574, 0.0, 0.0, 283.15, 1010.0);
    EXPECT_NEAR(h0 / kArcmin, 29.0, 6.0);
    double h5 = refraction_correction(0, 0, 5 * kDegToRad, 0.574, 0.0, 0.0, 283.15, 1010.0);
    EXPECT_NEAR(h5 / kArcmin, 9.9, 0.5);
    // Continuous across the joins at 10 and 15 degrees, and decreasing with altitude.
    double prev = 1.0;
    for (double a = -1.9; a < 89.0; a += 0.05) {
        double r = refraction_correction(0, 0, a * kDegToRad, 0.574, 0.0, 0.3, 283.15, 1010.0);
        EXPECT_LE(r, prev + 1e-12) << a;
        EXPECT_GT(r, 0.0);
        prev = r;
    }
    // Missing pressure: estimated from the height; thinner air refracts less.
    double sea = refraction_correction(0, 0, 0.3, 0.574, 0.0, 0.0, 283.0, 0.0);
    double high = refraction_correction(0, 0, 0.3, 0.574, 3000.0, 0.0, 283.0, 0.0);
    EXPECT_GT(sea, high);
    EXPECT_EQ(refraction_correction(0, 0, NAN, 0.574, 0, 0, 283, 1000), 0.0);
}

// Saemundsson's formula as published (Sky & Telescope 72, 70, 1986): R in arc minutes for a
// geometric altitude h in degrees, at 1010 hPa and 10 C.
double saemundsson(double h_deg) {
    return 1.02 / std::tan((h_deg + 10.3 / (h_deg + 5.11)) * kDegToRad) * kArcmin;
}

// ERFA's A tan z + B tan^3 z at the same air.
double erfa_refraction(double alt) {
    return erfa_observed_altitude(alt, 1010.0, 10.0, 0.0, 0.574) - alt;
}

TEST(Refraction, BlendBetweenTenAndFifteenDegreesMovesFromSaemundssonToErfa) {
    // Inside the blend each value lies between the two models, nearer Saemundsson's low down
    // and nearer ERFA's high up (half way, either may be nearer).
    enum Nearer { kLow, kEither, kHigh };
    struct {
        double alt_deg;
        Nearer nearer;
    } rows[] = {{11.0, kLow}, {12.5, kEither}, {14.0, kHigh}};
    for (auto& row : rows) {
        double alt = row.alt_deg * kDegToRad;
        double r = refraction_correction(0, 0, alt, 0.574, 0.0, 0.0, 283.15, 1010.0);
        double low = saemundsson(row.alt_deg), high = erfa_refraction(alt);
        EXPECT_GE(r, std::min(low, high) - 1e-12) << row.alt_deg;
        EXPECT_LE(r, std::max(low, high) + 1e-12) << row.alt_deg;
        if (row.nearer != kEither) {
            EXPECT_EQ(std::fabs(r - low) < std::fabs(r - high), row.nearer == kLow) << row.alt_deg;
        }
    }
    // No step at either join: between samples 0.05 degree apart the refraction changes by
    // no more than its own slope allows (about 1.6" there).
    double prev = refraction_correction(0, 0, 9.5 * kDegToRad, 0.574, 0.0, 0.0, 283.15, 1010.0);
    for (double a = 9.55; a <= 15.5; a += 0.05) {
        double r = refraction_correction(0, 0, a * kDegToRad, 0.574, 0.0, 0.0, 283.15, 1010.0);
        EXPECT_LT((prev - r) / kArcmin * 60.0, 2.5) << a;
        prev = r;
    }
}

} // namespace
