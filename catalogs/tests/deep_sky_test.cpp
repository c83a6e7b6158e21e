// Deep-sky records and the variable-star and galaxy layer: designations from type codes, the
// Messier table, the size codes, galaxy records, and the layer over small block files that
// the tests write (magnitudes of variables, NSV labels, galaxy and cluster picks, damaged
// blocks), and every symbol of the page prologue rendered by Ghostscript.
#include "catalogs/block_files.h"
#include "catalogs/deep_sky_records.h"
#include "catalogs/deep_sky_symbols.h"
#include "catalogs/variable_block_writer.h"
#include "catalogs/variable_layer.h"
#include "catalogs/block_file_writer.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/chart/projection.h"
#include "engine/core/block_cache.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/draw_test_util.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

namespace fs = std::filesystem;

namespace {

// A deep-sky record with its number words, size and magnitude bytes and type code.
std::vector<uint8_t> object_record(double ra, double dec, int e, int w, int size, int mag, int type) {
    // The vector starts zeroed, so any byte not set below stays 0. The two number words go in low
    // byte first: w = 1622 is 0x0656, stored as 0x56 then 0x06.
    std::vector<uint8_t> r(DEEP_SKY_RECORD_BYTES, 0);
    pack_position24(r.data(), ra, dec);
    r[6] = static_cast<uint8_t>(e & 0xFF);
    r[7] = static_cast<uint8_t>(e >> 8);
    r[8] = static_cast<uint8_t>(w & 0xFF);
    r[9] = static_cast<uint8_t>(w >> 8);
    r[10] = static_cast<uint8_t>(size);
    r[11] = static_cast<uint8_t>(mag);
    r[12] = static_cast<uint8_t>(type);
    return r;
}

// Builds a variable-star record. Both magnitudes are in tenths, with the faintest first: 120, 80
// means a star that ranges from 12.0 up to 8.0. The constellation byte counts from 1, or holds 'Z'
// for a star known by its NSV number.
std::vector<uint8_t> variable_record(double ra, double dec, int number, int constellation, int type,
                                     int faintest, int brightest) {
    std::vector<uint8_t> r(VARIABLE_RECORD_BYTES, 0);
    pack_position24(r.data(), ra, dec);
    r[6] = static_cast<uint8_t>(number & 0xFF);
    r[7] = static_cast<uint8_t>(number >> 8);
    r[8] = static_cast<uint8_t>(constellation);
    r[9] = static_cast<uint8_t>(type);
    r[10] = static_cast<uint8_t>(faintest);
    r[11] = static_cast<uint8_t>(brightest);
    return r;
}

// Builds a galaxy record whose PGC number is spread over three bytes. The low 16 bits go into
// bytes 8 and 9, and bits 16 and 17 go into the code byte at 14. Bits above 17 are dropped, so a
// larger number needs the extension byte that a test appends itself.
std::vector<uint8_t> galaxy_record(double ra, double dec, int number, long pgc, int mag, int major,
                                   int minor, int angle) {
    std::vector<uint8_t> r(GALAXY_RECORD_BYTES, 0);
    r[0] = static_cast<uint8_t>(number & 0xFF);
    r[1] = static_cast<uint8_t>((number >> 8) & 0xFF);
    pack_position24(r.data() + 2, ra, dec);
    r[8] = static_cast<uint8_t>(pgc & 0xFF);
    r[9] = static_cast<uint8_t>((pgc >> 8) & 0xFF);
    r[10] = static_cast<uint8_t>(mag);
    r[11] = static_cast<uint8_t>(major);
    r[12] = static_cast<uint8_t>(minor);
    r[13] = static_cast<uint8_t>(angle);
    // Bit 16 adds 2 and bit 17 adds 30, which matches how the decoder takes the byte apart. PGC
    // 80000 is 0x13880, so bytes 8 and 9 hold 0x3880 and this byte is 2; 41361 fits in 16 bits and
    // gives 0. No suffix letter is encoded here.
    r[14] = static_cast<uint8_t>(((pgc >> 16) & 1 ? 2 : 0) + ((pgc >> 17) & 1 ? 30 : 0));
    return r;
}

// Each row is one way a type code turns the number words into a name. Offsets in a word choose the
// catalogue: for type 3, w = 12000 is NGC 2000 and 20434 is IC 434. For type 245 the high half of
// the magnitude byte chooses it, so 2 << 4 gives vdB. GN names come from tenths of a minute: 14000
// is 1400 minutes, or 23 h 20 m, and 14400 wraps to 00.00.
TEST(DeepSkyDesignation, TypeCodesGiveNamesNumbersAndSymbols) {
    ChartState chart{};
    struct Case {
        int type, e, w, mag;
        const char* name;
        int ngc, ic, symbol;
    } cases[] = {
        {1, 25, 0, 0, "S 25", 0, 0, DSO_DIFFUSE_NEBULA},
        {2, 1622, 6, 0, "LDN 1622 (6)", 0, 0, DSO_DARK_NEBULA},
        {2, 1622, 0, 0, "LDN 1622", 0, 0, DSO_DARK_NEBULA},
        {245, 46, 0, 15 << 4, "46", 0, 0, DSO_DIFFUSE_NEBULA},  // no sixteenth catalogue name
        {3, 529, 15, 0, "S 15", 0, 0, DSO_DIFFUSE_NEBULA},
        {3, 529, 30007, 0, "DG 7", 0, 0, DSO_DIFFUSE_NEBULA},
        {3, 529, 12000, 0, "NGC 2000", 2000, 0, DSO_DIFFUSE_NEBULA},
        {3, 529, 20434, 0, "IC 434", 0, 434, DSO_DIFFUSE_NEBULA},
        {30, 0, 25, 0, "NGC 25", 25, 0, DSO_GLOBULAR_CLUSTER},
        {30, 0, 20004, 0, "Palomar 4", 0, 0, DSO_GLOBULAR_CLUSTER},
        {30, 0, 30005, 0, "Terzan 5", 0, 0, DSO_GLOBULAR_CLUSTER},
        {12, 0, 6637, 0, "M 69", 6637, 0, DSO_GLOBULAR_CLUSTER},  // not NGC 6634
        {12, 0, 6634, 0, "NGC 6634", 6634, 0, DSO_GLOBULAR_CLUSTER},
        {182, 0, 4725, 0, "M 25", 0, 4725, DSO_OPEN_CLUSTER},
        {11, 0, 2299, 0, "NGC 2299", 2299, 0, DSO_OPEN_CLUSTER},
        {14, 0, 2299, 0, "NGC 2299", 2299, 0, DSO_OPEN_CLUSTER},  // always an open cluster
        {13, 0, 11976, 0, "IC 1976", 0, 1976, DSO_DIFFUSE_NEBULA},
        {42, 0, 224, 0, "", 0, 0, DSO_NO_SYMBOL},                  // k = 0: nothing
        {43, 0, 224, 0, "NGC 224A", 224, 0, DSO_GALAXY},          // Messier NGC with a letter
        {32, 0, 7840 + 5, 0, "IC 5", 0, 5, DSO_GALAXY},
        {32, 0, 7840, 0, "NGC 7840", 7840, 0, DSO_GALAXY},  // the last of the NGC, then IC 1
        {32, 0, 7841, 0, "IC 1", 0, 1, DSO_GALAXY},
        {32, 0, 6766, 0, "NGC 6884", 6884, 0, DSO_GALAXY},
        {245, 14000, 0, 8 << 4, "GN 23.20.0", 0, 0, DSO_DIFFUSE_NEBULA},
        {245, 14400, 0, 8 << 4, "GN 00.00.0.01", 0, 0, DSO_DIFFUSE_NEBULA},
        {245, 2214, 0, 7 << 4, "Ced 214b", 0, 0, DSO_DIFFUSE_NEBULA},
        {245, 46, 0, 2 << 4, "vdB 46", 0, 0, DSO_DIFFUSE_NEBULA},
        {245, 2237, 0, 0, "NGC 2237", 2237, 0, DSO_DIFFUSE_NEBULA},
        {245, 32401, 0, (14 << 4) | 3, "PK1-0.3", 0, 0, DSO_DIFFUSE_NEBULA},
        {244, 4000, 0, 0, "NGC 4000", 4000, 0, DSO_PLANETARY_NEBULA},
        {244, 20575, 1200, 0, "PK 119.9-57.5", 0, 0, DSO_PLANETARY_NEBULA},
        {4, 24000, 21015, 0, "PK 210-15.2", 0, 0, DSO_PLANETARY_NEBULA},
        {7, 1656, 0, 0, "A 1656", 0, 0, DSO_GALAXY_CLUSTER},
        {20, 0, 10002, 0, "IC 2", 0, 2, DSO_UNKNOWN},
    };
    for (const Case& c : cases) {
        // Position and size are the same for every row, so a failure can come only from the type
        // code, the two words or the magnitude byte.
        const auto r = object_record(10, 10, c.e, c.w, 0, c.mag, c.type);
        DeepSkyObject o;
        decode_deep_sky_record(&chart, r.data(), &o);
        // The message prints the raw inputs because the expected name may be empty, as in the k =
        // 0 row, and would not identify the case.
        EXPECT_STREQ(o.designation, c.name) << "type " << c.type << " e " << c.e << " w " << c.w;
        EXPECT_EQ(o.ngc, c.ngc) << c.name;
        EXPECT_EQ(o.ic, c.ic) << c.name;
        EXPECT_EQ(o.symbol, c.symbol) << c.name;
    }
}

// A format is used only when its single conversion is %d; an escaped %% does not count as one.
// Every other format, a null pointer included, falls back to the bare number. This matters because
// %s or %n would make printf treat the integer 24 as a pointer.
TEST(DeepSkyDesignation, TextFormatsTakeExactlyOneNumber) {
    char out[40];
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {{"Cr %d", "Cr 24"},      {"100%% %d", "100% 24"}, {"%s", "24"},   {"%d %d", "24"},
                 {"Tr %x", "24"},         {"none", "24"},          {nullptr, "24"}, {"%n", "24"}};
    for (const Case& c : cases) EXPECT_STREQ(format_one_number(out, sizeof out, c.format, 24), c.text);
}

// Empty entries in the Messier table hold 0, so a search for NGC 0 would match the first of them
// unless the look-up rejects it. In the other direction, 0 is the answer both for an empty entry
// (M40) and for a number past the end of the table (111).
TEST(DeepSkyDesignation, MessierLookUpSkipsTheEmptyEntries) {
    EXPECT_EQ(messier_number_of_ngc(6637), 69);
    EXPECT_EQ(messier_number_of_ngc(6634), 0);
    EXPECT_EQ(messier_number_of_ngc(0), 0);  // M25, M40 and M45 have no NGC number
    EXPECT_EQ(messier_number_of_ngc(224), 31);
    EXPECT_EQ(messier_number_of_ngc(6603), 24);
    EXPECT_EQ(messier_ngc_number(40), 0);
    EXPECT_EQ(messier_ngc_number(111), 0);
    char text[16];
    // The M name needs the PGC number to agree as well as the NGC number: 4486 gives M87 with
    // 41361, but stays 4486 with 41360. NGC 4303 is M61, yet PGC 1 does not match it, so the plain
    // number is printed.
    EXPECT_STREQ(deep_sky_number_text(text, 4486, 41361), "M87");
    EXPECT_STREQ(deep_sky_number_text(text, 4486, 41360), "4486");
    EXPECT_STREQ(deep_sky_number_text(text, 5866, 53933), "M102");
    EXPECT_STREQ(deep_sky_number_text(text, 4303, 1), "4303");
    // The sign and range of the number choose the catalogue: negative is IC, and above 10000 is
    // UGC with 10000 taken off, so 10454 prints as UGC 454.
    EXPECT_STREQ(deep_sky_number_text(text, -4725, 0), "IC 4725");
    EXPECT_STREQ(deep_sky_number_text(text, 10454, 0), "UGC 454");
}

// The byte code is piecewise linear with growing steps. From 175 to 194, 19 codes cover 760
// hundredths, or 40 each; later ranges work out at 130, 250, 1000 and 2000 each. The ranges do not
// join in strict order: 194 decodes to 2510 and 195 to 2500, so compare decoded sizes rather than
// codes.
TEST(DeepSkySizes, SizeCodesAtTheirBoundaries) {
    struct Case {
        int code, hundredths;
    } bytes[] = {{0, 0},        {174, 1740},    {175, 1750},    {194, 2510},     {195, 2500},
                 {214, 4970},   {215, 5000},    {234, 9750},    {235, 10000},    {244, 19000},
                 {245, 20000},  {255, 40000}};
    for (const Case& c : bytes) EXPECT_EQ(decode_size_byte(c.code), c.hundredths) << c.code;
    // The nibble form is the low half shifted left by the high half: 0x23 is 3 << 2 = 12, and 0xF1
    // is 1 << 15 = 32768, which does not fit in a signed 16-bit value.
    EXPECT_EQ(decode_size_nibble(0x00), 0);
    EXPECT_EQ(decode_size_nibble(0x0F), 15);
    EXPECT_EQ(decode_size_nibble(0x23), 12);
    EXPECT_EQ(decode_size_nibble(0xF1), 32768);
}

TEST(GalaxyRecords, CodeByteExtendsThePgcNumberAndGivesTheSuffix) {
    auto r = galaxy_record(10, 10, 1234, 0x1234, 120, 50, 30, 64);
    r[14] = 35;  // 35 >= 30: +0x20000, reduced 5; 35 mod 3 = 2: +0x10000; 5 / 3 = 1: "A"
    GalaxyRecord g;
    decode_galaxy_record(r.data(), false, &g);
    EXPECT_EQ(g.pgc, 0x1234 + 0x30000);
    EXPECT_EQ(g.suffix, 'A');
    char name[32];
    EXPECT_STREQ(galaxy_name(name, g), "1234A");

    // The helper gets just the low word of 80000, which is 14464, so bit 16 has to be put into the
    // code byte by hand on the next line.
    std::vector<uint8_t> extended = galaxy_record(10, 10, 0, 80000 & 0xFFFF, 0, 0, 0, 0);
    extended[14] = 2;   // bit 16 of 80000
    extended.push_back(static_cast<uint8_t>(-1));  // the extension byte: -1 x 0x40000
    decode_galaxy_record(extended.data(), true, &g);
    // The extension byte is signed, so -1 takes the number below zero: 80000 - 262144 = -182144.
    EXPECT_EQ(g.pgc, 80000 - 0x40000);
    // Index 15 is the byte pushed above, right after the 15 bytes of the plain record. With 0
    // there, the extended form decodes to the same number as the plain one.
    extended[15] = 0;
    decode_galaxy_record(extended.data(), true, &g);
    EXPECT_STREQ(galaxy_name(name, g), "LEDA 80000");
    // With no NGC number the name falls back to the PGC number, and its size chooses the prefix:
    // 73197 is still PGC, while 80000 is LEDA.
    g.pgc = 73197;
    EXPECT_STREQ(galaxy_name(name, g), "PGC 73197");
}

// The rows sit at the turning points of the naming sequence. R to Z take 1 to 9; RR to ZZ take the
// next 45 numbers, 10 to 54, as the second letter is not before the first. AA to AZ without J take
// 25 numbers, 55 to 79, and the pairs end with QZ at 334. From 335 the name is V and the number;
// zero and negative numbers give an empty name.
TEST(VariableDesignation, NumbersWithinAConstellation) {
    struct Case {
        int number;
        const char* name;
    } cases[] = {{1, "R"},    {9, "Z"},     {10, "RR"},   {18, "RZ"},     {19, "SS"},    {54, "ZZ"},
                 {55, "AA"},  {63, "AI"},   {64, "AK"},   {79, "AZ"},     {80, "BB"},    {334, "QZ"},
                 {335, "V335"}, {2000, "V2000"}, {0, ""}, {-3, ""}};
    char out[kVariableDesignationSize];
    for (const Case& c : cases) {
        variable_star_designation(out, c.number);
        EXPECT_STREQ(out, c.name) << c.number;
    }
    // Every two-letter name is distinct and none holds a J.
    std::set<std::string> names;
    for (int n = 10; n <= 334; ++n) {
        variable_star_designation(out, n);
        EXPECT_EQ(std::strchr(out, 'J'), nullptr) << n;
        EXPECT_LE(out[0], out[1]) << n;
        names.insert(out);
    }
    // Numbers 10 to 334 are 325 values, so a set of that size means that no two of them share a
    // name.
    EXPECT_EQ(names.size(), 325u);
}

// The layer over a small data tree: the small variable file with the entries given, the
// type file and a chart looking at the place of the fixture's objects.
class VariableLayer : public WorkFolderTest {
  protected:
    // The order matters: the folders must exist and the data roots must be set before the type
    // file is loaded. No variable block file is written here; a test that needs one calls install.
    void SetUp() override {
        WorkFolderTest::SetUp();
        base = folder; // the test's data tree and working folder go below it
        fs::create_directories(base / "root" / "variable");
        fs::create_directories(base / "home");
        set_working_folder(base / "home");
        // Kept in a member, so the pointer passed on the next line stays valid for the whole test.
        roots = (base / "root").string();
        set_data_roots(roots.c_str());
        engine_state.data_edition = 8;
        // Type 1 puts the typical magnitude at 9/9 (the faintest), type 2 at 0 (the
        // brightest), type 3 has none.
        std::ofstream(base / "root/variable/var_type.dat") << "        x0 unknown\n"
                                                             "M       90 Mira\n"
                                                             "EA      00 Algol\n"
                                                             "*       x0 none\n";
        // The temporary stream above is flushed and closed at the end of its statement, so the
        // type file is complete on disk when it is loaded here.
        load_variable_types(1);
        chart = std::make_unique<ChartState>();
        chart->width_px = 800;
        chart->height_px = 600;
        // Limits are in tenths of a magnitude: 100 is 10.0 here, and the class limits of 150 below
        // are 15.0.
        chart->faint_limit_x10 = 100;
        chart->bright_limit = -50;
        for (int i = 0; i < kClassCount; ++i) {
            chart->class_bits[i] = 1 | 4;
            chart->class_faint_limits[i] = 150;
            chart->class_colours[i] = 0x00FF00 + i;
        }
        centre(150, 20, 10);
    }
    // The open block files and the block cache live outside the fixture, so they are emptied here;
    // otherwise blocks from one test's file could be served to the next test.
    void TearDown() override {
        close_catalogue_block_files();
        while (free_cache_memory() == 0) {
        }
        load_variable_types(1);
        // Null unless a listing was cut short, because list() closes the file and clears the
        // pointer itself.
        if (chart->list_file) std::fclose(chart->list_file);
        WorkFolderTest::TearDown();
    }
    // Points the chart at a place with a field of the given width. Right ascension is negated, as
    // in pick_at, and the two must agree or the cursor lands away from the object.
    void centre(double ra_deg, double dec_deg, double width_deg) {
        Projection& p = chart->projection;
        p = Projection{};
        p.type = kProjGnomonic;
        p.centre_ra = -ra_deg * kDegToRad;
        p.centre_dec = dec_deg * kDegToRad;
        p.centre_x = chart->width_px / 2.0;
        p.centre_y = chart->height_px / 2.0;
        p.view_x1 = chart->width_px;
        p.view_y1 = chart->height_px;
        // Pixels per radian across the width: 800 pixels over 10 degrees is 80 pixels a degree, or
        // about 4584 a radian.
        p.scale = chart->width_px / (width_deg * kDegToRad);
        // Must follow the assignments above, since it prepares the projection from the fields as
        // they stand.
        prepare_projection(&p);
        chart->field_width = width_deg;
    }
    // Builds the block file from the entries and replaces the one in the test's tree. An ASSERT
    // that fails here leaves only this helper; the calling test carries on.
    void install(const std::vector<VariableBlockEntry>& entries) {
        VariableFiles files;
        ASSERT_EQ(build_variable_files(entries, &files), 0);
        ASSERT_EQ(write_file_atomically((base / "root/variable/sm_var.lmp").c_str(), files.small), 0);
        // Without closing the files and emptying the cache, later reads could still get blocks of
        // the file just replaced.
        close_catalogue_block_files();
        while (free_cache_memory() == 0) {
        }
    }
    // The corners are in hundred-thousandths of a degree: 145 to 155 in right ascension and 15 to
    // 25 in declination, which surrounds the field centred on 150, 20.
    SkyCorner lo() const { return {14500000, 1500000}; }
    SkyCorner hi() const { return {15500000, 2500000}; }
    // Puts the cursor on the pixel where the position projects, runs the layer in the pick pass
    // and returns what it found. If nothing is picked, the result is the freshly reset FoundObject
    // with just the cursor set, which is why tests can check for a miss by comparing kind or
    // number.
    FoundObject pick_at(double ra_deg, double dec_deg) {
        int x = 0, y = 0;
        const double pos[2] = {-ra_deg * kDegToRad, dec_deg * kDegToRad};
        sky_to_pixel(chart.get(), pos, &x, &y);
        chart->pass_mode = Pass::kPick;
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        // The cursor's y counts from the opposite edge to the projected y, hence the flip: on the
        // 600-pixel chart, y = 220 becomes 380.
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        // The best distance and the floor are reset for each pick, so that an earlier pick cannot
        // influence this one.
        chart->pick_best = 10000.0;
        chart->pick_floor = -1.0;
        EXPECT_EQ(draw_variable_and_deep_sky(chart.get(), lo(), hi(), false), 0);
        chart->pass_mode = Pass::kDraw;
        return chart->found;
    }
    // Runs the layer with a list file open and returns the text written. The limit is in tenths of
    // a magnitude and travels in list_kind, so 125 means 12.5. Listing uses the pick pass too; the
    // open file is what makes it a listing.
    std::string list(int limit = 100) {
        const fs::path path = base / "home" / "list.txt";
        chart->list_file = std::fopen(path.c_str(), "w");
        chart->list_kind = limit;
        chart->pass_mode = Pass::kPick;
        draw_variable_and_deep_sky(chart.get(), lo(), hi(), false);
        chart->pass_mode = Pass::kDraw;
        // Closed before reading, so that buffered lines reach the disk.
        std::fclose(chart->list_file);
        // Cleared so that later picks do not write to a closed file and TearDown does not close it
        // twice.
        chart->list_file = nullptr;
        return read_file(path.string());
    }
    fs::path base;
    std::string roots;
    std::unique_ptr<ChartState> chart;
};

// Wraps a record for the block writer. Section 0 holds variable stars, 1 galaxies and 2 other
// deep-sky objects. The position is given both here and inside the packed record, so callers must
// pass the same values to both.
VariableBlockEntry entry(int section, double ra, double dec, std::vector<uint8_t> bytes) {
    return {section, ra, dec, true, std::move(bytes)};
}

}  // namespace

