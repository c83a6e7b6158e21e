// Small-body orbits: element lines of every eccentricity parsed and placed on the sky for a
// geocentric chart, against PyEphem's astrometric places (libastro, an independent Kepler
// solver and Earth) within 2"; the line format's equinox, mean-anomaly, type-letter and
// centre rules; validity windows; osculating-element tables; the magnitude laws.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "engine/core/engine_state.h"
#include "solar/orbit_elements.h"
#include "engine/testing/installed_chart_fixture.h"
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

struct Orbit {
    const char* name;
    double q, e, i, w, node, tp; // AU, degrees, JD (TT)
};

// A "comets.dat" line of an orbit with the time of perihelion at column 43 (no mean anomaly).
std::string element_line(const Orbit& o, const char* equinox = "2000.0", double h = 5.0, double k = 4.0,
                         const char* tail = "") {
    long year;
    int month;
    double day;
    jd_to_year_month_day(o.tp + 0.5 - 0.5, &year, &month, &day, o.tp < 2299160.5 ? 1 : 0);
    char line[256];
    std::snprintf(line, sizeof line, "%-42s %8.5f %2d %4ld", o.name, day, month, year);
    std::string s = line;
    s.resize(72, ' ');
    std::snprintf(line, sizeof line, "%.12f %.12f %.10f %.10f %.10f %s %4.1f %4.1f%s", o.q, o.e, o.i, o.w, o.node,
                  equinox, h, k, tail);
    return s + line;
}

std::vector<std::pair<double, double>> ephem_places(const std::vector<std::pair<Orbit, double>>& items) {
    std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/orbit_reference.py'";
    char buf[256];
    for (const auto& [o, jd] : items) {
        std::snprintf(buf, sizeof buf, " %.15g:%.15g:%.12g:%.12g:%.12g:%.10f:%.8f", o.q, o.e, o.i, o.w, o.node, o.tp, jd);
        cmd += buf;
    }
    cmd += " 2>/dev/null";
    std::vector<std::pair<double, double>> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    double ra, dec;
    while (std::fscanf(p, "%lf %lf", &ra, &dec) == 2) out.push_back({ra, dec});
    pclose(p);
    return out;
}

double separation_arcsec(double ra1, double dec1, double ra2, double dec2) {
    const double a[2] = {-ra1 * kDegToRad, dec1 * kDegToRad}, b[2] = {-ra2 * kDegToRad, dec2 * kDegToRad};
    return angular_separation(a, b, nullptr) / kDegToRad * 3600.0;
}

class OrbitChart : public InstalledChartTest {
  protected:
    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        chart->observer_body = 3;
        chart->geocentric = 1;
    }
};

// Real orbits (JPL small-body elements) of every kind of conic, and a parabola.
const Orbit kOrbits[] = {
    {"1P/Halley", 0.585978111516909, 0.967142908462304, 162.262690579161, 111.3324851045177, 58.42008097656843,
     2446467.395317050925},
    {"Ceres", 2.549063861972717, 0.07863575691875528, 10.58679512153367, 73.53162522557164, 80.2664361119415,
     2458238.754},
    {"C/2020 F3 (NEOWISE)", 0.294651243326241, 0.9991780264791565, 128.9375018624312, 37.27866088872548,
     61.01042698860387, 2459034.178897087248},
    {"C/2015 A2 (PANSTARRS)", 5.2667846418942, 1.013746660304869, 108.8991049717724, 212.3704073720948,
     258.4742742165169, 2457264.989227538409},
    {"C/2016 U1 (NEOWISE)", 0.3191696505147323, 1.000252972408931, 46.4348325774933, 162.7482703416102,
     61.4285207447346, 2457767.516712133325},
    {"C/2019 Q4 (Borisov)", 2.006581893840375, 3.356215101434632, 44.05257068647377, 209.12367864, 308.1487262895379,
     2458826.045070213072},
    {"C/2021 L3 (Borisov)", 8.457432166843255, 0.9997256272694433, 78.5800085687609, 91.5879863490423,
     344.968550301139, 2459624.090938822781},
    {"Parabolic test orbit", 0.8, 1.0, 40.0, 100.0, 200.0, 2459000.5},
};

