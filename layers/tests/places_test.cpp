// Place names of the Earth map and the look-ups of the observer's site: the gazetteer merged
// with its correction file, the places near a position, the queued labels' order, malformed
// lines, and the look-ups by name (exact, prefix, accents, unknown) on small fixtures and on
// the installed gazetteer.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "layers/location_lookup.h"
#include "layers/places.h"
#include "engine/chart/projection.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/zoom.h"
#include "ephemkit/constants.h"

namespace {

// A gazetteer line of a place at (latitude, east longitude) in degrees.
std::string place_line(double lat, double lon, int importance, bool capital, int code,
                       const std::string& name) {
    // The sign is dropped here and printed as its own character, so -0.5 degrees still reads "-00"
    // with 30 minutes. Rounding to whole minutes turns 48.85 into 2931, that is 48 and 51.
    const int la = static_cast<int>(std::lround(std::fabs(lat) * 60));
    const int lo = static_cast<int>(std::lround(std::fabs(lon) * 60));
    char out[200];
    // Fields sit at fixed columns: Paris becomes "+48s51 2+002*21    73Paris". The importance must
    // stay one digit and the code at most four, or what follows shifts.
    std::snprintf(out, sizeof out, "%c%02d%c%02d %d%c%03d*%02d  %4d%s", lat < 0 ? '-' : '+',
                  la / 60, capital ? 's' : 'n', la % 60, importance, lon < 0 ? '-' : '+', lo / 60,
                  lo % 60, code, name.c_str());
    return out;
}

// A country-list line: number, central point (east longitude, latitude), name at column 17.
std::string country_line(int number, double lon, double lat, const char* name) {
    char out[120];
    // The widths 3, 5 and 5 with their blanks add up to 17, where the name starts; a longitude of
    // -100.0 would push it one column to the right.
    std::snprintf(out, sizeof out, "%3d %5.1f %5.1f  %s\n", number, lon, lat, name);
    return out;
}

// A zips5 line: state at column 6, latitude and east longitude from column 12, name at 48.
std::string zip5_line(const char* zip, const char* state, double lat, double lon,
                      const char* name) {
    char out[160];
    // The ZIP code and a blank put the state at column 6; two letters and four blanks put the
    // latitude at 12. The text is then 31 characters long, and the resize pads it up to the name.
    std::snprintf(out, sizeof out, "%-5s %-2s    %9.2f %9.2f", zip, state, lat, lon);
    std::string s = out;
    s.resize(48, ' ');
    return s + name + "\n";
}

// Bounds are in 1e-5 degrees with the longitude counted west from 0 to 360: 2.3 east is 357.7, so
// a half width of 0.5 gives about 35720000 to 35820000. Nothing wraps, so a box across longitude 0
// would leave that range.
void box_around(double lon, double lat, double half, int lo[2], int hi[2]) {
    const double west = std::fmod(720.0 - lon, 360.0);
    lo[0] = static_cast<int>((west - half) * 1e5);
    hi[0] = static_cast<int>((west + half) * 1e5);
    lo[1] = static_cast<int>((lat - half) * 1e5);
    hi[1] = static_cast<int>((lat + half) * 1e5);
}

// Keeps the names in the order places_in_box reports them, which the order checks rely on. The
// status is dropped, so a failed search and an empty box both give an empty list.
std::vector<std::string> names_in_box(double lon, double lat, double half, int max_importance) {
    int lo[2], hi[2];
    box_around(lon, lat, half, lo, hi);
    std::vector<std::string> names;
    places_in_box(
        lo, hi, max_importance,
        [](void* c, const char*, const GazetteerPlace& p) {
            static_cast<std::vector<std::string>*>(c)->push_back(p.name);
            return 0;
        },
        &names);
    return names;
}

// Lines sorted by longitude key as the gazetteer is.
std::string gazetteer(std::vector<std::string> lines, const std::string& head = "# test\n") {
    // Ascending keys run from west to east: the Paris at -95033 comes before Versailles at 2008.
    // std::sort does not keep the order of equal keys, so fixtures whose order matters need
    // distinct longitudes.
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return gazetteer_longitude_key(a.c_str()) < gazetteer_longitude_key(b.c_str());
    });
    std::string out = head;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// The fixture's gazetteer has an entry for each rule under test: two places named Paris that