TEST_F(VariableLayer, TypeTablePlacesTheTypicalMagnitudeBetweenTheExtremes) {
    // Brightest 8.0, faintest 12.0 with the limit at 10.0: the Mira sits at 12.0 and is not
    // shown, the Algol star at 8.0 is; a star of a type without a magnitude never is.
    const int leo = 1 + constellation_index("Leo");  // the record's byte counts from 1
    install({entry(0, 150.0, 20.0, variable_record(150.0, 20.0, 1, leo, 1, 120, 80)),
             entry(0, 151.0, 21.0, variable_record(151.0, 21.0, 2, leo, 2, 120, 80)),
             entry(0, 149.0, 19.0, variable_record(149.0, 19.0, 3, leo, 3, 120, 80))});
    // The Mira's typical magnitude is 8.0 + (12.0 - 8.0) x 9/9 = 12.0, beyond the limit of 10.0.
    // The check is on the number, so it holds whether the pick finds nothing or another star.
    EXPECT_NE(pick_at(150.0, 20.0).number, 1);
    const FoundObject f = pick_at(151.0, 21.0);
    EXPECT_EQ(f.kind, kKindVariable);
    EXPECT_EQ(f.number, 2);
    // Detail is 5 for a star named within a constellation and 6 for an NSV star, as the next test
    // shows. The second extra value is the star's type.
    EXPECT_EQ(f.detail, 5);
    EXPECT_EQ(f.extra[1], 2);
    EXPECT_EQ(f.tag_bytes[0], leo);
    // At 13.0 the Mira at 12.0 comes inside the limit. The type 3 star stays hidden, so it is the
    // missing typical magnitude that excludes it, not the limit.
    chart->faint_limit_x10 = 130;
    EXPECT_EQ(pick_at(150.0, 20.0).number, 1);
    EXPECT_NE(pick_at(149.0, 19.0).number, 3);
    // The list's magnitude limit (12.5) lets both drawable stars through.
    const std::string lines = list(125);
    EXPECT_NE(lines.find("^R Leo//ggR Leo^"), std::string::npos) << lines;
    EXPECT_NE(lines.find("^S Leo//ggS Leo^"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("T Leo"), std::string::npos) << lines;
}

// The shift applies to the label alone: record 10361 is listed as NSV10360, while a pick still
// returns 10361. Code that looks the star up again must therefore use the stored number, not the
// text.
TEST_F(VariableLayer, NsvNumbersAboveTheGapAreLabelledOneLower) {
    install({entry(0, 150.0, 20.0, variable_record(150.0, 20.0, 10361, 'Z', 0, 90, 0)),
             entry(0, 151.0, 21.0, variable_record(151.0, 21.0, 10360, 'Z', 0, 90, 0))});
    const std::string lines = list();
    EXPECT_NE(lines.find("NSV10360//"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("NSV10361"), std::string::npos) << lines;
    // Both are there: 10360 keeps its number.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    const FoundObject f = pick_at(150.0, 20.0);
    EXPECT_EQ(f.detail, 6);
    EXPECT_EQ(f.number, 10361);
}

TEST_F(VariableLayer, GalaxiesAndClustersPickWithTheirNumbers) {
    // The first galaxy carries both numbers that M87 needs. The second has no NGC number, so its
    // name comes from PGC 80000. The cluster has magnitude 8.0 and the nibble size 0x3A, which is
    // 10 << 3 = 80.
    install({entry(1, 150.0, 20.0, galaxy_record(150.0, 20.0, 4486, 41361, 96, 60, 55, 100)),
             entry(1, 151.0, 21.0, galaxy_record(151.0, 21.0, 0, 80000, 150, 20, 10, 0)),
             entry(2, 149.0, 19.0, object_record(149.0, 19.0, 0, 6637, 0x3A, 80, 12))});
    FoundObject f = pick_at(150.0, 20.0);
    EXPECT_EQ(f.kind, kKindGalaxy);
    EXPECT_STREQ(f.text, "M87");
    EXPECT_EQ(f.ids[0], 41361);
    EXPECT_EQ(f.number, 4486);
    // Sizes are returned decoded, at 10 hundredths a code in this range: 60 becomes 600 and 55
    // becomes 550.
    EXPECT_EQ(f.extra[0], 600);
    EXPECT_EQ(f.extra[1], 550);
    // This galaxy is at 15.0, far beyond the chart's limit of 10.0 that hides variable stars, and
    // is still picked.
    f = pick_at(151.0, 21.0);
    EXPECT_STREQ(f.text, "LEDA 80000");
    EXPECT_EQ(f.ids[0], 80000);
    f = pick_at(149.0, 19.0);
    EXPECT_EQ(f.kind, kKindDeepSky);
    EXPECT_STREQ(f.text, "M 69");
    EXPECT_EQ(f.ids[1], 6637);
    EXPECT_EQ(f.detail, 11);
    EXPECT_EQ(f.extra[2], 10 * (10 << 3) / 10);
    // Hidden classes hide: galaxies of class 2 only, the cluster by classes 11, 1 and 0.
    chart->class_bits[2] = 0;
    chart->class_bits[1] = 0;
    chart->class_bits[0] = 0;
    // With classes 0, 1 and 2 off the galaxy is gone, but the cluster is still picked because
    // class 11 alone is enough to show it.
    EXPECT_NE(pick_at(151.0, 21.0).kind, kKindGalaxy);
    EXPECT_EQ(pick_at(149.0, 19.0).kind, kKindDeepSky);
    chart->class_bits[11] = 2;  // limit mode: 8.0 is not brighter than the limit 5.0
    chart->class_faint_limits[11] = 50;
    EXPECT_NE(pick_at(149.0, 19.0).kind, kKindDeepSky);
    // Listed with the links that find them again, their magnitudes and kinds.
    for (int i = 0; i < kClassCount; ++i) chart->class_bits[i] = 1;
    // The limit for class 11 is still 5.0 here, yet M 69 at 8.0 is listed, because bit 1 shows a
    // class without applying its limit.
    const std::string lines = list();
    EXPECT_NE(lines.find("^M87//ggM87^"), std::string::npos) << lines;
    EXPECT_NE(lines.find("^LEDA 80000//ggLEDA 80000^"), std::string::npos) << lines;
    EXPECT_NE(lines.find("^M 69//ggM 69^"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" 8.0 10005\n"), std::string::npos) << lines;
}

TEST_F(VariableLayer, CountsThatRunPastTheBlockAreNotUsed) {
    // A block whose galaxy count claims 200 records in a handful of bytes: the variable
    // stars before it are still handled, nothing is read past the block.
    install({entry(0, 150.0, 20.0, variable_record(150.0, 20.0, 2, 48, 2, 90, 80))});
    std::string bytes = read_file((base / "root/variable/sm_var.lmp").string());
    // Find the tile block that holds the record (count 1) and raise its galaxy count.
    const size_t at = bytes.find(std::string("\x01\x00", 2));
    ASSERT_NE(at, std::string::npos);
    // After the two-byte star count and the one star record comes the galaxy count; setting its
    // low byte to 200 claims far more records than the block holds.
    bytes[at + 2 + VARIABLE_RECORD_BYTES] = static_cast<char>(200);
    std::ofstream(base / "root/variable/sm_var.lmp", std::ios::binary) << bytes;
    // The file was rewritten without install, so the files and cached blocks have to be dropped
    // here, or the undamaged block could be used.
    close_catalogue_block_files();
    while (free_cache_memory() == 0) {
    }
    EXPECT_EQ(pick_at(150.0, 20.0).kind, kKindVariable);
}

// No install call is made, so the tree has no variable block file. The block reader answers with
// null, and the layer turns that into -3 instead of the 0 that pick_at expects.
TEST_F(VariableLayer, MissingFileReportsAMissingBlock) {
    int records = 0;
    EXPECT_EQ(get_variable_block(6, 0, &records), nullptr);
    EXPECT_EQ(draw_variable_and_deep_sky(chart.get(), lo(), hi(), false), -3);
}

TEST(DeepSkySymbols, EverySymbolAndTheGalaxyEllipseRenderInGhostscript) {
    DrawSurface s;
    init_surface(s, 600, 400);
    PsCapture ps;
    s.ps_file = ps.f;
    ChartState chart{};
    chart.surface = &s;
    chart.width_px = 600;
    chart.height_px = 400;
    chart.symbol_size_px = 12;
    chart.symbol_size = 12;
    // 600 pixels over 2 degrees is 300 pixels a degree, or 5 an arcminute; the ellipse sizes below
    // rest on this.
    chart.projection.scale = 600 / (2 * kDegToRad);
    for (int i = 0; i < kClassCount; ++i) chart.class_colours[i] = 0xFF0000;
    const int codes[] = {DSO_OPEN_CLUSTER,     DSO_CLUSTER_WITH_NEBULA, DSO_GLOBULAR_CLUSTER, DSO_DIFFUSE_NEBULA,
                         DSO_DARK_NEBULA,      DSO_PLANETARY_NEBULA,    DSO_GALAXY,           DSO_GALAXY_CLUSTER};
    int x = 40, bits = 0;
    for (int code : codes) {
        // Each call returns its legend bit. Eight symbols can fill all eight bits of 0xFF only if
        // no two return the same one.
        bits |= draw_deep_sky_symbol(&chart, code, x, 100, 15);
        x += 60;
    }
    EXPECT_EQ(bits, 0xFF);  // each symbol its own legend bit
    // The angle byte divides the circle into 256 parts, so 32 is 45 degrees. Sizes are in
    // hundredths of an arcminute. On the page y is measured from the other edge: 400 - 250 = 150.
    draw_galaxy_ellipse(&chart, 300, 250, 3000, 1000, 32);  // 30' by 10' at 45 degrees
    draw_galaxy_ellipse(&chart, 100, 250, 3000, 0, 0);      // no minor axis: the symbol
    draw_galaxy_ellipse(&chart, 500, 250, 100, 50, 32);     // 1' is 5 pixels: the symbol
    const std::string page = ps.text();
    for (const char* procedure : {" openclus\n", " openclusneb\n", " globclus\n", " diffneb\n", " darkneb\n",
                                  " planneb\n", " galaxysym\n", " galclus\n"})
        EXPECT_NE(page.find(procedure), std::string::npos) << procedure;
    // 30' at 300 pixels a degree: half axes 75 and 25, turned to (630 + 45) mod 360 = 315.
    EXPECT_NE(page.find("300 150 75 25 315 galaxy\n"), std::string::npos) << page;
    EXPECT_NE(page.find("100 150 6 galaxysym\n"), std::string::npos) << page;
    EXPECT_NE(page.find("500 150 6 galaxysym\n"), std::string::npos) << page;
    EXPECT_EQ(render_with_ghostscript(page, "deep_sky_symbols"), "");
}

// Draws to a recording device and judges the symbol's shape by how far its lines reach above the
// centre.
TEST(DeepSkySymbols, GalaxySymbolWithoutASymbolSizeIsStillDrawn) {
    DrawSurface s;
    init_surface(s, 200, 200);
    RecordingDc dc;
    s.dc = &dc;
    ChartState chart{};
    chart.surface = &s;
    chart.symbol_size = 0;  // no galaxy-size setting: no division by zero, a half-flat symbol
    chart.galaxy_minor_axis = 6;
    chart.projection.scale = 1000;
    draw_deep_sky_symbol(&chart, DSO_GALAXY, 100, 100, 20);
    // Starts at the centre's own y, so if no line is drawn it stays 100 and the first check below
    // fails.
    int top = 100;
    for (const auto& l : dc.lines) top = std::min(top, std::min(l.y0, l.y1));
    EXPECT_LT(top, 95);  // the ellipse has height
    EXPECT_GT(top, 80);  // and is flatter than a circle
}
