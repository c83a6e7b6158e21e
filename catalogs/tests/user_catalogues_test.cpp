// User catalogues: definition files parsed, records decoded by their columns and units, the
// catalogue list with its settings and their rewrite, and the layer drawing and picking the
// same objects from sorted and unsorted data files.
#include "catalogs/tdf_definitions.h"
#include "catalogs/tdf_layer.h"
#include "catalogs/tdf_records.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

namespace {

class TdfFiles : public WorkFolderTest {
  protected:
    // Parses the definitions of a file in turn: their results and records.
    std::vector<std::pair<int, TdfDefinition>> parse_all(const std::string& name) {
        std::vector<std::pair<int, TdfDefinition>> out;
        FILE* f = std::fopen((folder / name).c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (!f) return out;
        TdfDefinition def;
        int r;
        while ((r = parse_tdf_definition(f, &def)) != kTdfEndOfFile)
            out.emplace_back(r, def);
        std::fclose(f);
        return out;
    }
};

TEST_F(TdfFiles, DefinitionKeysFillTheRecord) {
    set_language_letter('d');
    write_file("a.tdf", "# comment\n"
                        "Title Bright things\n"
                        "file first.txt\n"
                        "file d zweite.txt\n"
                        "file f premier.txt\n"
                        "RA H 1 2\n"
                        "de d 12 3\n"
                        "text 19 10\n"
                        "ralimit 2 5\n"
                        "declimit -30 45\n"
                        "field 0.5 1800\n"
                        "type sc3;C0000ff\n"
                        "shown 6\n"
                        "sort -2\n"
                        "units3 -3\n"
                        "second_loc 0\n"
                        "pmpa 40 5\n"
                        "~ a template line the parser does not read\n"
                        "end\n"
                        "title Second\n"
                        "type 4\n"
                        "end\n");
    auto defs = parse_all("a.tdf");
    set_language_letter('e');
    ASSERT_EQ(defs.size(), 2u);
    ASSERT_EQ(defs[0].first, kTdfParsed);
    const TdfDefinition& d = defs[0].second;
    EXPECT_STREQ(tdf_title(d), "Bright things");
    // The German line replaced the first name, the French one was not for this language.
    EXPECT_STREQ(tdf_data_file(d), "zweite.txt");
    EXPECT_STREQ(tdf_text(d, d.second_file), "first.txt");
    EXPECT_EQ(d.col_start[TDF_RA_H], 0);
    EXPECT_EQ(d.col_width[TDF_RA_H], 2);
    EXPECT_EQ(d.goto_start, 19);
    EXPECT_EQ(d.goto_width, 10);
    EXPECT_DOUBLE_EQ(d.ra_min, 19 * kPi / 12);
    EXPECT_DOUBLE_EQ(d.ra_max, 22 * kPi / 12);
    EXPECT_DOUBLE_EQ(d.dec_min, -30 * kPi / 180);
    EXPECT_EQ(d.min_field, 50);
    EXPECT_EQ(d.max_field, 180000);
    EXPECT_EQ(d.colour, palette_colour(3));
    EXPECT_EQ(d.label_colour, 0x0000ff);
    EXPECT_EQ(d.shown_mode, 2);
    EXPECT_EQ(d.labels_on, 0);
    EXPECT_EQ(d.sort_key, -2);
    EXPECT_EQ(d.units[3], -3);
    EXPECT_EQ(d.second_loc, 9999);
    EXPECT_EQ(d.pm_mode, 2);
    EXPECT_EQ(defs[1].second.def_offset, static_cast<long>(read_file("a.tdf").find("title Second")));
    // Without a "ralimit" line every right ascension is inside the limits.
    EXPECT_DOUBLE_EQ(defs[1].second.ra_min, 0.0);
    EXPECT_DOUBLE_EQ(defs[1].second.ra_max, 2 * kPi);
    EXPECT_EQ(defs[1].second.type, 4);
}

TEST_F(TdfFiles, BadLinesAndOverfullTextsAreRefused) {
    std::string long_title(40, 'T');
    std::string many_files;
    for (int i = 0; i < 6; ++i)
        many_files += "file " + std::string(45, static_cast<char>('a' + i)) + "\n";
    write_file("b.tdf", "units9 3\n"
                        "ra h 0 2\n"
                        "de d 3 -2\n"
                        "end\n" +
                            many_files + "end\n" + "title " + long_title + "\nend\nfile tail.txt\n");
    auto defs = parse_all("b.tdf");
    ASSERT_EQ(defs.size(), 3u);
    EXPECT_EQ(defs[0].first, kTdfParsed);
    EXPECT_EQ(defs[0].second.col_width[TDF_RA_H], 0);
    EXPECT_EQ(defs[0].second.col_width[TDF_DE_D], 0);
    for (int u : defs[0].second.units)
        EXPECT_EQ(u, 0);
    EXPECT_EQ(defs[1].first, kTdfRefused);
    // The file goes on after a refused definition; the title is cut at column 45.
    EXPECT_EQ(defs[2].first, kTdfParsed);
    EXPECT_EQ(std::strlen(tdf_title(defs[2].second)), 39u);
}

// A number no catalogue holds (a field width of -1e308 or nan went to an int; an epoch or a
// limit that is no number) refuses its definition; the file goes on after it.
TEST_F(TdfFiles, NumbersThatAreNoneRefuseTheDefinition) {
    const char* lines[] = {"field -1e308 5\n", "field 0.1 nan\n", "field 1e12 2\n", "epoch nan\n",
                           "declimit -90 inf\n", "resize nan\n"};
    for (const char* bad : lines) {
        write_file("n.tdf", std::string("title Bad\n") + bad + "end\ntitle Good\nfield 0.5 30\nend\n");
        auto defs = parse_all("n.tdf");
        ASSERT_EQ(defs.size(), 2u) << bad;
        EXPECT_EQ(defs[0].first, kTdfRefused) << bad;
        EXPECT_EQ(defs[1].first, kTdfParsed) << bad;
        EXPECT_EQ(defs[1].second.min_field, 50) << bad;
        EXPECT_EQ(defs[1].second.max_field, 3000) << bad;
    }
}

struct RecordCase {
    const char* columns; // definition lines
    const char* record;
    int result;
    double ra_hours, dec_degrees;
};

class TdfRecords : public TdfFiles {
  protected:
TdfDefinition definition_of(const std::string& text) {
    write_file("case.tdf", text + "end\n");
    FILE* f = open_data_file("case.tdf", "rb");
    TdfDefinition def;
    EXPECT_EQ(parse_tdf_definition(f, &def), kTdfParsed);
    std::fclose(f);
    return def;
}
};

TEST_F(TdfRecords, RecordPositionsByColumnsAndUnits) {
    const std::string hms = "ra h 1 2\nra m 4 2\nra s 7 4\nde d 12 3\nde m 16 2\n";
    const RecordCase cases[] = {
        {hms.c_str(), "12 30      +10 30", 0, 12.5, 10.5},
        {hms.c_str(), "12    10.0 -00 30", -1, 0, 0},      // a blank minutes field
        {hms.c_str(), "12 30 00.0 -00 30", 0, 12.5, -0.5}, // the sign of a zero degree
        {hms.c_str(), "12 30 00.0 x00 30", -1, 0, 0},
        {"ra h 1 6\nde d 8 5\nunits0 -2\n", "187.5  -12.5", 0, 12.5, -12.5},
        {"ra h 1 10\nde d 12 10\nunits0 -3\nunits3 -3\n", "0675000000 0324000000", 0, 12.5, 0.0},
        {"ra h 1 9\nde d 11 9\nunits0 -1\nunits3 -1\n", "3.2724923 0.5235988", 0, 12.5, 30.0},
        {"ra h 1 4\nde d 6 4\nunits0 1\nunits3 1\n", "0125 -300", 0, 12.5, -30.0},
    };
    for (const RecordCase& c : cases) {
        TdfDefinition def = definition_of(c.columns);
        TdfRecord r;
        ASSERT_EQ(parse_tdf_record(&def, c.record, &r, nullptr, -1, 0.0), c.result) << c.record;
        if (c.result != 0) continue;
        EXPECT_NEAR(24.0 - r.ra * 12 / kPi, c.ra_hours, 1e-6) << c.record;
        EXPECT_NEAR(r.dec * 180 / kPi, c.dec_degrees, 1e-5) << c.record;
    }
}

// Each field is read within its own columns: a number that runs on into the next field, an
// exponent cut by the field's end, signs and blanks before the digits, a name with blanks,
// and a record that ends inside or before a field.
TEST_F(TdfRecords, FieldsAreReadWithinTheirColumns) {
    const char* tight = "ra h 1 2\nra m 3 2\nde d 5 3\nde m 8 2\ntext 10 4\n";
    struct Case {
        const char* columns;
        const char* record;
        int result;
        double ra_hours, dec_degrees;
        const char* name;
    } cases[] = {
        {tight, "1230+1030abcdefg", 0, 12.5, 10.5, "abcd"},
        {tight, "0530-0015a b ", 0, 5.5, -0.25, "a b"},
        {tight, "1230+ 530", 0, 12.5, 5.5, ""},  // a blank between the sign and the digits
        {tight, "12 6+1030", 0, 12.1, 10.5, ""},  // blanks before the minutes
        {tight, "1230+103", 0, 12.5, 10.05, ""},  // the record ends inside the minutes
        {tight, "1230+1", -1, 0, 0, ""},          // ... before them
        {tight, "12  +1030", -1, 0, 0, ""},       // a blank minutes field
        {tight, "1230+x030", -1, 0, 0, ""},
        {"ra h 1 3\nde d 5 3\n", "1e12+10", 0, 10.0, 10.0, ""}, // the exponent ends with the field
        {"ra h 1 5\nde d 7 7\n", "2.5e0 -1.5E+1", 0, 2.5, -15.0, ""},
        {"ra h 1 2\nra s 3 5\nde d 9 3\n", "12 30.5+10", 0, 12.0 + 30.5 / 3600, 10.0, ""},
        {"ra h 1 2\nra s 3 5\nde d 9 3\n", "12  0x1+10", 0, 12.0 + 1.0 / 3600, 10.0, ""}, // hexadecimal
    };
    for (const Case& c : cases) {
        TdfDefinition def = definition_of(c.columns);
        TdfRecord r;
        char name[256] = "unset";
        ASSERT_EQ(parse_tdf_record(&def, c.record, &r, name, -1, 0.0), c.result) << c.record;
        if (c.result != 0) continue;
        EXPECT_NEAR(24.0 - r.ra * 12 / kPi, c.ra_hours, 1e-9) << c.record;
        EXPECT_NEAR(r.dec * 180 / kPi, c.dec_degrees, 1e-9) << c.record;
        EXPECT_STREQ(name, c.name) << c.record;
    }
}

TEST_F(TdfRecords, PhotometrySizesAndMotion) {
    TdfDefinition def = definition_of("ra h 1 2\nde d 4 3\nmag  8 4\n"
                                             "size 13 4\nsiz2 18 4\nresize -999\n"
                                             "photo B:23,4 B-V:28,4\n");
    const char* record = "10 +20 12.0 2.00 0.30 13.0 00.5";
    TdfRecord r;
    ASSERT_EQ(parse_tdf_record(&def, record, &r, nullptr, TDF_BAND_V, 0.0), 0);
    EXPECT_DOUBLE_EQ(r.bands[TDF_BAND_B], 13.0);
    EXPECT_DOUBLE_EQ(r.bands[TDF_BAND_V], 12.5);
    EXPECT_DOUBLE_EQ(r.mag, 12.5);
    // logD25 2.0 in 0.1 arc minute is a diameter of 10'; logR25 0.3 halves it about.
    EXPECT_NEAR(r.size * 180 / kPi * 60, 10.0, 1e-9);
    EXPECT_NEAR(r.size2 / r.size, std::pow(10.0, -0.3), 1e-12);

    // The colour before its band: V stays unknown and the magnitude column is kept.
    def = definition_of("ra h 1 2\nde d 4 3\nmag  8 4\nphoto B-V:28,4 B:23,4\n");
    ASSERT_EQ(parse_tdf_record(&def, record, &r, nullptr, TDF_BAND_V, 0.0), 0);
    EXPECT_EQ(r.bands[TDF_BAND_V], 0.0);
    EXPECT_DOUBLE_EQ(r.mag, 12.0);

    // Proper motion in arc seconds a year, carried 50 years on; a motion in declination
    // alone moves the star too.
    def = definition_of("ra h 1 2\nde d 4 3\npm   8 5\nde p 14 5\npm_ra_unit 1\npm_de_unit 1\n");
    ASSERT_EQ(parse_tdf_record(&def, "10 +60 0.000 2.000", &r, nullptr, -1, 2451545.0 + 50 * 365.25), 0);
    EXPECT_NEAR(r.dec * 180 / kPi * 3600 - 60 * 3600, 100.0, 1e-6);
    EXPECT_NEAR(24.0 - r.ra * 12 / kPi, 10.0, 1e-12);
}

// The records' numbers read as strtod reads them, bit for bit: short decimals, and everything
// strtod reads otherwise (exponents, hexadecimal, infinities, long numbers, blanks).
TEST(TdfNumbers, ReadAsTheLibraryReadsThem) {
    std::vector<std::string> texts = {"", "-", "+", ".", "-.", "0", "-0", "+0.000", "1.", ".5", "-.5", "12.34.5",
                                      "05 32", "59.9994", "+08.4000", "123456789012345", "1234567890123456",
                                      "0.000000000000001", "0.1234567890123456", "000000000000000001.5",
                                      "1e5", "-2.5E-3", "0x1A", "inf", "-nan", " 7", "\t8", "9x", "3.25abc",
                                      "99999999999999.9", "0.3", "-89.0000", "1.7976931348623157e308"};
    // Random decimals of up to 17 digits, the point anywhere.
    uint64_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const int digits = 1 + static_cast<int>((seed >> 33) % 17);
        const int point = static_cast<int>((seed >> 20) % (digits + 1));
        std::string t = (seed >> 60) & 1 ? "-" : "";
        uint64_t d = seed;
        for (int k = 0; k < digits; ++k) {
            if (k == point) t += '.';
            d = d * 2862933555777941757ULL + 3037000493ULL;
            t += static_cast<char>('0' + (d >> 59) % 10);
        }
        texts.push_back(t + " tail");
    }
    for (const std::string& t : texts) {
        const double want = std::strtod(t.c_str(), nullptr), got = read_tdf_number(t.c_str());
        uint64_t a = 0, b = 0;
        std::memcpy(&a, &want, sizeof a);
        std::memcpy(&b, &got, sizeof b);
        // A NaN's payload is the library's; any NaN reads as one.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << t;
        } else {
            EXPECT_EQ(a, b) << "'" << t << "': " << want << " against " << got;
        }
    }
}