// differ in importance and code, a name starting with '#' and a code starting with '9' to be
// hidden, two Latin-1 names, and two malformed lines that the searches must pass over.
class PlacesTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        write_file("geo/geonames.dat",
                   gazetteer({place_line(48.85, 2.35, 2, true, 73, "Paris"),
                              place_line(48.80, 2.13, 6, false, 73, "Versailles"),
                              place_line(49.00, 2.50, 8, false, 73, "#Hidden"),
                              place_line(48.90, 2.40, 8, false, 9001, "Code nine"),
                              place_line(33.66, -95.55, 8, false, 226, "Paris"),
                              place_line(47.37, 8.55, 4, false, 213, "Z\xfcrich"),
                              place_line(46.20, 6.15, 5, false, 213, "Gen\xe8ve"),
                              "+4x30 5+010*00    73Broken line", "+45",
                              place_line(-34.0, 18.5, 3, false, 241, "Cape Town")}));
    }
};

} // namespace

TEST(GazetteerLine, ColumnsTakenApart) {
    GazetteerPlace p;
    ASSERT_EQ(parse_gazetteer_line("+48s51 2+002*21    73Paris", &p), 0);
    // A minute counts as 1666 units, 100000 / 60 cut to a whole number, so 48 degrees 51 minutes
    // is 4884966 and not 4885000.
    EXPECT_EQ(p.lat_units, 48 * 100000 + 51 * 1666);
    // East longitudes are turned into 0 to 360 west: 36000000 - 234986 = 35765014. The line with
    // '-' further down is already west and gives 9554978 directly.
    EXPECT_EQ(p.ra_units, 36000000 - (2 * 100000 + 21 * 1666)); // the west longitude
    EXPECT_EQ(p.importance, 2);
    EXPECT_EQ(p.capital, 1);
    EXPECT_EQ(p.code, 73);
    EXPECT_STREQ(p.name, "Paris");
    EXPECT_FALSE(p.hidden);
    ASSERT_EQ(parse_gazetteer_line("-33n40 x-095*33  9226Far away", &p), 0);
    EXPECT_EQ(p.lat_units, -(33 * 100000 + 40 * 1666));
    EXPECT_EQ(p.ra_units, 95 * 100000 + 33 * 1666);
    EXPECT_EQ(p.importance, 7); // not a digit
    EXPECT_TRUE(p.hidden);      // code starting with '9'
    // The sort key keeps the line's sign, east positive, and is degrees times 1000 plus minutes.
    EXPECT_EQ(gazetteer_longitude_key("+48s51 2+002*21    73Paris"), 2021);
    EXPECT_EQ(gazetteer_longitude_key("-33n40 8-095*33   226Paris"), -95033);
    // Short, junk and over-long lines.
    for (const char* bad : {"", "+48s51 2+002*21", "x48s51 2+002*21    73Paris",
                            "+4as51 2+002*21    73Paris", "+48s51 2+0b2*21    73Paris"})
        EXPECT_EQ(parse_gazetteer_line(bad, &p), -1) << bad;
    const std::string long_name(300, 'a');
    // An over-long name is cut to kPlaceNameMax characters and the line still counts as good,
    // unlike the malformed ones above.
    ASSERT_EQ(parse_gazetteer_line(("+48s51 2+002*21    73" + long_name).c_str(), &p), 0);
    EXPECT_EQ(std::string(p.name).size(), size_t(kPlaceNameMax));
}

TEST_F(PlacesTest, PlacesNearAPositionByImportance) {
    // The order is that of the longitude keys, 2008 before 2021, not of importance. "#Hidden" and
    // "Code nine" lie inside this box with importance 8, under the limit of 9, and are missing
    // only because they are hidden.
    EXPECT_EQ(names_in_box(2.3, 48.85, 0.5, 9), (std::vector<std::string>{"Versailles", "Paris"}));
    // The limit is inclusive: 2 admits Paris with importance 2 and stops Versailles with 6.
    EXPECT_EQ(names_in_box(2.3, 48.85, 0.5, 2), (std::vector<std::string>{"Paris"}));
    EXPECT_EQ(names_in_box(2.3, 48.85, 0.5, 0), (std::vector<std::string>{}));
    EXPECT_EQ(names_in_box(18.5, -34.0, 0.2, 9), (std::vector<std::string>{"Cape Town"}));
    EXPECT_EQ(names_in_box(-95.5, 33.7, 0.2, 9), (std::vector<std::string>{"Paris"}));
    EXPECT_TRUE(names_in_box(-30, 0, 5, 9).empty());
}