TEST_F(OrbitChart, PlacesOfEveryConicAgreeWithPyEphem) {
    std::vector<std::pair<Orbit, double>> items;
    for (const Orbit& o : kOrbits)
        for (double dt : {-400.0, -30.0, -0.3, 2.0, 45.0, 900.0}) {
            // The line holds the time of perihelion to 1e-5 day: the reference takes that time.
            OrbitElements e;
            parse_comet_line(element_line(o).c_str(), &e, 0.0);
            Orbit rounded = o;
            rounded.tp = e.perihelion_time;
            items.push_back({rounded, o.tp + dt});
        }
    const auto ref = ephem_places(items);
    if (ref.size() != items.size()) ORACLE_MISSING() << "python3-ephem is missing";
    for (size_t k = 0; k < items.size(); ++k) {
        const auto& [o, jd] = items[k];
        OrbitElements e;
        const std::string line = element_line(o);
        ASSERT_EQ(parse_comet_line(line.c_str(), &e, jd), 0) << line;
        BodyState s{};
        small_body_apparent_place(chart, &e, jd, &s);
        double ra = std::fmod(-s.ra / kDegToRad + 720.0, 360.0);
        EXPECT_LT(separation_arcsec(ra, s.dec / kDegToRad, ref[k].first, ref[k].second), 2.0)
            << o.name << " at JD " << jd - o.tp << " days from perihelion";
    }
}

// Both solvers meet where the near-parabolic band begins: a position just inside the band
// equals the Newton solution just outside it to far below the test tolerance.
TEST(OrbitPosition, SolversAgreeAtTheNearParabolicBoundaries) {
    for (double ecc : {0.98, 1.02}) {
        for (double dt : {-3000.0, -40.0, 10.0, 700.0}) {
            OrbitElements a{}, b{};
            a.perihelion_distance = b.perihelion_distance = 0.7;
            a.inclination = b.inclination = 0.4;
            a.eccentricity = ecc - 1e-9;
            b.eccentricity = ecc + 1e-9;
            ASSERT_EQ(complete_orbit_elements(&a, kGaussGm), 0);
            ASSERT_EQ(complete_orbit_elements(&b, kGaussGm), 0);
            double pa[4], pb[4];
            orbit_position(&a, dt, pa);
            orbit_position(&b, dt, pb);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(pa[c], pb[c], 1e-6 * pa[3]) << ecc << " " << dt;
        }
    }
}

// A long ellipse of the near-parabolic band far from perihelion (e = 0.9999999, a = 999 AU; an
// MPCORB line of the fuzzer gave NaN there): the distance from the Sun agrees with Kepler's
// equation solved by bisection, r = a (1 - e cos E).
TEST(OrbitPosition, ALongEllipseFarFromPerihelionHasItsKeplerDistance) {
    OrbitElements o{};
    o.perihelion_distance = 9.99e-5;
    o.eccentricity = 0.9999999;
    o.inclination = 0.5;
    ASSERT_EQ(complete_orbit_elements(&o, kGaussGm), 0);
    const double a = o.perihelion_distance / (1.0 - o.eccentricity);
    const double n = std::sqrt(kGaussGm / (a * a * a)); // radians a day
    for (double dt : {-808445.0, 3.0e6, -5.5e6, 200.0}) {
        const double m = std::remainder(dt * n, 2.0 * kPi);
        double lo = -kPi, hi = kPi;
        for (int k = 0; k < 200; ++k) {
            const double mid = 0.5 * (lo + hi);
            (mid - o.eccentricity * std::sin(mid) < m ? lo : hi) = mid;
        }
        const double big_e = 0.5 * (lo + hi);
        const double r = a * (1.0 - o.eccentricity * std::cos(big_e));
        double p[4];
        ASSERT_EQ(orbit_position(&o, dt, p), 0);
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << dt;
        EXPECT_NEAR(p[3], r, 1e-6 * r) << dt;
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), r, 1e-6 * r) << dt;
    }
}