// ---- the layer ----

struct Object {
    double ra_hours, dec;
    std::string name;
};

std::string record_line(const Object& o) {
    const int h = static_cast<int>(o.ra_hours);
    const double m = (o.ra_hours - h) * 60;
    const double ad = std::fabs(o.dec);
    char line[64];
    std::snprintf(line, sizeof line, "%02d %07.4f %c%02d %04.1f %-10s", h, m, o.dec < 0 ? '-' : '+',
                  static_cast<int>(ad), (ad - static_cast<int>(ad)) * 60, o.name.c_str());
    return line;
}

class TdfLayer : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;
    int slot = -1;
    RecordingDc dc;
    std::vector<Object> objects;

    void SetUp() override {
        WorkFolderTest::SetUp();
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        dc.w = 800;
        dc.h = 600;
        chart->surface->dc = &dc;
        chart->abort_callback = nullptr;
        chart->pass_mode = Pass::kDraw;
        chart->faint_limit_x10 = 80;
        look_at(85.0, 20.0, 4);
        // A grid over the whole sky, with a few objects close to the poles and to 0h.
        for (int i = 0; i < 96; ++i)
            for (int j = -8; j <= 8; ++j)
                objects.push_back({i * 0.25 + 0.01 * (j & 3), j * 10.0 + 0.1 * (i % 7),
                                   "o" + std::to_string(i) + "_" + std::to_string(j + 8)});
    }
    void TearDown() override {
        if (chart) chart->surface->dc = nullptr;
        api_free_chart(slot);
        api_shutdown();
        WorkFolderTest::TearDown();
    }
    void look_at(double ra_deg, double dec_deg, double zoom) {
        set_zoom_level(chart, zoom, 0);
        chart->projection.type = 3;
        // The redraw keeps the centre in 0..2 pi, the turn of the records' positions.
        chart->projection.centre_ra = (360.0 - ra_deg) * kPi / 180;
        chart->projection.centre_dec = dec_deg * kPi / 180;
        prepare_projection(&chart->projection);
    }
    // Writes the objects in the order of a sort key, as text lines or fixed-length records.
    void write_catalogue(const std::string& name, int sort_key, int line_size) {
        std::vector<Object> v = objects;
        auto ra = [](const Object& o) { return o.ra_hours; };
        std::stable_sort(v.begin(), v.end(), [&](const Object& a, const Object& b) {
            switch (sort_key) {
            case 1: return ra(a) < ra(b);
            case -1: return ra(a) > ra(b);
            case 2: return a.dec > b.dec;
            case -2: return a.dec < b.dec;
            default: return false;
            }
        });
        std::string data;
        for (const Object& o : v) {
            std::string line = record_line(o);
            if (line_size) line.resize(static_cast<size_t>(line_size) - 1, ' ');
            data += line + "\n";
        }
        write_file(name + ".txt", data);
        std::string def = "title " + name + "\nfile " + name + ".txt\nra h 1 2\nra m 4 7\nde d 12 3\n" +
                          "de m 16 4\ntext 21 10\ntype 1\nshown 1\nsort " + std::to_string(sort_key) + "\n";
        if (line_size) def += "line size " + std::to_string(line_size) + "\n";
        write_file(name + ".tdf", def + "end\n");
    }
    // The pixel lines of one drawing, in a fixed order.
    std::vector<std::tuple<int, int, int, int>> drawn(const std::string& name) {
        dc.lines.clear();
        EXPECT_EQ(draw_tdf_file(chart, (name + ".tdf").c_str()), 0);
        std::vector<std::tuple<int, int, int, int>> v;
        for (const auto& l : dc.lines)
            v.emplace_back(l.x0, l.y0, l.x1, l.y1);
        std::sort(v.begin(), v.end());
        return v;
    }
};

