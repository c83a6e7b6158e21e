// The shared producers of the information texts: a position moved by its proper motion (ERFA
// for reference), the planet-feature text from its feature file and notes, and the camera
// line of a CCD frame through its template.
#include "info/kind_remarks.h"
#include "info/remarks_positions.h"

#include "engine/chart/chart_state.h"
#include "engine/chart/object_kind.h"
#include "info/tests/info_fixture.h"

#include <erfa.h>

#include <cmath>
#include <cstring>
#include <memory>
#include "ephemkit/constants.h"

namespace {

using Producers = InfoFolder;

} // namespace

TEST_F(Producers, ProperMotionMovesAPositionAsErfaDoes) {
    auto chart = std::make_unique<ChartState>();
    // Barnard's star: RA 269.452 deg, dec +4.693 deg; mu_alpha* -0.798 "/yr, mu_delta 10.328 "/yr.
    const double ra = 269.452 * kDegToRad, dec = 4.693 * kDegToRad;
    const double pm[2] = {-0.798, 10.328};
    for (double years : {-100.0, 10.0, 200.0}) {
        const double position[2] = {-ra, dec};
        const double zero[4] = {0, 0, 0, 0};
        double moved[2];
        collect();
        print_position_detail(chart.get(), moved, position, pm, zero, zero, 2000.0, 2000.0 + years, 0.0,
                              4.8e-6);
        double ra2 = 0, dec2 = 0, pmr2 = 0, pmd2 = 0, px2 = 0, rv2 = 0;
        // ERFA's space motion with no radial velocity: a straight line across the sky, as ours.
        ASSERT_EQ(eraStarpm(ra, dec, pm[0] * kArcsecToRad / std::cos(dec), pm[1] * kArcsecToRad, 0.547, 0.0, 2451545.0, 0.0,
                            2451545.0 + years * 365.25, 0.0, &ra2, &dec2, &pmr2, &pmd2, &px2, &rv2),
                  0);
        EXPECT_NEAR(std::remainder(-moved[0] - ra2, 2 * kPi) * std::cos(dec2), 0.0, 0.01 * kArcsecToRad) << years;
        EXPECT_NEAR(moved[1] - dec2, 0.0, 0.01 * kArcsecToRad) << years;
    }
    // The record form: 0.001 s of time and 0.01", motions in tenths of those per year.
    const ProperMotionRecord record{3600000, 3600000, 10, -20}; // 1h, +10 deg; 0.001 s/yr, -0.02 "/yr
    double at[2];
    apply_proper_motion(at, record, 2451545.0 + 36525.0);
    EXPECT_NEAR(-at[0] / kDegToRad, 15.0 + 0.1 * 15.0 / 3600.0, 1e-9);
    EXPECT_NEAR(at[1] / kDegToRad, 10.0 - 2.0 / 3600.0, 1e-9);
}

TEST_F(Producers, APlanetFeatureHasItsDescriptionWrappedAndItsNotes) {
    std::string line = "0001  Olympus Mons";
    line.resize(101, ' ');
    const std::string description =
        "The largest volcano of Mars, a shield some six hundred kilometres wide and twenty-two "
        "kilometres high; ^x//u startup.mar^ noted";
    std::string other = "0002  Olympus";
    other.resize(101, ' ');
    write("vsop/planet04.fea", other + "a shorter key that must not match\n" + line + description + "\n");
    write("text/planet04.not", "~Olympus Mons\nSee the ^Tharsis^ page\n");
    auto found = std::make_unique<FoundObject>();
    found->kind = kKindFeature;
    found->number = 4;
    std::snprintf(found->text, sizeof found->text, "Olympus Mons");
    collect();
    print_planet_feature_remarks(*found);
    EXPECT_EQ(collected(),
              "Olympus Mons\n"
              "The largest volcano of Mars, a shield some six hundred \n"
              "kilometres wide and twenty-two kilometres high; \x1ex//u \n"
              "startup.mar\x1e noted\n"
              "See the ^Tharsis^ page\n");
}

TEST_F(Producers, ACcdFrameShowsTheChosenCamerasLineThroughItsTemplate) {
    auto camera = [](const std::string& name, int number) {
        std::string line = name;
        line.resize(72, ' ');
        return line + std::to_string(number) + "\n";
    };
    write("text/ccds.nam", "heading line\n" + camera("Camera one", 1) + camera("Camera ^two^", 2));
    write("ecanned.dat", "~ccds\n~r 1 30   Camera: %s\\n\nend\n");
    auto chart = std::make_unique<ChartState>();
    chart->found.kind = kKindMarking;
    chart->found.number = 11;
    chart->ccd_camera = 2;
    collect();
    print_marking_remarks(chart.get());
    EXPECT_EQ(collected(), "Camera: Camera \x1etwo\x1e\n");
}
