// The GSC text on a fixture region: each plate entry of the star with its plate from the plate
// table (the survey link closed whatever the record's columns hold, the record's text shown as
// text), the PPM star the cross index puts nearest, and a picked GSC star through the
// dispatcher.
#include "info/gsc_remarks.h"

#include "engine/core/markup_data.h"
#include "engine/chart/object_kind.h"
#include "info/object_remarks.h"
#include "info/tests/star_catalogue_fixture.h"

namespace {

namespace fx = star_fixtures;

class GscRemarks : public StarCatalogueRemarks {
  protected:
    void SetUp() override {
        StarCatalogueRemarks::SetUp();
        SkyCorner corners[2];
        gsc_region_bounds(corners, 1);
        const int32_t ra = corners[0].ra + 1000, dec = corners[0].dec + 1000;
        fx::write_gsc_region(home, 1, 2,
                             {
                                 fx::gsc_entry(ra, dec, 1234, 25, 3, 0, 0, false),     // star 1
                                 fx::gsc_entry(ra + 1, dec, -50, 5, 12, 3, 1, true),   // brighter than 0
                                 fx::gsc_entry(ra + 2, dec, 1240, 30, 4, 0, 2, true),  // the plate without a record
                                 fx::gsc_entry(ra + 3, dec, 1250, 30, 4, 0, 3, true),  // a plate the table lacks
                                 fx::gsc_entry(ra + 500, dec, 1500, 30, 4, 0, 0, false), // star 2
                             },
                             {"05BB", "0A1C", "+056", "ZZZZ"});
        fx::write_plate_table(home, {
                                        {"0A1C", "103aE", "1954-03-22 21x40", " 45", "QUICKVXX"},
                                        {"05BB", "IIIa^J", "1983-12-04 05x17", " 60", "SERC-J  "},
                                    });
    }
};

} // namespace

TEST_F(GscRemarks, EachPlateEntryWithItsPlate) {
    const std::string text = text_of([&] { print_gsc_remarks(chart.get(), 1, 1); });
    const std::string caret(1, kMarkupLiteralCaret);
    EXPECT_TRUE(in_order_once(
        text, {"^GSC^ 1 1\n", "  0.3\"    12.34\xF1" "0.25  class 0 \n",
               ("1983-12-04 05:17 ^UT^     60 min   IIIa" + caret + "J       ^SERC-J^ \n\n").c_str(),
               "  1.2\"    -0.50\xF1" "0.05  class 3 \n",
               // no blank among the survey's last columns: the link is still closed
               "1954-03-22 21:40 ^UT^     45 min   103aE        ^QUICKVXX^\n\n",
               "Plate +056: the catalogue keeps no plate record for it.\n",
               "The plate is not in the plate table.\n"}));
    EXPECT_EQ(text.find("15.00"), std::string::npos) << "star 2's entry in\n" << text;
    // A star the region does not hold gives nothing; a region out of range neither.
    EXPECT_EQ(text_of([&] { print_gsc_remarks(chart.get(), 1, 3); }), "");
    EXPECT_EQ(text_of([&] { print_gsc_remarks(chart.get(), 9538, 1); }), "");
}

TEST_F(GscRemarks, TheNearestPpmStarOfTheCrossIndexUnlessItIsInTheUnfollowedRange) {
    fx::Ppm a, b, c;
    a.number = 12, b.number = 13, c.number = 370000;
    fx::write_ppm_file(home, {a, b, c});
    const auto index = home / "ppm" / "gsc2ppm.idx";
    // Nearest is a PPM star of the range that is not followed, and no other takes its place.
    fx::write_gsc_cross_index(index, 1, {{1, 200, 12}, {1, 90, 370000}, {1, 120, 13}, {2, 10, 12}});
    std::string text = text_of([&] { print_gsc_remarks(chart.get(), 1, 1); });
    EXPECT_EQ(text.find("^PPM^"), std::string::npos) << text;
    EXPECT_TRUE(chart->remarks_done & kDonePpm); // nor is it printed later in the same text
    // The nearest below the chart's threshold.
    fx::write_gsc_cross_index(index, 1, {{1, 120, 13}, {1, 90, 12}, {1, 150, 370000}, {2, 10, 370000}});
    text = text_of([&] { print_gsc_remarks(chart.get(), 1, 1); });
    EXPECT_TRUE(in_order_once(text, {"^GSC^ 1 1\n", "^PPM^ 12\n"}));
    EXPECT_EQ(text.find("^PPM^ 13"), std::string::npos) << text;
}

TEST_F(GscRemarks, APickedGscStarGetsItsText) {
    chart->found = FoundObject{};
    chart->found.kind = kKindGscStar;
    chart->found.number = 1;
    chart->found.extra[0] = 1;
    forget_last_remarks();
    ASSERT_EQ(write_object_remarks(chart.get()), 1);
    EXPECT_NE(read("remarks.txt").find("^GSC^ 1 1\n"), std::string::npos) << read("remarks.txt");
}