// The layer reads the catalogue list at every redraw; a list built again is what the next
// redraw draws from.
TEST_F(TdfLayer, TheLayerDrawsFromTheListAsLastBuilt) {
    write_catalogue("plain", 0, 0);
    look_at(85, 20, 4);
    const auto expected = drawn("plain");
    ASSERT_FALSE(expected.empty());
    auto layer = [&] {
        dc.lines.clear();
        draw_user_catalogues(chart, "plain.tdf");
        return dc.lines.size();
    };
    ASSERT_EQ(build_tdf_list("tdf_list.dat", "plain.tdf", 0, 0), 0);
    ASSERT_EQ(layer(), expected.size());
    ASSERT_EQ(layer(), expected.size());
    ASSERT_EQ(build_tdf_list("tdf_list.dat", "none.tdf", 0, 0), 0);
    EXPECT_EQ(layer(), 0u);
    ASSERT_EQ(build_tdf_list("tdf_list.dat", "plain.tdf", 0, 0), 0);
    EXPECT_EQ(layer(), expected.size());
}

TEST_F(TdfLayer, SortedFilesDrawWhatTheUnsortedFileDraws) {
    write_catalogue("plain", 0, 0);
    for (int key : {1, -1, 2, -2})
        for (int size : {0, 40})
            write_catalogue("sorted" + std::to_string(key + 2) + "_" + std::to_string(size), key, size);
    struct View {
        double ra, dec, zoom;
    } views[] = {{85, 20, 4}, {120, -50, 4}, {250, 5, 5}, {180, 85, 3}};
    for (const View& v : views) {
        look_at(v.ra, v.dec, v.zoom);
        const auto reference = drawn("plain");
        ASSERT_FALSE(reference.empty()) << v.ra << " " << v.dec;
        for (int key : {1, -1, 2, -2})
            for (int size : {0, 40}) {
                const std::string name = "sorted" + std::to_string(key + 2) + "_" + std::to_string(size);
                EXPECT_EQ(drawn(name), reference) << name << " at " << v.ra << " " << v.dec;
            }
    }
}

