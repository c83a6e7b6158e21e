// The telescope set-up and the encoder alignment.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/chart/chart_state.h"
#include "telescope/alignment.h"
#include "telescope/bridge_binding.h"
#include "telescope/pointing_model.h"
#include "telescope/scope_setup.h"
#include "telescope/tests/scope_fixture.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

// Exercises the telescope set-up form and the encoder alignment through the settings and files
// they leave behind. The set-up tests apply a form to the slot, look at the stored parameters,
// then build a fresh form from them. The alignment tests write align.dat or align.out into the
// test folder and ask encoders_to_sky for a position, so each result depends on the file written
// last and on the chart's encoder resolutions. Sky longitudes are right ascensions with the sign
// turned, hence the negative values.
class ScopeSetup : public ScopeTest {};

TEST_F(ScopeSetup, FormRoundTripsTypesAndPorts) {
    struct Case {
        int port_radio, other, type_radio;
        // The stored type is the radio number less one (8 gives 7, 0 gives -1), but Astro-Physics
        // shares type 0 with the plain LX200 and is told apart by IS_AP alone. The stored port is
        // the radio number plus one, so 2 gives 3.
        int stored_type, stored_port;
        const char* is_ap;
        int shown_port_radio, shown_type_radio;
    } cases[] = {
        {2, 0, kSetupAstroPhysics, 0, 3, "Y", 2, kSetupAstroPhysics}, // COM3, Astro-Physics
        {2, 0, 1, 0, 3, "", 2, 1},                                    // plain LX200 clears IS_AP
        {kSetupOtherPort, 12, 8, 7, 12, "", kSetupOtherPort, 8},      // "Other" port 12, type 7
        {4, 0, 0, -1, 0, "", 0, 0},                                   // None: no port
    };
    // The rows run in order on one slot with nothing reset between them: the second finds the "Y"
    // the first left in IS_AP, which is how the clearing is tested.
    for (const Case& c : cases) {
        ScopeSetupForm form;
        form.port_radio = c.port_radio;
        form.other_port = c.other;
        form.type_radio = c.type_radio;
        ASSERT_EQ(apply_scope_setup(slot, form), 0) << c.type_radio;
        EXPECT_EQ(get_param_int(chart, kParamScopeType), c.stored_type);
        EXPECT_EQ(get_param_int(chart, kParamComPort), c.stored_port);
        EXPECT_STREQ(get_config("IS_AP"), c.is_ap);
        const ScopeSetupForm shown = scope_setup_form(slot);
        EXPECT_EQ(shown.port_radio, c.shown_port_radio) << c.type_radio;
        EXPECT_EQ(shown.type_radio, c.shown_type_radio) << c.type_radio;
        if (c.port_radio == kSetupOtherPort) {
            EXPECT_EQ(shown.other_port, 12);
        }
    }
}

TEST_F(ScopeSetup, AFailedBridgeChoiceChangesNothing) {
    set_bridge_library_path((folder / "no-such-library.so").string());
    set_param_int(chart, kParamScopeType, 0);
    set_param_int(chart, kParamComPort, 2);
    // Taken before the call, so that the comparison below does not depend on what the default
    // resolution is.
    const int resolution = get_param_int(chart, kParamEncoderStepsAxis1);
    ScopeSetupForm form;
    // Each field asks for something other than what is stored: radio 5 would store port 6 in place
    // of 2. A set-up that wrote the port or resolution before trying the library would be caught
    // here.
    form.port_radio = 5;
    form.type_radio = 6; // the bridge
    form.resolution[0] = 1000;
    EXPECT_EQ(apply_scope_setup(slot, form), -1);
    EXPECT_EQ(get_param_int(chart, kParamScopeType), 0);
    EXPECT_EQ(get_param_int(chart, kParamComPort), 2);
    EXPECT_EQ(get_param_int(chart, kParamEncoderStepsAxis1), resolution);
    set_bridge_library_path("");
}

class Alignment : public ScopeTest {
  protected:
    // A full turn of 3600 counts makes one count 0.1 degree, which the expected angles below rely
    // on.
    void SetUp() override {
        ScopeTest::SetUp();
        set_param_int(chart, kParamEncoderStepsAxis1, 3600);
        set_param_int(chart, kParamEncoderStepsAxis2, 3600);
    }
};

// Mount type 3 keeps the sky frame as it is, so the mapping is plain to check: one count is a
// tenth of a degree here.
TEST_F(Alignment, NearestStarMappingFoldsSpansAcrossTheSeam) {
    // A star line holds the two encoder counts, then latitude and longitude in degrees. In the
    // first case 100 counts span 10 degrees on both axes, so 150 is 5 degrees past the star at 100
    // and gives -15, and 250 is 5 degrees past 200 and gives 25. In the second, 60 is 10 counts
    // past the star at 50, so -20 becomes -21.
    struct Case {
        const char* file;
        int e1, e2;
        double lon_deg, lat_deg;
    } cases[] = {
        // Counts rise with the sky angles.
        {"2 0 0 3600 3600 3\n100 200 20 -10\n200 300 30 -20\n", 150, 250, -15, 25},
        // The first encoder's span crosses the seam (3550 -> 50 is +100 counts, not -3500).
        {"2 0 0 3600 3600 3\n3550 200 20 -10\n50 300 30 -20\n", 60, 300, -21, 30},
        // Counts fall while the sky angles rise: the scales turn negative.
        {"2 0 0 3600 3600 3\n200 300 20 -10\n100 200 30 -20\n", 190, 290, -11, 21},
    };
    for (const Case& c : cases) {
        write_file("align.dat", c.file);
        double p[2];
        ASSERT_EQ(encoders_to_sky(chart, c.e1, c.e2, p), 0) << c.file;
        EXPECT_NEAR(p[0] / kDegToRad, c.lon_deg, 1e-9) << c.file;
        EXPECT_NEAR(p[1] / kDegToRad, c.lat_deg, 1e-9) << c.file;
    }
}