TEST_F(PlacesTest, CorrectionFileReplacesMergesAndIgnores) {
    // Same longitude key and code: the correction's line is used instead.
    write_file("geo/egeo_err.dat",
               "# Ignore code #213\n" + place_line(48.60, 2.30, 5, false, 73, "Added") + "\n" +
                   place_line(48.85, 2.35, 1, true, 73, "Paris (corrected)") + "\n");
    // "Added" has the key 2018, so the merge puts it between 2008 and 2021. The corrected Paris
    // shares key 2021 and code 73 with the gazetteer's line, which therefore does not appear as
    // well.
    EXPECT_EQ(names_in_box(2.3, 48.8, 0.5, 9),
              (std::vector<std::string>{"Versailles", "Added", "Paris (corrected)"}));
    // Code 213 is ignored in the gazetteer: no Swiss places.
    EXPECT_TRUE(names_in_box(7.5, 46.8, 1.5, 9).empty());
    // This header drops the whole gazetteer although its file is still there, leaving the
    // correction file's own lines.
    write_file("geo/egeo_err.dat",
               "# Ignore GEONAMES\n" + place_line(10, 10, 1, false, 5, "Only") + "\n");
    EXPECT_TRUE(names_in_box(2.3, 48.8, 0.5, 9).empty());
    EXPECT_EQ(names_in_box(10, 10, 0.5, 9), (std::vector<std::string>{"Only"}));
    // Another language letter has no correction file: the gazetteer alone.
    std::filesystem::remove(folder / "geo/geonames.dat");
    int lo[2], hi[2];
    box_around(10, 10, 0.5, lo, hi);
    // The correction file still has a place in this box, but without geo/geonames.dat the search
    // reports -1 instead of that place.
    EXPECT_EQ(places_in_box(
                  lo, hi, 9, [](void*, const char*, const GazetteerPlace&) { return 0; }, nullptr),
              -1);
}

TEST_F(PlacesTest, QueuedPlacesOrderAndLabels) {
    QueuedPlace a{}, b{}, c{};
    // The key is twice the importance, less one for a capital: 5 here against 6 for the others. A
    // capital thus leads its own importance but still follows an ordinary place of importance 2,
    // whose key is 4.
    a.key = 2 * 3 - 1; // a capital of importance 3
    b.key = 2 * 3;
    c.key = 2 * 3;
    std::snprintf(a.name, sizeof a.name, "Zeta");
    std::snprintf(b.name, sizeof b.name, "Alpha");
    std::snprintf(c.name, sizeof c.name, "Beta");
    // The key decides first, so "Zeta" comes before "Alpha"; names only order places with equal
    // keys.
    EXPECT_LT(compare_places(&a, &b), 0);
    EXPECT_LT(compare_places(&b, &c), 0);
    EXPECT_GT(compare_places(&c, &b), 0);
    EXPECT_EQ(compare_places(&b, &b), 0);
}

