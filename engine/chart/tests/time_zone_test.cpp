// Zone codes and time scales against ERFA, the inverse conversions, the chart's west-positive
// longitude, the clock formula, and the equation of time.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <erfa.h>

#include <cmath>

#include "engine/chart/chart_state.h"
#include "engine/core/engine_tables.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "platform/clock.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kSecond = 1.0 / 86400.0; // days

// UT1 as a Julian date for a UTC calendar date, with the published UT1 - UTC (IERS
// Bulletin B) of that day in seconds.
struct Epoch {
    int year, month, day;
    double hours;
    double ut1_minus_utc;
};
const Epoch kEpochs[] = {
    {2000, 1, 1, 12.0, 0.3554}, {2010, 1, 1, 0.0, 0.1142},
    {2017, 1, 1, 6.0, 0.5924}, // just after the leap second of 2016 December 31
    {2020, 1, 1, 0.0, -0.1772}, {2024, 7, 1, 18.5, 0.0093},
};

double utc_jd(const Epoch& e) {
    double djm0, djm;
    eraCal2jd(e.year, e.month, e.day, &djm0, &djm);
    return djm0 + djm + e.hours / 24.0;
}
double ut1_jd(const Epoch& e) {
    return utc_jd(e) + e.ut1_minus_utc * kSecond;
}

// ERFA's UTC and TAI for a TT given as one Julian date.
double erfa_tai_from_tt(double tt) {
    double a, b;
    eraTttai(tt, 0.0, &a, &b);
    return a + b;
}
double erfa_utc_from_tt(double tt) {
    double a, b;
    eraTaiutc(erfa_tai_from_tt(tt), 0.0, &a, &b);
    return a + b;
}

// Sidereal time on the Julian-date scale as an angle 0..2 pi.
double sidereal_angle_of(double jd_scale_value) {
    double turns = jd_scale_value - 2451544.5;
    return kTwoPi * (turns - std::floor(turns));
}
double angle_difference(double a, double b) {
    return std::remainder(a - b, kTwoPi);
}