TEST(ElementLines, EquinoxMeanAnomalyTypeLetterAndCentre) {
    const Orbit o{"Test object", 1.5, 0.2, 10.0, 30.0, 50.0, 2451545.0};
    OrbitElements e;
    // Equinox: only a year within 0.1 of 1950 is rotated from B1950.
    for (auto [equinox, rotated] : {std::pair{"1950.0", true}, {"1949.9", false}, {"2000.0", false}}) {
        ASSERT_EQ(parse_comet_line(element_line(o, equinox).c_str(), &e, 0.0), 0);
        EXPECT_EQ(std::fabs(e.ascending_node - 50.0 * kDegToRad) > 1e-4, rotated) << equinox;
    }
    // Mean anomaly at columns 60-71: 359 degrees is -1 degree, the perihelion just after the
    // epoch; a field without '.' gives no mean anomaly.
    std::string line = element_line(o);
    line.replace(60, 8, "359.0   ");
    ASSERT_EQ(parse_comet_line(line.c_str(), &e, 0.0), 0);
    EXPECT_EQ(e.epoch, 2451545.0);
    EXPECT_NEAR(e.perihelion_time - e.epoch, e.days_per_radian * kDegToRad, 1e-9);
    line.replace(60, 8, "0       ");
    ASSERT_EQ(parse_comet_line(line.c_str(), &e, 0.0), 0);
    EXPECT_EQ(e.perihelion_time, e.epoch);
    // Type letter at column 152, read only on longer lines.
    line = element_line(o);
    line.resize(152, ' ');
    ASSERT_EQ(parse_comet_line(line.c_str(), &e, 0.0), 0);
    EXPECT_EQ(e.kind, 0);
    for (auto [letter, kind] : {std::pair{'A', 1}, {'P', 2}, {'X', 0}}) {
        std::string typed = line + letter;
        ASSERT_EQ(parse_comet_line(typed.c_str(), &e, 0.0), 0);
        EXPECT_EQ(e.kind, kind);
    }
    // Centre: set after the record is cleared; a centre without a mass factor is refused.
    ASSERT_EQ(parse_comet_line((element_line(o) + "  Center: 5").c_str(), &e, 0.0), 0);
    EXPECT_EQ(e.centre, 5);
    EXPECT_NEAR(e.days_per_radian, std::sqrt(std::pow(1.5 / 0.8, 3) / (kGaussGm * centre_mass_factor(5))), 1e-6);
    EXPECT_EQ(parse_comet_line((element_line(o) + "  Center: 15").c_str(), &e, 0.0), -1);
    EXPECT_EQ(parse_comet_line((element_line(o) + "  Center: -1").c_str(), &e, 0.0), -1);
}

// Hale-Bopp's JPL set (osculating 2008 September 15, perihelion 1997 March 30.94) in each form
// a line takes: the kit's near-parabolic line, whose date is the time of perihelion and whose
// epoch stands in its "Epoch: " field; the same line without the field (an older kit's, or one
// merged from a download), whose epoch is the perihelion; the mean-anomaly form at the epoch.
// The epoch is what says how far a chart's date lies from the set: on 1997 April 1 the first
// and last are 11.5 years from it, the second not at all.
TEST(ElementLines, TheEpochOfEveryFormOfLine) {
    const std::string perihelion_line =
        "C/1995 O1 (Hale-Bopp)                      30.93785  3 1997              0.917414   0.99496070  89.21709   "
        "130.66202   282.94875    2000.0   -2.0  4.0";
    const std::string window = "     Range: 1000 1 1.0* 2015 9 4.50000";
    std::string mean_anomaly_line = perihelion_line;
    mean_anomaly_line.replace(43, 16, "15.00000  9 2008");
    mean_anomaly_line.replace(60, 11, "  1.6796418");
    const double perihelion = 2450538.43785, epoch = 2454724.5, april_1 = 2450539.5;
    const struct {
        const char* form;
        std::string line;
        double epoch;
    } cases[] = {
        {"epoch field", perihelion_line + window + " Epoch: 2008 9 15.00000", epoch},
        {"epoch field without a window", perihelion_line + std::string(12, ' ') + "Epoch: 2008 9 15.00000", epoch},
        {"no epoch field", perihelion_line + window, perihelion},
        {"a field that is no date", perihelion_line + window + " Epoch: 2008 13 15.0", perihelion},
        {"mean anomaly", mean_anomaly_line + window, epoch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        OrbitElements e;
        ASSERT_EQ(parse_comet_line(c.line.c_str(), &e, 0.0), 0) << c.line;
        EXPECT_NEAR(e.epoch, c.epoch, 1e-6);
        EXPECT_NEAR(e.perihelion_time, perihelion, 0.01);
        EXPECT_NEAR(e.eccentricity, 0.9949607, 1e-7);
        EXPECT_NEAR(elements_age_years(e, april_1), c.epoch == epoch ? (april_1 - epoch) / 365.25 : 0.0, 1e-9);
    }
}

// A line whose values no orbit has is refused, not drawn: a comet with e = 1e9, a perihelion
// in year 999999999 or month 13, an inclination past 180 degrees, q of zero, H that is no
// number (its magnitude went to an int as NaN).
TEST(ElementLines, ValuesNoOrbitHasAreRefused) {
    const Orbit good{"Test object", 1.5, 0.2, 10.0, 30.0, 50.0, 2451545.0};
    OrbitElements e;
    ASSERT_EQ(parse_comet_line(element_line(good).c_str(), &e, 0.0), 0);
    auto dated = [&](const char* date) {
        std::string line = element_line(good);
        line.replace(43, std::strlen(date), date);
        return line;
    };
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"e = 1e9", element_line({"Test object", 1.5, 1e9, 10.0, 30.0, 50.0, 2451545.0})},
        {"e = -0.5", element_line({"Test object", 1.5, -0.5, 10.0, 30.0, 50.0, 2451545.0})},
        {"q = 0", element_line({"Test object", 0.0, 0.2, 10.0, 30.0, 50.0, 2451545.0})},
        {"i = 999.9999", element_line({"Test object", 1.5, 0.2, 999.9999, 30.0, 50.0, 2451545.0})},
        {"H = nan", element_line(good, "2000.0", std::nan(""))},
        {"month 13", dated(" 1.50000 13 2000")},
        {"year 999999999", dated(" 1.50000  1 999999999")},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_comet_line(c.line.c_str(), &e, 0.0), -1) << c.what << ": " << c.line;
}