TEST_F(PlacesTest, EarthMapDrawsLabelsAndListsPlaces) {
    const int slot = api_create_chart();
    ASSERT_GE(slot, 0);
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 800, 600);
    RecordingDc dc;
    dc.w = 800;
    dc.h = 600;
    // The chart only borrows this local object, so the pointer is cleared again before the chart
    // is freed.
    chart->surface->dc = &dc;
    chart->earth_map = 1;
    set_zoom_level(chart, 9, 0);
    // The projection takes the longitude east in radians, while the box counts west in 1e-5
    // degrees. prepare_projection has to follow the changes of zoom and centre.
    chart->projection.centre_ra = 2.3 * kDegToRad;
    chart->projection.centre_dec = 48.85 * kDegToRad;
    prepare_projection(&chart->projection);
    chart->map_detail = 7;
    int lo[2], hi[2];
    box_around(2.3, 48.85, 1.0, lo, hi);
    // List pass: both formats.
    std::FILE* list = std::tmpfile();
    chart->list_file = list;
    // Each listing writes Versailles and then Paris, first as plain lines, then with kind 0 in the
    // form framed by '^'. The counter is not reset in between, so it reaches 2 + 2 = 4.
    chart->list_kind = 1;
    chart->pass_mode = Pass::kPick;
    chart->list_counter = 0;
    EXPECT_EQ(draw_place_names(chart, lo, hi), 0);
    chart->list_kind = 0;
    EXPECT_EQ(draw_place_names(chart, lo, hi), 0);
    EXPECT_EQ(chart->list_counter, 4);
    std::rewind(list);
    char line[200];
    std::vector<std::string> lines;
    while (std::fgets(line, sizeof line, list))
        lines.push_back(line);
    std::fclose(list);
    // The pick below uses the same pass mode as the listing; with the list file cleared it fills
    // chart->found instead.
    chart->list_file = nullptr;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "    2.350  48.850 Paris\n");
    // The position after "//gr" has the longitude west: 360 - 2.35 = 357.65.
    EXPECT_EQ(lines[3], "^   2.350  48.850 Paris//gr357.650,48.850^\n");
    // Pick pass on Paris.
    double pos[2] = {2.35 * kDegToRad, 48.85 * kDegToRad};
    int x = 0, y = 0;
    sky_to_pixel(chart, pos, &x, &y);
    chart->found = FoundObject{};
    chart->found.cursor_x = static_cast<int16_t>(x);
    // The cursor's y runs opposite to the y of sky_to_pixel, hence the subtraction from the
    // height.
    chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
    chart->pick_floor = 0.0;
    chart->pass_mode = Pass::kPick;
    start_pick_pass(chart);
    draw_place_names(chart, lo, hi);
    EXPECT_EQ(chart->found.kind, 10018);
    EXPECT_NE(std::string(chart->found.text).find("Paris"), std::string::npos);
    EXPECT_NEAR(chart->found.dec, 48.85 * kDegToRad, 1e-3);
    // Drawing pass: the labels drawn when the queue flushes are those of the places up to
    // the map detail: with 2 only Paris, with 7 Versailles too (never the hidden names).
    chart->pass_mode = Pass::kDraw;
    // Runs one whole drawing pass: forget old calls, empty the label queue, queue the places,
    // flush. Without the first two steps, labels of the pass before could be counted again.
    auto labels_at_detail = [&](int detail) {
        chart->map_detail = detail;
        dc.calls.clear();
        place_label(chart->surface, nullptr, 0, 0, 0, 0, 0); // an empty label queue
        EXPECT_EQ(draw_place_names(chart, lo, hi), 0);
        place_label(chart->surface, nullptr, 0, 0, -1, 0, 0); // draw the queued labels
        std::vector<std::string> names;
        // The word after the last blank of a text call is taken as the label, which suits one-word
        // names; "Cape Town" would give "Town".
        for (const std::string& call : dc.calls)
            if (call.rfind("text ", 0) == 0) names.push_back(call.substr(call.rfind(' ') + 1));
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(labels_at_detail(2), std::vector<std::string>{"Paris"});
    EXPECT_EQ(labels_at_detail(7), (std::vector<std::string>{"Paris", "Versailles"}));
    chart->surface->dc = nullptr;
    api_free_chart(slot);
    api_shutdown();
}