// The records are read by sky cell: an object at 0h or just short of 24h, or by a pole, is
// drawn at every field and every place of the chart that shows it, from plain, RA-sorted
// fixed-length and dec-sorted files.
TEST_F(TdfLayer, ObjectsAtTheTurnAndByThePolesAreDrawnWhereverShown) {
    const std::vector<Object> marks = {{0.0, 5.0, "zero"},     {23.99999, -5.0, "late"},
                                       {3.0, 30.0, "corner"},  {21.0, -60.0, "corner2"},
                                       {12.0, 89.95, "north"}, {18.0, -89.95, "south"}};
    objects.insert(objects.end(), marks.begin(), marks.end());
    const std::tuple<std::string, int, int> files[] = {{"plain", 0, 0}, {"by_ra", 1, 40}, {"by_dec", -2, 0}};
    for (const auto& [name, key, size] : files)
        write_catalogue(name, key, size);
    for (double zoom : {9.5, 5.5, 3.0}) {
        for (const Object& o : marks) {
            // The object in the middle and near each side of the chart; by a pole, the chart
            // on the pole with its centre half a turn away in RA.
            for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {-0.45, 0.0}, {0.45, 0.0}, {0.0, -0.3}, {0.0, 0.3}, {9.0, 9.0}}) {
                look_at(85, 20, zoom);
                const double field = 800 / std::fabs(chart->projection.scale) * 180 / kPi;
                const bool on_pole = dx == 9.0;
                if (on_pole && std::fabs(o.dec) < 80) continue;
                const double dec = on_pole ? std::copysign(90.0, o.dec) : std::clamp(o.dec + dy * field, -90.0, 90.0);
                const double ra = on_pole ? std::fmod(o.ra_hours * 15 + 180, 360.0)
                                          : std::fmod(o.ra_hours * 15 - dx * field / std::cos(dec * kPi / 180) + 720, 360.0);
                look_at(ra, dec, zoom);
                const double position[2] = {-o.ra_hours * 15 * kPi / 180, o.dec * kPi / 180};
                int x = 0, y = 0;
                if (sky_to_pixel(chart, position, &x, &y) != 0 || x < 0 || x >= 800 || y < 0 || y >= 600) continue;
                for (const auto& [name, key, size] : files) {
                    auto lines = drawn(name);
                    // As the redraw does, a file sorted by RA is drawn once more with the centre
                    // a turn away when the chart's box passes 0h.
                    const Projection& p = chart->projection;
                    for (const double shift : {p.box_ra_max > 2 * kPi ? -2 * kPi : 0.0, p.box_ra_min < 0 ? 2 * kPi : 0.0}) {
                        if (shift == 0.0) continue;
                        chart->projection.centre_ra += shift;
                        prepare_projection(&chart->projection);
                        chart->wrap_pass = 1;
                        const auto more = drawn(name);
                        chart->wrap_pass = 0;
                        lines.insert(lines.end(), more.begin(), more.end());
                        look_at(ra, dec, zoom);
                    }
                    const bool near = std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
                        return std::abs(std::get<0>(l) - x) + std::abs(std::get<1>(l) - y) <= 15;
                    });
                    EXPECT_TRUE(near) << o.name << " in " << name << " at zoom " << zoom << ", chart at " << ra
                                      << " " << dec << ", pixel " << x << " " << y;
                }
            }
        }
    }
}