TEST_F(Alignment, FilesThatCannotMapAreRefused) {
    double p[2];
    EXPECT_EQ(encoders_to_sky(chart, 1, 2, p), -1); // no align.dat
    write_file("align.dat", "1 0 0 3600 3600 3\n100 200 20 -10\n");
    EXPECT_EQ(encoders_to_sky(chart, 1, 2, p), -1); // one star
    write_file("align.dat", "5 0 0 3600 3600 3\n100 200 20 -10\n");
    EXPECT_EQ(encoders_to_sky(chart, 1, 2, p), -1); // counts more stars than it holds
    write_file("align.dat", "-1 0 0 3600 3600 3\n");
    EXPECT_EQ(read_alignment_file().stars.size(), 0u);
    // A file that maps well, so that the zero resolution is the one reason left for the refusal.
    write_file("align.dat", "2 0 0 3600 3600 3\n100 200 20 -10\n200 300 30 -20\n");
    set_param_int(chart, kParamEncoderStepsAxis1, 0);
    EXPECT_EQ(encoders_to_sky(chart, 1, 2, p), -1); // resolution 0
    set_param_int(chart, kParamEncoderStepsAxis1, 3600);
    // A model file with the scale m0 of 0 cannot be used, nor a short one.
    std::string model = "1 0 0\nx\n0\n0\n1\n0\n";
    for (int i = 4; i < 17; ++i) model += "0\n";
    // The two-star align.dat is still in place and its resolution is restored, so a failure here
    // shows that an unusable align.out is not passed over in favour of the stars.
    write_file("align.out", model);
    EXPECT_EQ(encoders_to_sky(chart, 1, 2, p), -1);
    write_file("align.out", "1 0 0\nx\n1\n0\n1\n");
    EXPECT_EQ(encoders_to_sky(chart, 1, 2, p), -1);
}

TEST_F(Alignment, UnitModelMapsEncodersOneToOneAndInverts) {
    PointingModel unit;
    unit.m[0] = 1;
    unit.m[2] = 1;
    double lat = 0, lon = 0;
    model_encoders_to_sky(unit, 0.5, 0.25, &lat, &lon);
    EXPECT_NEAR(lon, 0.5, 1e-12);
    EXPECT_NEAR(lat, 0.25, 1e-12);
    // A model with every term in use goes back to the encoders it came from.
    PointingModel full;
    const double m[17] = {0.001, 0.1, 0.0012, -0.2, 0.002, -0.001, 0.003, 0.001, -0.002,
                          0.0015, 0.0005, -0.0007, 0.0004, 0.0003, -0.0002, 0.0001, 0.0002};
    for (int i = 0; i < 17; ++i) full.m[i] = m[i];
    for (double e1 : {-1000.0, 0.0, 500.0}) {
        for (double e2 : {-600.0, 100.0, 900.0}) {
            model_encoders_to_sky(full, e1, e2, &lat, &lon);
            double b1 = 0, b2 = 0;
            model_sky_to_encoders(full, lat, lon, &b1, &b2);
            // The way back need only land within 5 counts, for inputs of up to 1000 either way;
            // this is no check of an exact inverse.
            EXPECT_NEAR(b1, e1, 5.0) << e1 << " " << e2;
            EXPECT_NEAR(b2, e2, 5.0) << e1 << " " << e2;
        }
    }
}

TEST_F(Alignment, HeaderAndStarsAreWrittenWhole) {
    chart->site_latitude = 40 * kDegToRad;
    chart->site_longitude = 75 * kDegToRad;
    EXPECT_EQ(write_alignment_header(chart), -1); // no dialog: cancelled
    EXPECT_FALSE(exists("align.dat"));
    set_mount_type_prompt([] { return 3; });
    EXPECT_EQ(write_alignment_header(chart), 3);
    EXPECT_EQ(read_file("align.dat"), "0 40.000000 75.000000 3600 3600 3\n");
    set_mount_type_prompt([] { return 1; });
    // The prompt would now answer 1, but a header already written decides the type, so stars added
    // later stay in the frame they began with.
    EXPECT_EQ(write_alignment_header(chart), 3); // kept

    chart->found.ra = -30 * kDegToRad;
    chart->found.dec = 10 * kDegToRad;
    ASSERT_EQ(add_alignment_star(chart, 111, 222), 0);
    chart->found.ra = -40 * kDegToRad;
    chart->found.dec = 20 * kDegToRad;
    ASSERT_EQ(add_alignment_star(chart, 211, 322), 0);
    const AlignmentSet set = read_alignment_file();
    ASSERT_EQ(set.stars.size(), 2u);
    EXPECT_EQ(set.stars[1].first_encoder, 211);
    EXPECT_NEAR(set.stars[1].sky_longitude, -40 * kDegToRad, 1e-9);
    double p[2];
    // Both counts lie halfway between the two stars (161 between 111 and 211, 272 between 222 and
    // 322), so the place is halfway too: -35 and 15 degrees.
    ASSERT_EQ(encoders_to_sky(chart, 161, 272, p), 0);
    EXPECT_NEAR(p[0], -35 * kDegToRad, 1e-9);
    EXPECT_NEAR(p[1], 15 * kDegToRad, 1e-9);
    set_mount_type_prompt(nullptr);
}

} // namespace