TEST_F(PlacesTest, LookUpsByName) {
    struct Case {
        const char* text;
        int result;
        double lat, lon; // west positive
        const char* name;
    };
    const Case cases[] = {
        {"Paris", 1, 48.85, -2.35, "Paris"},        // the more important of two
        {"paris", 1, 48.85, -2.35, "Paris"},        // case
        {"Pari", -1, 0, 0, ""},                     // a prefix is not the name
        {"Zurich", 1, 47.3667, -8.55, "Z\xfcrich"}, // accents
        {"Z\xdcRICH", 1, 47.3667, -8.55, "Z\xfcrich"},
        {"geneve", 1, 46.2, -6.15, "Gen\xe8ve"},
        {"Atlantis", -1, 0, 0, ""}, // unknown
        {"", -1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        double lat = 0, lon = 0;
        char name[kLocationNameMax + 1] = "";
        EXPECT_EQ(find_country_place(c.text, &lat, &lon, name), c.result) << c.text;
        if (c.result != 1) continue;
        // The gazetteer keeps whole minutes: 47.37 is stored as 47 degrees 22 minutes, or 47.3667.
        // The tolerance covers such rounding.
        EXPECT_NEAR(lat, c.lat, 0.01) << c.text;
        EXPECT_NEAR(lon, c.lon, 0.01) << c.text;
        EXPECT_STREQ(name, c.name) << c.text;
    }
    // With a country list: the country narrows the search, a country alone is its centre.
    write_file("text/country.nam", "3\n" + country_line(73, 2.0, 46.0, "France") +
                                       country_line(213, 8.0, 47.0, "Switzerland") +
                                       country_line(226, -98.0, 38.0, "United States"));
    struct CountryCase {
        const char* text;
        int result;
        double lat, lon;
        const char* name;
    };
    // With the list in place an unknown name gives 0, where it gave -1 without one, and names gain
    // their country. "Paris, United States" reaches the less important Paris through code 226;
    // "Cape Town, France" fails because that place has code 241, not 73.
    const CountryCase with_list[] = {
        {"Paris, United States", 1, 33.6667, 95.55, "Paris, United States"},
        {"Paris France", 1, 48.85, -2.35, "Paris, France"},
        {"Paris", 1, 48.85, -2.35, "Paris, France"},
        {"Switzerland", 1, 47.0, -8.0, "Switzerland"},
        {"Cape Town, France", 0, 0, 0, ""},
        {"Gen\xe8ve, Switzerland", 1, 46.2, -6.15, "Gen\xe8ve, Switzerland"},
        {"Atlantis", 0, 0, 0, ""},
    };
    for (const CountryCase& c : with_list) {
        double lat = 0, lon = 0;
        char name[kLocationNameMax + 1] = "";
        EXPECT_EQ(find_country_place(c.text, &lat, &lon, name), c.result) << c.text;
        if (c.result != 1) continue;
        EXPECT_NEAR(lat, c.lat, 0.01) << c.text;
        EXPECT_NEAR(lon, c.lon, 0.01) << c.text;
        EXPECT_STREQ(name, c.name) << c.text;
    }
}

TEST_F(PlacesTest, EqualImportanceKeepsTheFirstPlace) {
    write_file("geo/geonames.dat", gazetteer({place_line(10, 10, 5, false, 1, "Twin"),
                                              place_line(20, 20, 5, false, 1, "Twin"),
                                              place_line(30, 30, 6, false, 1, "Twin")}));
    double lat = 0, lon = 0;
    char name[kLocationNameMax + 1];
    // The twins at 10 and 20 degrees tie at importance 5, and the one at 10 comes first in the
    // sorted file. Only a more important place would replace it; the third, with 6, is less
    // important.
    ASSERT_EQ(find_country_place("Twin", &lat, &lon, name), 1);
    EXPECT_NEAR(lat, 10, 1e-9);
    EXPECT_NEAR(lon, -10, 1e-9);
}

TEST_F(PlacesTest, OtherLookUpsOnTheirFixtures) {
    double lat = 0, lon = 0, height = 0;
    int body = 0;
    char name[kLocationNameMax + 1] = "";
    // The user's own locations: five-line records.
    write_file("text/user_loc.txt", "N 40 30 0\nW 105 15 30\nxx 1650.5,3\nMy Place\nThe Backyard\n"
                                    "S 33 52\nE 151 12\nxx 58\nsydney\nSydney Harbour\n");
    // The fourth line of a record is the name searched, in any letter case, and the fifth is the
    // name returned. "1650.5,3" gives height and body. Success is 0 here, while the other look-ups
    // in this test return a positive number.
    EXPECT_EQ(find_user_location("my place", &lat, &lon, &height, &body, name), 0);
    EXPECT_NEAR(lat, 40.5, 1e-9);
    EXPECT_NEAR(lon, 105.25833333, 1e-6);
    EXPECT_NEAR(height, 1650.5, 1e-9);
    EXPECT_EQ(body, 3);
    EXPECT_STREQ(name, "The Backyard");
    EXPECT_EQ(find_user_location("Sydney", &lat, &lon, &height, &body, name), 0);
    EXPECT_NEAR(lat, -(33 + 52 / 60.0), 1e-9);
    EXPECT_NEAR(lon, -(151 + 12 / 60.0), 1e-9);
    EXPECT_EQ(find_user_location("Nowhere", &lat, &lon, &height, &body, name), -1);
    // ZIP codes: zips2 first, and zips5 is never read while zips2 is there.
    EXPECT_EQ(find_zip_location("1234", &lat, &lon, name), -1);
    // A code of four digits is refused with -1; a well-formed one gives -2 as long as the test has
    // written no ZIP file.
    EXPECT_EQ(find_zip_location("12345", &lat, &lon, name), -2);
    write_file("geo/zips5.txt",
               "# comment\n" + zip5_line("90210", "CA", 34.09, -118.41, "Beverly Hills"));
    EXPECT_EQ(find_zip_location("90210", &lat, &lon, name), 1);
    EXPECT_NEAR(lon, 118.41, 1e-9);
    EXPECT_STREQ(name, "Beverly Hills,  CA 90210"); // ", ", then a blank before the state
    // Fields are packed without blanks: ZIP code, state, city up to the comma, then the west
    // longitude before the latitude.
    write_file("geo/zips2.txt", "10001NYNEW YORK,73.99,40.75\n10002NYNEW YORK,73.98,40.71\n");
    // 90210 is only in zips5, so the result 0 proves that file is not consulted any more.
    EXPECT_EQ(find_zip_location("90210", &lat, &lon, name), 0);
    EXPECT_EQ(find_zip_location("10002", &lat, &lon, name), 1);
    EXPECT_NEAR(lat, 40.71, 1e-9);
    EXPECT_NEAR(lon, 73.98, 1e-9);
    EXPECT_STREQ(name, "New York, NY 10002");
    // States: every ZIP entry of the city averaged.
    const std::string states =
        std::string("NY") + "0       " + "40      " + std::string(58 - 18, ' ') + "New York\n";
    // The name starts at column 58: 2 + 8 + 8 characters and 40 blanks come before it.
    write_file("geo/states.nam", states);
    // The result is the number of entries averaged, here two: (40.75 + 40.71) / 2 = 40.73.
    EXPECT_EQ(find_state_location("new york NY", &lat, &lon, name), 2);
    EXPECT_NEAR(lat, 40.73, 1e-9);
    EXPECT_STREQ(name, "New york, New York");
    EXPECT_EQ(find_state_location("Albany NY", &lat, &lon, name), 0);
    // Observatory codes: 200 degrees east is 160 west; parallax constants give the latitude.
    EXPECT_EQ(find_observatory_code("0000", &lat, &lon, &height, name), -1);
    write_file("text/stations.txt", "000   0.0000 0.62411 +0.77873 Greenwich\n"
                                    "Z99 200.0000 0.00000 +0.00000 Nowhere High\n");
    // Codes have three characters: the four of "0000" gave -1, while an unknown code of the right
    // length, such as "ZZZ" below, gives 0.
    EXPECT_EQ(find_observatory_code("000", &lat, &lon, &height, name), 1);
    EXPECT_NEAR(lat, 51.4773, 0.01);
    EXPECT_NEAR(lon, 0.0, 1e-9);
    EXPECT_STREQ(name, "(000) Greenwich");
    EXPECT_EQ(find_observatory_code("Z99", &lat, &lon, &height, name), 1);
    EXPECT_NEAR(lon, 160.0, 1e-9);
    // With both parallax constants zero there is no direction to compute, and latitude and height
    // are expected to be exactly 0.
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(height, 0.0);
    EXPECT_EQ(find_observatory_code("ZZZ", &lat, &lon, &height, name), 0);
    // Cities of a region list.
    EXPECT_EQ(find_city_location("Lyon, Rhone", &lat, &lon, name), -2);
    write_file("cities/list.txt",
               std::string(34, ' ') + "fr.txt" + std::string(51 - 40, ' ') + "France\n");
    write_file("cities/fr.txt", "FR\n454500N0045000EB9  Lyon\n484900N0022000EA8  Paris: see Ile\n");
    write_file("text/adm1a.txt", "FRB9 Rhone-Alpes\n");
    // 454500N is 45 degrees 45 minutes, 45.75, and 0045000E is 4 degrees 50 minutes east, so
    // -4.8333. The file's "FR" and the line's "B9" join into the key "FRB9" of the region's name.
    EXPECT_EQ(find_city_location("lyon, France", &lat, &lon, name), 1);
    EXPECT_NEAR(lat, 45.75, 1e-9);
    EXPECT_NEAR(lon, -4.8333333, 1e-6);
    EXPECT_STREQ(name, "Lyon, Rhone-Alpes, France");
    EXPECT_EQ(find_city_location("Paris France", &lat, &lon, name), 1);
    // The name is cut at its colon, and as text/adm1a.txt has no "FRA8" the region is left out.
    EXPECT_STREQ(name, "Paris, France");
    EXPECT_EQ(find_city_location("Nice, France", &lat, &lon, name), -1);
    EXPECT_EQ(find_city_location("France", &lat, &lon, name), -1);
}

TEST(ParallaxConstants, LatitudeAndHeight) {
    double lat = 0, h = 0;
    parallax_to_latitude(0.62411, 0.77873, &lat, &h);
    EXPECT_NEAR(lat * kRadToDeg, 51.4773, 0.01);
    EXPECT_LT(std::fabs(h), 500.0);
    // At the pole the first constant is zero, where a plain quotient of the two would divide by
    // zero. The second is the Earth's polar radius in equatorial radii.
    parallax_to_latitude(0.0, 0.99664719, &lat, &h); // the north pole
    EXPECT_NEAR(lat, kPi / 2, 1e-9);
    // The last two digits are seconds and the two before them minutes: 45 + 45/60 + 30/3600.
    EXPECT_NEAR(dms_to_degrees(454530), 45.758333333, 1e-9);
    EXPECT_NEAR(dms_to_degrees(1002000), 100.333333333, 1e-9);
}

namespace {
// A fixture type of its own keeps the small gazetteer of PlacesTest out of these look-ups.
class InstalledGazetteer : public WorkFolderTest {};
} // namespace

TEST_F(InstalledGazetteer, PlacesComeUpByName) {
    if (!std::filesystem::exists(std::string(PORLA_DATA_DIR) + "/geo/geonames.dat"))
        ORACLE_MISSING() << "the data kit is not built (make data)";
    set_data_roots((std::string(PORLA_DATA_DIR) + "\\").c_str());
    struct Case {
        const char* text;
        double lat, lon;
    };
    // Typed in Latin-1: the list writes the letters whose codes the program keeps for its own
    // glyphs (u and a acute, n tilde, u umlaut) in the DOS character set.
    for (Case c : {Case{"Paris", 48.85, -2.35}, Case{"Cape Town", -33.93, -18.42},
                   Case{"Zurich", 47.37, -8.55}, Case{"Tokyo", 35.69, -139.69},
                   Case{"Z\xFCrich", 47.37, -8.55}, Case{"M\xE1laga", 36.72, 4.42},
                   Case{"Logro\xF1o", 42.47, 2.45}, Case{"D\xFCsseldorf", 51.22, -6.78}}) {
        double lat = 0, lon = 0;
        char name[kLocationNameMax + 1];
        EXPECT_EQ(find_country_place(c.text, &lat, &lon, name), 1) << c.text;
        EXPECT_NEAR(lat, c.lat, 0.1) << c.text;
        EXPECT_NEAR(lon, c.lon, 0.1) << c.text;
    }
    double lat, lon;
    char name[kLocationNameMax + 1];
    // Not found is 0 or -1, depending on whether a country list is there, so both are accepted.
    EXPECT_LE(find_country_place("Qwxzyville", &lat, &lon, name), 0);
    // The shipped country list narrows the search and names the country.
    ASSERT_EQ(find_country_place("Paris, United States", &lat, &lon, name), 1);
    EXPECT_NEAR(lon, 95.55, 0.1); // Paris, Texas, the largest one there
    EXPECT_STREQ(name, "Paris, United States");
    ASSERT_EQ(find_country_place("Paris", &lat, &lon, name), 1);
    EXPECT_STREQ(name, "Paris, France");
    ASSERT_EQ(find_country_place("Japan", &lat, &lon, name), 1);
    EXPECT_NEAR(lat, 35.7, 0.2); // Tokyo, the capital, is the country's point
    // Places near Cape Town.
    int lo[2], hi[2];
    box_around(18.42, -33.93, 0.3, lo, hi);
    std::vector<std::string> names;
    EXPECT_EQ(places_in_box(
                  lo, hi, 9,
                  [](void* c, const char*, const GazetteerPlace& p) {
                      static_cast<std::vector<std::string>*>(c)->push_back(p.name);
                      return 0;
                  },
                  &names),
              0);
    EXPECT_NE(std::find(names.begin(), names.end(), "Cape Town"), names.end());
}

TEST_F(PlacesTest, PlaceWithoutRoomForItsLabelGetsNoSymbol) {
    const int slot = api_create_chart();
    ASSERT_GE(slot, 0);
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 800, 600);
    RecordingDc dc;
    dc.w = 800;
    dc.h = 600;
    chart->surface->dc = &dc;
    chart->earth_map = 1;
    set_zoom_level(chart, 9, 0); // a large scale: marks keep their pixel size
    prepare_projection(&chart->projection);
    // Counts everything recorded while the given places are collected and drawn, as a measure of
    // how many symbols appeared. The label queue is emptied first, since labels left from the run
    // before would take up room.
    auto marks = [&](const std::vector<std::pair<int, int>>& pixels) {
        dc.lines.clear();
        dc.rows.clear();
        dc.calls.clear();
        place_label(chart->surface, nullptr, 0, 0, 0, 0, 0); // a new, empty label queue
        for (auto [x, y] : pixels)
            collect_place(place_line(10, 10, 3, false, 5, "Somewhere").c_str(), x, y, 0);
        draw_collected_places(chart);
        return dc.lines.size() + dc.rows.size() + dc.calls.size();
    };
    const size_t one = marks({{400, 300}});
    ASSERT_GT(one, 0u);
    // The mark is a small disc at the place, whatever the chart's scale.
    for (const RecordingDc::Line& l : dc.lines) {
        EXPECT_LT(std::abs(l.x0 - 400) + std::abs(l.y0 - 300), 30);
        EXPECT_LT(std::abs(l.x1 - 400) + std::abs(l.y1 - 300), 30);
    }
    for (const RecordingDc::Row& r : dc.rows) {
        EXPECT_LT(std::abs(r.x - 400) + std::abs(r.y - 300), 30);
        EXPECT_LT(r.count, 30);
    }
    // Places 400 pixels apart do not compete for label room, so the count is exactly double.
    EXPECT_EQ(marks({{200, 300}, {600, 300}}), 2 * one);
    // Thirty places on one pixel: their labels run out of free slots around it, and the
    // places whose label found no room get no symbol.
    const size_t crowded = marks(std::vector<std::pair<int, int>>(30, {400, 300}));
    EXPECT_LT(crowded, 30 * one);
    // A place is drawn whole or not at all, so the count stays a multiple of a single symbol's.
    EXPECT_EQ(crowded % one, 0u);
    chart->surface->dc = nullptr;
    api_free_chart(slot);
    api_shutdown();
}