// What is kept of a data file stands for it only while it is unchanged: a file written again
// while the program runs, even to the same length within the same second, is read anew.
TEST_F(TdfLayer, ADataFileWrittenAgainIsReadAnew) {
    look_at(85, 20, 5.5);
    const auto near = [&](const std::vector<std::tuple<int, int, int, int>>& lines, double ra, double dec) {
        const double position[2] = {-ra * kPi / 180, dec * kPi / 180};
        int x = 0, y = 0;
        EXPECT_EQ(sky_to_pixel(chart, position, &x, &y), 0);
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
            return std::abs(std::get<0>(l) - x) + std::abs(std::get<1>(l) - y) <= 15;
        });
    };
    for (int size : {0, 40}) {
        SCOPED_TRACE(size);
        objects = {{85 / 15.0, 20.0, "first"}};
        write_catalogue("moving", 0, size);
        const auto before = drawn("moving");
        EXPECT_TRUE(near(before, 85, 20));
        objects = {{86 / 15.0, 21.0, "first"}};
        write_catalogue("moving", 0, size);
        const auto after = drawn("moving");
        EXPECT_TRUE(near(after, 86, 21));
        EXPECT_FALSE(near(after, 85, 20));
        objects.push_back({84 / 15.0, 19.0, "second"});
        write_catalogue("moving", 0, size);
        const auto more = drawn("moving");
        EXPECT_TRUE(near(more, 86, 21));
        EXPECT_TRUE(near(more, 84, 19));
    }
}

// A data file reached through a link is the file the link reaches: written again there (in
// place with its time stamp put back, or by a copy over it), it is read anew although the
// link and its folder are as they were.
TEST_F(TdfLayer, ADataFileReachedThroughALinkIsReadAnewWhenItsTargetChanges) {
    namespace fs = std::filesystem;
    look_at(85, 20, 5.5);
    const auto near = [&](const std::vector<std::tuple<int, int, int, int>>& lines, double ra, double dec) {
        const double position[2] = {-ra * kPi / 180, dec * kPi / 180};
        int x = 0, y = 0;
        EXPECT_EQ(sky_to_pixel(chart, position, &x, &y), 0);
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
            return std::abs(std::get<0>(l) - x) + std::abs(std::get<1>(l) - y) <= 15;
        });
    };
    struct Case {
        const char* name;
        bool symbolic, by_copy;
    } cases[] = {
        {"symbolic link, written in place", true, false},
        {"symbolic link, copied over", true, true},
        {"hard link, written in place", false, false},
        {"hard link, copied over", false, true},
    };
    // The whole sky's grid, so that the chart reads its part through the index; then every
    // object carried to the other side of the sky and 1.5 degrees north (the same line
    // lengths): an index kept from before would read the records that lay here and now lie
    // there, and miss the ones that came here.
    const std::vector<Object> grid = objects;
    std::string moved;
    for (Object o : grid) {
        o.ra_hours = std::fmod(o.ra_hours + 12.0, 24.0);
        o.dec += 1.5;
        moved += record_line(o) + "\n";
    }
    const double ra = 5.52 * 15, dec = 20.1; // the grid's object nearest the centre
    const double arrived = 20.0 + 1.5;       // the one from 17.52 h, declination 20.0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "linked.txt");
        objects = grid;
        write_catalogue("linked", 0, 0);
        fs::create_directories(folder / "store");
        fs::rename(folder / "linked.txt", folder / "store/real.txt");
        if (c.symbolic) fs::create_symlink(folder / "store/real.txt", folder / "linked.txt");
        else fs::create_hard_link(folder / "store/real.txt", folder / "linked.txt");
        ASSERT_TRUE(near(drawn("linked"), ra, dec));
        ASSERT_TRUE(near(drawn("linked"), ra, dec)); // from the kept index

        struct stat before {};
        ASSERT_EQ(::stat((folder / "store/real.txt").c_str(), &before), 0);
        if (c.by_copy) {
            write_file("new.txt", moved);
            fs::copy_file(folder / "new.txt", folder / "store/real.txt", fs::copy_options::overwrite_existing);
        } else {
            FILE* f = std::fopen((folder / "store/real.txt").c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(moved.data(), 1, moved.size(), f), moved.size());
            std::fclose(f);
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "store/real.txt").c_str(), times, 0), 0);
        }
        const auto after = drawn("linked");
        EXPECT_TRUE(near(after, ra, arrived));
        EXPECT_FALSE(near(after, ra, dec));
        fs::remove(folder / "store/real.txt");
    }
}