TEST(ElementLines, ValidityWindows) {
    std::string base(150, ' ');
    const double jan1_2010 = 2455197.5;
    struct Case {
        const char* window;
        double jd;
        int inside;
    } cases[] = {
        {"", 0.0, 1},
        {"Range: 2000 1 1.0* 2010 1 1.0", 2000000.0, 1},
        {"Range: 2000 1 1.0* 2010 1 1.0", jan1_2010, 1},
        {"Range: 2000 1 1.0* 2010 1 1.0", jan1_2010 + 0.001, 0},
        {"Range: 2000 1 1.0 2010 1 1.0", 2451544.5, 0},
        {"Range: 2000 1 1.0 2010 1 1.0", 2451544.6, 1},
        {"Range: 2000 1 1.0 2010 1 1.0*", 9e9, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(in_validity_range((base + c.window).c_str(), c.jd), c.inside) << c.window << " " << c.jd;
}

class HorizonsTable : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
    }
    void write(const char* name, const std::string& text) {
        fs::create_directories(folder);
        std::ofstream(folder / name) << text;
    }
};

// One record as Horizons writes it: 26 columns per value ("name= " and 21 characters).
std::string table_record(double jd, double e, double q) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%.9f = A.D. 2020-Jul-15 00:00:00.0000 TDB\n"
                  " EC= %-21.15E QR= %-21.15E IN= %-21.15E\n"
                  " OM= %-21.15E W = %-21.15E Tp= %-21.15E\n"
                  " N = %-21.15E MA= %-21.15E TA= %-21.15E\n"
                  " A = %-21.15E AD= %-21.15E PR= %-21.15E\n",
                  jd, e, q, 10.0, 20.0, 30.0, 2459000.5, 0.1, 1.0, 2.0, 3.0, 4.0, 5.0);
    return buf;
}

TEST_F(HorizonsTable, PicksTheRecordForTheDateAndRefusesBadTables) {
    const std::string header = "Center body name: Sun (10)\nStep-size       : 1440 minutes\n$$SOE\n";
    write("probe.txt", header + table_record(2459000.5, 0.1, 1.1) + table_record(2459001.5, 0.2, 1.2) +
                           table_record(2459002.5, 0.3, 1.3) + "$$EOE\n");
    write("nocentre.txt", "Step-size       : 1440 minutes\n$$SOE\n" + table_record(2459000.5, 0.1, 1.1) + "$$EOE\n");
    write("empty.txt", header + "$$EOE\n");
    std::string line(42, ' ');
    line.replace(0, 5, "Probe");
    auto probe_line = [&](const char* name) {
        std::string l = line + "@" + name;
        l.resize(140, ' ');
        return l + "10.0 4.0";
    };
    OrbitElements e;
    ASSERT_EQ(parse_comet_line(probe_line("probe.txt").c_str(), &e, 2459001.4), 0);
    EXPECT_DOUBLE_EQ(e.eccentricity, 0.2);
    EXPECT_DOUBLE_EQ(e.epoch, 2459001.5);
    EXPECT_DOUBLE_EQ(e.abs_mag, 10.0);
    ASSERT_EQ(parse_comet_line(probe_line("probe.txt").c_str(), &e, 2459100.0), 0);
    EXPECT_DOUBLE_EQ(e.eccentricity, 0.3); // past the end: the last record
    for (const char* bad : {"nocentre.txt", "empty.txt", "missing.txt", "../probe.txt", "sub/probe.txt"})
        EXPECT_EQ(parse_comet_line(probe_line(bad).c_str(), &e, 2459001.4), -1) << bad;
}