TEST_F(PlacesTest, JunkGazetteerAndCorrectionFilesGiveNothing) {
    std::string junk;
    // As 7919 is no multiple of the prime 251, the bytes run through all values from 0 to 250,
    // with zero bytes and line ends among them, and are the same on each run.
    for (int i = 0; i < 50000; ++i)
        junk.push_back(static_cast<char>((i * 7919) % 251));
    write_file("geo/geonames.dat", junk);
    // The 400 digits make a code far beyond the range of an integer on an over-long header line.
    write_file("geo/egeo_err.dat", "# Ignore code #" + std::string(400, '9') + "\n" + junk);
    // The box spans the whole globe, so position excludes nothing.
    int lo[2] = {0, -9000000}, hi[2] = {36000000, 9000000};
    int count = 0;
    EXPECT_GE(places_in_box(
                  lo, hi, 9,
                  [](void* c, const char*, const GazetteerPlace&) {
                      ++*static_cast<int*>(c);
                      return 0;
                  },
                  &count),
              0);
    double lat = 0, lon = 0;
    char name[kLocationNameMax + 1];
    EXPECT_LE(find_country_place("Paris", &lat, &lon, name), 0);
    EXPECT_LE(find_country_place(std::string(5000, 'x').c_str(), &lat, &lon, name), 0);
}