// Records are entered where they are without proper motion: a star that its motion carries
// into another cell is still drawn where the chart's date puts it, and a motion that is
// infinite (met at its own epoch) keeps the rest of the catalogue drawn.
TEST_F(TdfLayer, ProperMotionCarriesARecordAcrossCells) {
    chart->catalogue_bits |= kCatalogueProperMotion;
    // Enough objects for cells of a few degrees, then one special star.
    const auto write = [&](const std::string& name, const Object& star, const char* pm_ra, const char* pm_dec) {
        std::string data;
        const auto line = [&](const Object& o, const char* ra, const char* dec) {
            char text[40];
            std::snprintf(text, sizeof text, " %8s %8s", ra, dec);
            data += record_line(o) + text + "\n";
        };
        for (int i = 0; i < 60000; ++i)
            line({i * 24.0 / 60000, -80.0 + (i * 7919 % 161), "f" + std::to_string(i)}, "0", "0");
        line(star, pm_ra, pm_dec);
        line({85 / 15.0, 20.0, "still"}, "0", "0");
        write_file(name + ".txt", data);
        write_file(name + ".tdf", "file " + name + ".txt\nra h 1 2\nra m 4 7\nde d 12 3\nde m 16 4\ntext 21 10\n"
                                  "ra p 32 8\nde p 41 8\npm_ra_unit 1\npm_de_unit 1\ntype 1\nshown 1\nend\n");
    };
    const auto near = [&](const std::string& name, double ra, double dec) {
        const auto lines = drawn(name);
        const double position[2] = {-ra * kPi / 180, dec * kPi / 180};
        int x = 0, y = 0;
        EXPECT_EQ(sky_to_pixel(chart, position, &x, &y), 0);
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
            return std::abs(std::get<0>(l) - x) + std::abs(std::get<1>(l) - y) <= 15;
        });
    };
    // Entered at +12 degrees, 2 degrees a year north: after 4 years at +20.
    write("mover", {84 / 15.0, 12.0, "mover"}, "0", "7200");
    look_at(84, 20, 9);
    chart->chart_jd = 2451545.0 + 4 * 365.25;
    EXPECT_TRUE(near("mover", 84, 20));
    write("wild", {100 / 15.0, -30.0, "wild"}, "1e999", "1e999");
    look_at(85, 20, 9);
    chart->chart_jd = 2451545.0;
    EXPECT_TRUE(near("wild", 85, 20));
}

TEST_F(TdfLayer, EllipsesSpanTheObjectsSize) {
    // One degree by half a degree, its long axis north-south.
    write_file("oval.txt", "05 40 +20 60.0 30.0   0\n");
    write_file("oval.tdf", "file oval.txt\nra h 1 2\nra m 4 2\nde d 7 3\nsizm 11 4\nsiz2 16 4\npa   21 3\n"
                           "type 7\nshown 1\nend\n");
    look_at(85, 20, 4);
    chart->north_angle = 0.0;
    const auto lines = drawn("oval");
    ASSERT_FALSE(lines.empty());
    int x0 = 1 << 20, x1 = -x0, y0 = x0, y1 = -x0;
    for (const auto& [ax, ay, bx, by] : lines) {
        x0 = std::min({x0, ax, bx});
        x1 = std::max({x1, ax, bx});
        y0 = std::min({y0, ay, by});
        y1 = std::max({y1, ay, by});
    }
    const double degree = std::fabs(chart->projection.scale) * kPi / 180;
    EXPECT_NEAR(y1 - y0, degree, 0.1 * degree);
    EXPECT_NEAR(x1 - x0, degree / 2, 0.1 * degree);
}

TEST_F(TdfLayer, TypeEightHasNoSymbolButIsPicked) {
    write_file("t8.txt", "05 40 +20 Label only\n");
    write_file("t8.tdf", "file t8.txt\nra h 1 2\nra m 4 2\nde d 7 3\ntext 11 10\ntype 8\nshown 1\nend\n");
    look_at(85, 20, 4);
    EXPECT_TRUE(drawn("t8").empty());
    const double position[2] = {-85.0 * kPi / 180, 20.0 * kPi / 180};
    int x = 0, y = 0;
    ASSERT_EQ(sky_to_pixel(chart, position, &x, &y), 0);
    chart->found = FoundObject{};
    chart->found.cursor_x = static_cast<int16_t>(x);
    chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
    chart->pick_floor = 0.0;
    chart->pick_best = 1e9;
    chart->pass_mode = Pass::kPick;
    draw_tdf_file(chart, "t8.tdf");
    chart->pass_mode = Pass::kDraw;
    EXPECT_STREQ(chart->found.text, "Label only");
}

TEST_F(TdfLayer, FieldLimitsAndShownModeKeepACatalogueOff) {
    write_catalogue("plain", 0, 0);
    write_file("narrow.tdf", "file plain.txt\nra h 1 2\nra m 4 7\nde d 12 3\ntype 1\nshown 1\nfield 0.5 1800\nend\n"
                             "file plain.txt\nra h 1 2\nra m 4 7\nde d 12 3\ntype 1\nshown 0\nend\n");
    look_at(85, 20, 4);
    chart->field_width = 0.04;
    EXPECT_TRUE(drawn("narrow").empty());
    chart->field_width = 0.05;
    EXPECT_FALSE(drawn("narrow").empty());
}

