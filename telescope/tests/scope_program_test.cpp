// The outside telescope program's files: the slew file with its time fits, the answer file,
// the start of the program, and the dome file, against ERFA where angles are concerned.
#include <gtest/gtest.h>
#include <erfa.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/chart/chart_state.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "telescope/scope_pad.h"
#include "telescope/scope_program.h"
#include "telescope/tests/scope_fixture.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

class ScopeProgram : public ScopeTest {
  protected:
    void SetUp() override {
        ScopeTest::SetUp();
        chart->site_latitude = 48 * kDegToRad;
        chart->site_longitude = -11 * kDegToRad; // 11 E
    }
    // The line of the slew file that starts with the letter, split into numbers.
    std::vector<double> line_of(const std::string& text, char letter) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] != letter) continue;
            std::istringstream words(line.substr(1));
            std::vector<double> v;
            double x;
            while (words >> x) v.push_back(x);
            return v;
        }
        return {};
    }
};

TEST(CubicFit, ThroughFourSamples) {
    const double s[4] = {1.0, 3.5, 11.0, 29.5}; // 1 + 2t - t^2/2 + t^3
    double c[4];
    fit_cubic(s, c);
    EXPECT_NEAR(c[0], 1.0, 1e-12);
    EXPECT_NEAR(c[1], 2.0, 1e-12);
    EXPECT_NEAR(c[2], -0.5, 1e-12);
    EXPECT_NEAR(c[3], 1.0, 1e-12);
}

// The parallactic angle and the horizon place against ERFA's eraHd2pa and eraHd2ae.
TEST_F(ScopeProgram, ParallacticAngleMatchesErfa) {
    const double jd = 2460000.5;
    for (double ra_deg : {10.0, 100.0, 200.0, 300.0}) {
        for (double dec_deg : {-20.0, 30.0, 70.0}) {
            const double p[2] = {-ra_deg * kDegToRad, dec_deg * kDegToRad};
            double h[2], q = 0;
            altaz_with_parallactic(h, p, chart->site_longitude, chart->site_latitude, &q, jd);
            const double ha = sidereal_angle(jd) - chart->site_longitude + p[0];
            double az = 0, el = 0;
            eraHd2ae(ha, p[1], chart->site_latitude, &az, &el);
            EXPECT_NEAR(h[1], el, 1e-6) << ra_deg << " " << dec_deg;
            EXPECT_NEAR(q, eraHd2pa(ha, p[1], chart->site_latitude), 1e-6) << ra_deg << " " << dec_deg;
        }
    }
}

TEST_F(ScopeProgram, SlewFileHoldsTheFitsAndUnwrapsTheAzimuth) {
    // A target crossing the meridian north of the zenith: its azimuth passes 0/360.
    const double jd = clock_jd();
    const double lst = sidereal_angle(jd) - chart->site_longitude;
    const double target[2] = {-lst - 0.2 * kDegToRad, 80 * kDegToRad};
    ASSERT_EQ(write_slew_file(chart, target, 1), 0);
    const std::string text = read_file("slew.dat");
    EXPECT_EQ(text.find("\nx "), std::string::npos); // no alignment: no encoder fits
    EXPECT_NE(text.find("k 1 # keep_going flag\n"), std::string::npos);
    EXPECT_NE(text.find("s 1 # serial port\n"), std::string::npos);
    const std::vector<double> p = line_of(text, 'p');
    ASSERT_EQ(p.size(), 4u);
    // Per second the azimuth moves by a few hundredths of a degree, never by a turn.
    EXPECT_LT(std::fabs(p[1]), 0.1);
    EXPECT_LT(std::fabs(p[2]), 1e-3);
    const std::vector<double> r = line_of(text, 'R');
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0], std::fmod(lst / kDegToRad + 0.2 + 720, 360.0), 1e-4);

    ASSERT_EQ(write_slew_keepalive(chart, 0), 0);
    const std::string alive = read_file("slew.dat");
    EXPECT_EQ(alive.find("R "), std::string::npos);
    EXPECT_NE(alive.find("k 0 # keep_going flag\n"), std::string::npos);
}

TEST_F(ScopeProgram, AnswerLines) {
    double p[2];
    ASSERT_EQ(parse_scope_answer(chart, "J150.0 20.0\n", p), 0);
    EXPECT_NEAR(p[0], -150 * kDegToRad, 1e-12);
    EXPECT_NEAR(p[1], 20 * kDegToRad, 1e-12);
    ASSERT_EQ(parse_scope_answer(chart, "E150.0 20.0\n", p), 0);
    double ref[2];
    const double year = 2000.0 + (clock_jd() - 2451545.0) / 365.25;
    const double of_date[2] = {-150 * kDegToRad, 20 * kDegToRad};
    precess_position(ref, of_date, year, 2000.0);
    EXPECT_NEAR(p[0], ref[0], 1e-9);
    EXPECT_GT(std::fabs(p[0] + 150 * kDegToRad), 1e-4); // it moved
    for (const char* bad : {"", "J150.0\n", "Jabc def\n", "J10 95\n", "100 200\n"})
        EXPECT_EQ(parse_scope_answer(chart, bad, p), -1) << bad;
    // Encoder values need two stars with different readings.
    write_file("align.dat", "2 48 -11 3600 3600 1\n100 200 20 -10\n100 300 30 -20\n");
    EXPECT_EQ(parse_scope_answer(chart, "150 250\n", p), -1);
    write_file("align.dat", "2 48 -11 3600 3600 1\n100 200 20 -10\n200 300 30 -20\n");
    EXPECT_EQ(parse_scope_answer(chart, "150 250\n", p), 0);
}