TEST(Magnitudes, CometAndAsteroidLaws) {
    OrbitElements e{};
    BodyState s{};
    s.radius = 2.0;
    s.distance = 1.5;
    e.abs_mag = 6.0;
    e.slope = 4.0;
    EXPECT_NEAR(minor_body_magnitude(&e, &s), 6.0 + 5 * std::log10(1.5) + 10 * std::log10(2.0), 1e-12);
    e.kind = 1;
    for (auto [h, g, r, d] : {std::tuple{99.0, 0.15, 2.0, 1.5}, {0.0, 0.0, 2.0, 1.5}, {6.0, 0.15, 0.0, 1.5}, {6.0, 0.15, 2.0, 0.0}}) {
        e.abs_mag = h;
        e.slope = g;
        s.radius = r;
        s.distance = d;
        EXPECT_EQ(minor_body_magnitude(&e, &s), 99.0);
    }
}

// The H, G law at real phase angles, against PyEphem's magnitudes of an asteroid (H 3.2,
// G 0.32) on three dates, from its Sun and Earth distances and the Sun's distance from the
// Earth (PyEphem gives hundredths).
TEST(Magnitudes, AsteroidLawAtAPhaseAngleAgreesWithPyEphem) {
    std::vector<BodyState> table(kBodyCount);
    void* kept = engine_state.body_table;
    engine_state.body_table = table.data();
    OrbitElements e{};
    e.kind = 1;
    e.abs_mag = 3.2;
    e.slope = 0.32;
    const struct { double r, delta, sun, magnitude; } cases[] = {
        {2.165627956390381, 2.232985019683838, 1.0012887716293335, 7.58},
        {2.269831418991089, 1.3261137008666992, 1.0092568397521973, 6.16},
        {2.4039621353149414, 2.932434558868408, 0.9836198687553406, 8.19},
    };
    for (const auto& c : cases) {
        BodyState s{};
        s.radius = c.r;
        s.distance = c.delta;
        table[0].distance = c.sun;
        EXPECT_NEAR(minor_body_magnitude(&e, &s), c.magnitude, 0.006) << c.r;
    }
    engine_state.body_table = kept;
}

// B1950 elements turned to J2000, against ERFA's FK4 to FK5 change (fk45z) of the orbit's pole
// and perihelion direction through the ecliptics of the two equinoxes: Encke's and Halley's
// (retrograde) orbits. The fixed rotation leaves out the E-terms and the frames' small
// motions, 2" at most.
TEST(OrbitElements, B1950ElementsTurnedToJ2000AgreeWithErfa) {
    const struct { double i, w, node, i2000, w2000, node2000; } cases[] = {
        {11.93911, 186.24444, 334.04096, 11.945150, 186.232870, 334.750793},
        {162.2384, 111.8466, 58.1540, 162.241258, 111.865828, 58.870958},
    };
    const double deg = kDegToRad;
    for (const auto& c : cases) {
        OrbitElements e{};
        e.inclination = c.i * deg;
        e.arg_perihelion = c.w * deg;
        e.ascending_node = c.node * deg;
        b1950_to_j2000_elements(&e);
        auto turn = [&](double radians) { return std::fmod(radians / deg + 360.0, 360.0); };
        EXPECT_NEAR(e.inclination / deg, c.i2000, 0.0006) << c.i;
        EXPECT_NEAR(turn(e.arg_perihelion), c.w2000, 0.0006) << c.i;
        EXPECT_NEAR(turn(e.ascending_node), c.node2000, 0.0006) << c.i;
    }
}

} // namespace