TEST_F(TdfLayer, PickedObjectCarriesItsNameFileAndRecordOffset) {
    write_catalogue("plain", 0, 0);
    look_at(85, 20, 4);
    const Object& target = objects[22 * 17 + 10]; // 5.5h, +20 degrees
    const double position[2] = {-(target.ra_hours * 15 + 0) * kPi / 180, target.dec * kPi / 180};
    int x = 0, y = 0;
    ASSERT_EQ(sky_to_pixel(chart, position, &x, &y), 0);
    chart->found = FoundObject{};
    chart->found.cursor_x = static_cast<int16_t>(x);
    chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
    chart->pick_floor = 0.0;
    chart->pick_best = 1e9;
    chart->pass_mode = Pass::kPick;
    draw_tdf_file(chart, "plain.tdf");
    chart->pass_mode = Pass::kDraw;
    const FoundObject& f = chart->found;
    EXPECT_EQ(f.kind, kKindUserObject);
    EXPECT_STREQ(f.text, target.name.c_str());
    EXPECT_STREQ(f.text + std::strlen(f.text) + 1, "plain.tdf");
    const std::string data = read_file("plain.txt");
    EXPECT_EQ(tdf_found_position(chart), static_cast<long long>(data.find(record_line(target))))
        << data.substr(static_cast<size_t>(tdf_found_position(chart)), 40) << "|" << record_line(target);
}

// A chart of the whole sky reads the file through: lines with CR LF ends, padded past the
// reading's blocks, a line longer than a record (its rest is a record of its own) and a last
// line with no end. A picked object after them carries its own name and its line's offset.
TEST_F(TdfLayer, ReadingThroughKeepsEveryLinesPlaceAndText) {
    // Away from the poles last, where neighbours stand far apart on the chart.
    std::vector<Object> order = objects;
    std::stable_sort(order.begin(), order.end(),
                     [](const Object& a, const Object& b) { return std::fabs(a.dec) > std::fabs(b.dec); });
    std::string data;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 100) data += std::string(5000, '#') + "\r\n";
        offsets.push_back(data.size());
        std::string line = record_line(order[i]);
        line.resize(200, ' ');
        data += line + (i + 1 == order.size() ? "" : "\r\n");
    }
    ASSERT_GT(data.size(), 300000u);
    write_file("through.txt", data);
    write_file("through.tdf", "title through\nfile through.txt\nra h 1 2\nra m 4 7\nde d 12 3\nde m 16 4\n"
                              "text 21 10\ntype 1\nshown 1\nend\n");
    // Before and after the long line, far into the file, and the last line.
    for (size_t k : {size_t{50}, size_t{1000}, size_t{1400}, order.size() - 1}) {
        const Object& target = order[k];
        look_at(target.ra_hours * 15, target.dec, 1);
        const double position[2] = {-(target.ra_hours * 15) * kPi / 180, target.dec * kPi / 180};
        int x = 0, y = 0;
        ASSERT_EQ(sky_to_pixel(chart, position, &x, &y), 0);
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        chart->pick_floor = 0.0;
        chart->pick_best = 1e9;
        chart->pass_mode = Pass::kPick;
        draw_tdf_file(chart, "through.tdf");
        chart->pass_mode = Pass::kDraw;
        EXPECT_EQ(chart->found.kind, kKindUserObject) << target.name;
        EXPECT_STREQ(chart->found.text, target.name.c_str());
        EXPECT_EQ(tdf_found_position(chart), static_cast<long long>(offsets[k])) << target.name;
    }
}

TEST_F(TdfLayer, ObjectInformationRunsTheDefinitionAsATemplate) {
    write_catalogue("plain", 0, 0);
    write_file("info.tdf", "file plain.txt\nra h 1 2\nra m 4 7\nde d 12 3\nde m 16 4\ntext 21 10\ntype 1\nshown 1\n"
                           "~c21 10   Object %s\nend\n");
    look_at(85, 20, 4);
    const Object& target = objects[22 * 17 + 10];
    const double position[2] = {-target.ra_hours * 15 * kPi / 180, target.dec * kPi / 180};
    int x = 0, y = 0;
    ASSERT_EQ(sky_to_pixel(chart, position, &x, &y), 0);
    chart->found = FoundObject{};
    chart->found.cursor_x = static_cast<int16_t>(x);
    chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
    chart->pick_floor = 0.0;
    chart->pick_best = 1e9;
    chart->pass_mode = Pass::kPick;
    draw_tdf_file(chart, "info.tdf");
    chart->pass_mode = Pass::kDraw;
    ASSERT_EQ(chart->found.kind, kKindUserObject);
    char text[400];
    ASSERT_EQ(write_tdf_object_info(chart, text), 0);
    EXPECT_NE(std::string(text).find("Object " + target.name), std::string::npos) << text;
}

TEST_F(TdfLayer, NameSearchFoldsCaseAndBlanks) {
    write_catalogue("plain", 0, 0);
    write_file("named.tdf", "file plain.txt\nra h 1 2\nra m 4 7\nde d 12 3\nde m 16 4\ntext 21 10\n"
                            "goto sp\ngoto ca\nshown 1\nnlines 100\nend\n");
    ASSERT_EQ(build_tdf_list("tdf_list.dat", "named.tdf", 0, 0), 0);
    const std::string list = read_file("tdf_list.dat");
    const std::string line = list.substr(list.find('\n') + 1, list.find('\r', list.find('\n')) - list.find('\n') - 1);
    double out[2];
    const Object& o = objects[3 * 17 + 2];
    std::string name = "  " + o.name;
    name[2] = 'O';
    ASSERT_EQ(find_tdf_object(line.c_str(), name.c_str(), out), 0);
    EXPECT_NEAR(std::fmod(48 - out[0] * 12 / kPi, 24.0), o.ra_hours, 1e-6);
    EXPECT_NEAR(out[1] * 180 / kPi, o.dec, 1e-4);
    // Record 100 lies beyond the definition's record count.
    EXPECT_EQ(find_tdf_object(line.c_str(), objects[100].name.c_str(), out), -1);
    EXPECT_EQ(find_tdf_object(line.c_str(), "3C 273", out), 0);
}

// ---- the list and the settings ----

class TdfSettingsFiles : public TdfFiles {
  protected:
    std::vector<std::string> list_lines() {
        std::vector<std::string> v;
        const std::string text = read_file("tdf_list.dat");
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            v.push_back(line);
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return v;
    }
};