TEST_F(ScopeProgram, StartsTheProgramAndReadsItsAnswer) {
    // A stand-in program on PATH that answers with a J2000 position, as the real one would.
    write_file("bin/scope", "#!/bin/sh\necho \"$@\" > args.txt\nprintf 'J150.5 -20.25\\n' > slew_out.dat\n");
    std::filesystem::permissions(folder / "bin/scope", std::filesystem::perms::owner_all);
    const std::string path = (folder / "bin").string() + ":" + std::getenv("PATH");
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    write_file("slew_out.dat", "J1.0 1.0\n"); // a stale answer of an earlier request
    double p[2];
    EXPECT_EQ(run_scope_program(chart, nullptr, 0, p), 0);
    EXPECT_NEAR(p[0], -150.5 * kDegToRad, 1e-12);
    EXPECT_NEAR(p[1], -20.25 * kDegToRad, 1e-12);
    const double target[2] = {-1.0, 0.5};
    EXPECT_EQ(run_scope_program(chart, target, 1, nullptr), 0);
    for (int i = 0; i < 100 && read_file("args.txt").find("-s") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_file("args.txt"), "-porla -s -k\n");
    // A program that never answers: no stale position, a failure.
    write_file("bin/scope", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(run_scope_program(chart, nullptr, 0, p), -1);
    setenv("PATH", old_path.c_str(), 1);
}

// The pad hands the outside program its target in the telescope's epoch; an epoch that makes
// that no position hands over nothing.
TEST_F(ScopeProgram, PadSlewWritesNoTargetThatIsNoPosition) {
    set_param_int(chart, kParamScopeType, 3);
    struct Case {
        const char* epoch;
        int status;
        bool written;
    } cases[] = {{"inf", -1, false}, {"1e300", -1, false}, {"2025", 0, true}};
    for (const Case& c : cases) {
        std::filesystem::remove(folder / "slew.dat");
        set_config("SCOPE_EPOCH", c.epoch);
        ScopePad pad(slot);
        EXPECT_EQ(pad.slew_to_centre(), c.status) << c.epoch;
        EXPECT_EQ(exists("slew.dat"), c.written) << c.epoch;
    }
}

TEST_F(ScopeProgram, DomeFileMatchesErfa) {
    // A hair beyond the round values, which the file cuts rather than rounds.
    const double position[2] = {-(5 * 15 + 30.25 / 4) * kDegToRad - 1e-10,
                                -(20 + 30 / 60.0 + 15.5 / 3600) * kDegToRad - 1e-10};
    ASSERT_EQ(write_telescope_position_file(chart, position), 0);
    const std::string text = read_file("Telescope Position.txt");
    EXPECT_EQ(text.substr(0, 38), "RA=05h 30m 15.00s  DEC=-20\xb0" "30'15.50\"  ");
    // Azimuth and altitude against ERFA at the same clock (to a few arc seconds: the file was
    // written a moment earlier).
    int az_d, az_m, alt_d, alt_m;
    double az_s, alt_s;
    const size_t az_at = text.find("AZ="), alt_at = text.find("ALT=");
    ASSERT_NE(az_at, std::string::npos);
    ASSERT_EQ(std::sscanf(text.c_str() + az_at, "AZ=%3d\xb0%2d'%lf", &az_d, &az_m, &az_s), 3);
    ASSERT_EQ(std::sscanf(text.c_str() + alt_at + 5, "%2d\xb0%2d'%lf", &alt_d, &alt_m, &alt_s), 3);
    const double jd = clock_jd();
    double of_date[2];
    precess_position(of_date, position, 2000.0, 2000.0 + (jd - 2451545.0) / 365.25);
    const double ha = sidereal_angle(jd) - chart->site_longitude + of_date[0];
    double az = 0, el = 0;
    eraHd2ae(ha, of_date[1], chart->site_latitude, &az, &el);
    const double file_az = (az_d + az_m / 60.0 + az_s / 3600) * kDegToRad;
    double file_alt = (alt_d + alt_m / 60.0 + alt_s / 3600) * kDegToRad;
    if (text[alt_at + 4] == '-') file_alt = -file_alt;
    EXPECT_LT(std::fabs(std::remainder(file_az - az, 2 * kPi)), 30.0 / 3600 * kDegToRad);
    EXPECT_NEAR(file_alt, el, 30.0 / 3600 * kDegToRad);
    EXPECT_EQ(text.back(), '\n');
}

} // namespace