TEST(ZoneTimeScale, CodesAndOrdinaryZones) {
    struct Case {
        double code;
        int scale;
    } cases[] = {{0.1, 0},     {0.101, 1}, {0.102, 2}, {0.103, 3}, {0.104, 4},  {0.105, 5},
                 {0.106, 6},   {0.107, 7}, {0.108, 4}, {0.109, 4}, {0.1099, 4}, {0.0996, 0},
                 {0.0995, -1}, {0.11, -1}, {0.0, -1},  {5.5, -1},  {-8.0, -1},  {1.0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(zone_time_scale(c.code), c.scale) << c.code;
}

TEST(ConvertTimeToZone, UniversalTimeCodesLeaveTheTimeUnchanged) {
    for (double code : {0.104, 0.108, 0.109, 0.1099})
        EXPECT_EQ(convert_time_to_zone(2460000.25, code, 1.0), 2460000.25) << code;
}

TEST(ConvertTimeToZone, SiderealTimesAgreeWithErfa) {
    const double east = 0.2; // radians
    for (const Epoch& e : kEpochs) {
        double ut1 = ut1_jd(e);
        double gmst = eraGmst82(ut1, 0.0);
        double g = convert_time_to_zone(ut1, 0.1, east);
        double l = convert_time_to_zone(ut1, 0.101, east);
        // The same IAU 1982 expression: agreement within 1e-8 rad (the resolution of a
        // Julian date near 2.45e6 is 3e-9 rad).
        EXPECT_NEAR(angle_difference(sidereal_angle_of(g), gmst), 0.0, 1e-8) << e.year;
        EXPECT_NEAR(angle_difference(sidereal_angle_of(l), gmst + east), 0.0, 1e-8) << e.year;
        // On the Julian-date scale the whole turns count from J2000: 1.0027379 per day.
        EXPECT_NEAR(g - 2451544.5, (ut1 - 2451545.0) * (360.98564736629 / 360.0), 1.0);
    }
}

TEST(ConvertTimeToZone, AtomicScalesAndZonesAgreeWithErfa) {
    for (const Epoch& e : kEpochs) {
        const double ut1 = ut1_jd(e);
        const double tt = convert_time_to_zone(ut1, 0.102, 0.0);
        // TT - UT1 is Delta T; against the published UT1 - UTC and ERFA's leap seconds the
        // model must hold within 0.2 s in these years.
        double tt_erfa;
        {
            double tai1, tai2, tt1, tt2;
            eraUtctai(utc_jd(e), 0.0, &tai1, &tai2);
            eraTaitt(tai1, tai2, &tt1, &tt2);
            tt_erfa = tt1 + tt2;
        }
        EXPECT_NEAR((tt - tt_erfa) / kSecond, 0.0, 0.2) << e.year;
        // TAI and GPS follow from TT exactly.
        const double tai = convert_time_to_zone(ut1, 0.105, 0.0);
        EXPECT_NEAR((tai - erfa_tai_from_tt(tt)) / kSecond, 0.0, 1e-4) << e.year;
        const double gps = convert_time_to_zone(ut1, 0.107, 0.0);
        EXPECT_NEAR((tai - gps) / kSecond, 19.0, 1e-4) << e.year;
        // An ordinary zone is UTC plus its hours: UTC from the same TT through ERFA's
        // leap-second table, and close to the published UT1 - UTC.
        for (double code : {5.5, -8.0, 0.0, 12.75}) {
            const double zone = convert_time_to_zone(ut1, code, 0.0);
            EXPECT_NEAR((zone - code / 24.0 - erfa_utc_from_tt(tt)) / kSecond, 0.0, 1e-4)
                << e.year << " " << code;
            EXPECT_NEAR((zone - code / 24.0 - ut1) / kSecond, -e.ut1_minus_utc, 0.2)
                << e.year << " " << code;
        }
        if (e.year >= 2017) {
            EXPECT_NEAR((gps - erfa_utc_from_tt(tt)) / kSecond, 18.0, 1e-4) << e.year;
        }
    }
}

TEST(ConvertTimeToZone, LocalSolarTimesAddTheLongitude) {
    const double jd = 2459000.3, east = -1.25;
    EXPECT_DOUBLE_EQ(convert_time_to_zone(jd, 0.103, east), jd + east / kTwoPi);
    set_equation_of_time_block(nullptr);
    if (!vsop_table()) {
        // Without the series block there is no equation of time.
        EXPECT_DOUBLE_EQ(convert_time_to_zone(jd, 0.106, east), jd + east / kTwoPi);
    }
}

TEST(ConvertTimeFromZone, InvertsEveryCode) {
    const double east = 0.7;
    for (const Epoch& e : kEpochs) {
        const double ut1 = ut1_jd(e);
        for (double code :
             {0.1, 0.101, 0.102, 0.103, 0.104, 0.105, 0.106, 0.107, 0.109, 5.5, -5.0, 0.0, 13.0}) {
            double t = convert_time_to_zone(ut1, code, east);
            EXPECT_NEAR((convert_time_from_zone(t, code, east) - ut1) / kSecond, 0.0, 1e-3)
                << e.year << " code " << code;
        }
    }
}

TEST(TimeToZone, ChartLongitudeIsWestPositive) {
    ChartState chart{};
    chart.site_longitude = -0.5; // 0.5 rad east
    chart.zone_code = 0.103;
    const double jd = 2455000.5;
    EXPECT_DOUBLE_EQ(time_to_zone(&chart, jd), jd + 0.5 / kTwoPi);
    EXPECT_NEAR(time_from_zone(&chart, time_to_zone(&chart, jd)), jd, 1e-12);
    chart.zone_code = 0.101;
    EXPECT_NEAR(
        angle_difference(sidereal_angle_of(time_to_zone(&chart, jd)), eraGmst82(jd, 0.0) + 0.5),
        0.0, 1e-8);
    chart.zone_code = 2.0;
    EXPECT_NEAR(time_from_zone(&chart, time_to_zone(&chart, jd)), jd, 1e-9);
}

TEST(GmstTerms, QuadraticAndCubicTerms) {
    EXPECT_DOUBLE_EQ(gmst_t2_terms(0.0), 0.0);
    EXPECT_DOUBLE_EQ(gmst_t2_terms(1.0), 0.000387933 - 1.0 / 38710000.0);
    EXPECT_DOUBLE_EQ(gmst_t2_terms(-2.0), 4.0 * (0.000387933 + 2.0 / 38710000.0));
}

TEST(ClockJd, ReadingsAndOffset) {
    const double s = 1700000000.0;
    const double jd = 2440587.5 + s / 86400.0;
    EXPECT_DOUBLE_EQ(clock_jd_from_readings(s, s, 0, 0.0), jd);
    EXPECT_NEAR(clock_jd_from_readings(s, s, 500, 0.0), jd + 0.5 * kSecond, 1e-9);
    // A millisecond clock an hour or half an hour off the system time is moved back.
    EXPECT_NEAR(clock_jd_from_readings(s, s + 3600, 250, 0.0), jd + 0.25 * kSecond, 1e-9);
    EXPECT_NEAR(clock_jd_from_readings(s, s - 1800 + 3, 0, 0.0), jd + 3 * kSecond, 1e-9);
    EXPECT_NEAR(clock_jd_from_readings(s, s + 1000, 0, 0.0), jd - 800 * kSecond, 1e-9);
    EXPECT_NEAR(clock_jd_from_readings(s, s + 900, 0, 0.0), jd + 900 * kSecond, 1e-9);
    EXPECT_NEAR(clock_jd_from_readings(s, s, 0, 2.5), jd + 2.5 / 24.0, 1e-9);
}

class ClockJdTest : public WorkFolderTest {};

TEST_F(ClockJdTest, FollowsTheSystemClockAndToffset) {
    // Bracketed by the system clock read before and after, however long the reads take on a
    // busy host; half a second either side for the clocks' own resolutions.
    auto expect_between_readings = [](double offset_days) {
        const double before = julian_date_now();
        const double jd = clock_jd();
        const double after = julian_date_now();
        EXPECT_GE(jd, before + offset_days - 0.5 * kSecond);
        EXPECT_LE(jd, after + offset_days + 0.5 * kSecond);
    };
    expect_between_readings(0.0);
    write_file("porla.dat", "TOFFSET=-1.5\n");
    release_config_store();
    expect_between_readings(-1.5 / 24.0);
}

// Equation of time from ERFA: the hour angle of the apparent Sun at Greenwich (geometric
// direction plus the aberration of the Earth's barycentric velocity, true equator and
// equinox of date, GAST) against UT1, in days.
double erfa_equation_of_time(double ut1) {
    double tt = convert_time_to_zone(ut1, 0.102, 0.0);
    double pvh[2][3], pvb[2][3], rnpb[3][3], sun[3], ra, dec;
    eraEpv00(tt, 0.0, pvh, pvb);
    const double c = 173.1446326846693; // AU per day
    double r = eraPm(pvh[0]);
    for (int i = 0; i < 3; ++i)
        sun[i] = -pvh[0][i] / r + pvb[1][i] / c;
    eraPnm06a(tt, 0.0, rnpb);
    eraRxp(rnpb, sun, sun);
    eraC2s(sun, &ra, &dec);
    double hour_angle = eraGst06a(ut1, 0.0, tt, 0.0) - ra;
    double mean = kTwoPi * (ut1 - 0.5 - std::floor(ut1 - 0.5));
    return std::remainder(hour_angle + kPi - mean, kTwoPi) / kTwoPi;
}

// Years over which Delta T grows to minutes: the apparent Sun must be taken at TT.
const int kEquationYears[] = {1800, 1870, 1930, 2000, 2026, 2100, 2200};

TEST(EquationOfTime, AgreesWithErfaWithinAFifthOfASecond) {
    // The Earth's J2000 ecliptic longitude from ERFA in place of the series block.
    double ecliptic[3][3];
    eraEcm06(2451545.0, 0.0, ecliptic); // ICRS -> ecliptic of J2000 (bias, no precession)
    for (int year : kEquationYears) {
        for (int day = 0; day < 365; day += 13) {
            double ut1 = 2451544.5 + (year - 2000) * 365.25 + day;
            double tt = convert_time_to_zone(ut1, 0.102, 0.0);
            double pvh[2][3], pvb[2][3], v[3], lon, lat;
            eraEpv00(tt, 0.0, pvh, pvb);
            eraRxp(ecliptic, pvh[0], v);
            eraC2s(v, &lon, &lat);
            double t = (ut1 - 2451545.0) / 36525.0, t_tt = (tt - 2451545.0) / 36525.0;
            // What the formula leaves out (nutation in right ascension beyond the equation of
            // the equinoxes, the Sun's latitude) stays below 0.2 s of time.
            EXPECT_NEAR((equation_of_time(t, t_tt, lon) - erfa_equation_of_time(ut1)) / kSecond, 0.0, 0.2)
                << year << " day " << day;
        }
    }
}

class EquationOfTimeTest : public WorkFolderTest {};

TEST_F(EquationOfTimeTest, SeriesBlockAgreesWithErfaWithinAFifthOfASecond) {
    set_data_roots(PORLA_DATA_DIR "\\");
    if (load_vsop_table(1) != 0 || !vsop_table()) ORACLE_MISSING() << "no vsop\\vsop.bin in the data";
    for (int year : kEquationYears) {
        double ut1 = 2451544.5 + (year - 2000) * 365.25;
        for (int day = 0; day < 365; day += 30) {
            double jd = ut1 + day;
            EXPECT_NEAR((solar_time_correction(jd) - erfa_equation_of_time(jd)) / kSecond, 0.0, 0.2)
                << year << " day " << day;
        }
        // Local apparent solar time adds it to local mean solar time, and inverts.
        double t = convert_time_to_zone(ut1, 0.106, 1.0);
        EXPECT_NEAR(t, ut1 + 1.0 / kTwoPi + solar_time_correction(ut1), 1e-12);
        EXPECT_NEAR((convert_time_from_zone(t, 0.106, 1.0) - ut1) / kSecond, 0.0, 1e-3);
    }
    load_vsop_table(0);
}

} // namespace