TEST_F(TdfSettingsFiles, ListHoldsShownDefinitionsInFixedColumns) {
    write_file("d1.txt", "x\n");
    write_file("cat.v2.tdf", "title One\nfile d1.txt\nshown 1\nend\n"
                             "title One\nfile d1.txt\nshown 2\nend\n"
                             "title Hidden\nfile d1.txt\nend\n"
                             "title Missing data\nfile nowhere.txt\nshown 1\nend\n"
                             "title Missing but volatile\nfile nowhere.txt\nshown 1\nvolatile\nend\n");
    write_file(std::string(60, 'l') + ".txt", "x\n");
    write_file("long.tdf", "title Long\nfile " + std::string(60, 'l') + ".txt\nshown 1\nend\n");
    ASSERT_EQ(build_tdf_list("tdf_list.dat", "*.tdf", 0, 0), 0);
    auto lines = list_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "0003");
    EXPECT_EQ(lines[1].substr(0, 6), "d1.txt");
    EXPECT_EQ(lines[1].substr(56, 10), "cat.v2.tdf");
    EXPECT_EQ(std::stol(lines[2].substr(80, 9)), static_cast<long>(read_file("cat.v2.tdf").find("title One", 1)));
    EXPECT_EQ(lines[1][90], '*');
    EXPECT_EQ(lines[1].substr(92), "One");
    EXPECT_EQ(lines[3].substr(92), "Missing but volatile");
    // The pick list lists every definition, a title repeated in one file once.
    ASSERT_EQ(build_tdf_list("z.nam", "*.tdf", 1, 0), 0);
    EXPECT_EQ(read_file("z.nam").substr(0, 4), "0003");
}

TEST_F(TdfSettingsFiles, SettingsRewriteKeepsTheRestAndSurvivesAReload) {
    const std::string long_line = "~ " + std::string(400, 'w');
    write_file("d1.txt", "x\n");
    write_file("cat.v2.tdf", "title Other\nfile d1.txt\nend\n"
                             "title Mine\nfile d1.txt\nfield 0.1 100\nmag lim 40\ntype sc3;C00ff00 remainder\n" +
                                 long_line + "\nshown 1\nend\n");
    write_file("cat.v2.adf", "title Meins\nfile d1.txt\nshown 1\nend\n");
    ASSERT_EQ(build_tdf_list("tdf_list.dat", "*.tdf", 1, 0), 0);
    auto lines = list_lines();
    ASSERT_EQ(lines.size(), 3u);
    std::string mine = lines[1].substr(92) == "Mine" ? lines[1] : lines[2];
    char line[200];
    std::snprintf(line, sizeof line, "%s", mine.c_str());
    TdfSettings s{};
    ASSERT_EQ(get_tdf_settings(line, &s), kTdfParsed);
    EXPECT_EQ(s.min_field, 10);
    EXPECT_EQ(s.mag_limit, 40);
    s.shown_mode = 2;
    s.labels_on = 0;
    s.min_field = 50;
    s.max_field = 180000;
    s.mag_limit = 95;
    s.colour = 0x0000ff;
    tdf_list_stale = 0;
    set_tdf_settings(line, &s);
    EXPECT_EQ(tdf_list_stale, 1);
    const std::string text = read_file("cat.v2.tdf");
    EXPECT_NE(text.find("field 0.50 1800.00\r\nmag lim 95\r\nshown 6\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("type sC0000ff;C00ff00 remainder\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(long_line + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find("field 0.1"), std::string::npos);
    // The other language's variant got the same settings.
    EXPECT_NE(read_file("cat.v2.adf").find("shown 6"), std::string::npos);
    // The list is built again (the rewrite moved the definitions) before the dialog reads back.
    ASSERT_EQ(build_tdf_list("tdf_list.dat", "*.tdf", 1, 0), 0);
    lines = list_lines();
    std::snprintf(line, sizeof line, "%s", (lines[1].substr(92) == "Mine" ? lines[1] : lines[2]).c_str());
    TdfSettings back{};
    ASSERT_EQ(get_tdf_settings(line, &back), kTdfParsed);
    EXPECT_EQ(back.shown_mode, 2);
    EXPECT_EQ(back.labels_on, 0);
    EXPECT_EQ(back.min_field, 50);
    EXPECT_EQ(back.max_field, 180000);
    EXPECT_EQ(back.mag_limit, 95);
    EXPECT_EQ(back.colour, 0x0000ff);
}

TEST_F(TdfSettingsFiles, DefinitionsOnTheDataRootAreEditedInAUserCopy) {
    const std::filesystem::path root = folder / "install.local";
    write_file("install.local/ro.tdf", "title On the root\nfile d1.txt\nshown 1\nend\n");
    write_file("d1.txt", "x\n");
    std::filesystem::permissions(root, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    set_data_roots((root.string() + ";@").c_str());
    ASSERT_EQ(build_tdf_list("tdf_list.dat", "*.tdf", 0, 0), 0);
    auto lines = list_lines();
    ASSERT_EQ(lines.size(), 2u);
    char line[200];
    std::snprintf(line, sizeof line, "%s", lines[1].c_str());
    TdfSettings s{};
    ASSERT_EQ(get_tdf_settings(line, &s), kTdfParsed);
    s.shown_mode = 3;
    set_tdf_settings(line, &s);
    EXPECT_NE(read_file("ro.tdf").find("shown 3"), std::string::npos);
    EXPECT_NE(read_file("install.local/ro.tdf").find("shown 1"), std::string::npos);
    TdfSettings back{};
    ASSERT_EQ(get_tdf_settings(line, &back), kTdfParsed);
    EXPECT_EQ(back.shown_mode, 3);
}

} // namespace
