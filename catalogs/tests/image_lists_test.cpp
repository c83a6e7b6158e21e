// The image layer: list-line checks, the display stretches, delta-coded rows, FITS images of
// every integer and float BITPIX, gzip files and tile-compressed images (written by
// astropy.io.fits at test time) drawn on a chart, colour plates merged with the screen
// rendered headless, negatives, the least drawn size, picking, missing files, restacking, the
// tile cache and the tile lists of the field. The FITS chart is saved as a PNG under the
// build's test-output folder.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogs/image_lists.h"
#include "catalogs/sky_tiling.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/object_kind.h"
#include "platform/qt/gdi_qt.h"
#include "ephemkit/constants.h"

namespace {

constexpr int W = 640, H = 480;
constexpr double kRa = 150.0, kDec = 20.0; // chart centre, degrees

// A list line with the corners of a square of half-size s degrees around (ra, dec): corners
// 0 and 1 on the south edge (the last image row), 2 and 3 on the north edge; RA grows east.
std::string image_line(double ra, double dec, double s, const std::string& rest, char channel = ' ') {
    const double c[4][2] = {{ra + s, dec - s}, {ra - s, dec - s}, {ra + s, dec + s}, {ra - s, dec + s}};
    char buf[200];
    int n = std::snprintf(buf, sizeof buf, "%c", channel);
    for (auto& k : c) n += std::snprintf(buf + n, sizeof buf - n, "%8.4f %8.4f  ", k[0], k[1]);
    std::string line(buf);
    line.resize(75, ' ');
    return line + ' ' + rest; // column 75: the keep mark or a blank

}

class ImageChart : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;
    std::unique_ptr<QtDeviceContext> dc;

    void SetUp() override {
        WorkFolderTest::SetUp();
        gdi_ensure_gui_application();
        const int slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, W, H);
        dc = std::make_unique<QtDeviceContext>(W, H);
        chart->surface->dc = dc.get();
        chart->surface->colour_count = 256;
        chart->surface->display_mode = 0;
        chart->pass_mode = Pass::kDraw;
        chart->image_negative = 0;
        chart->projection.centre_ra = -kRa * kDegToRad;
        chart->projection.centre_dec = kDec * kDegToRad;
        set_zoom_level(chart, 7, 0);
        prepare_projection(&chart->projection);
    }
    void TearDown() override {
        if (chart) chart->surface->dc = nullptr;
        for (int s = 0; s < kChartSlotCount; ++s) api_free_chart(s);
        api_shutdown();
        WorkFolderTest::TearDown();
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream f(folder / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void pixel_of(double ra, double dec, int* x, int* y) {
        const double p[2] = {-ra * kDegToRad, dec * kDegToRad};
        ASSERT_EQ(sky_to_pixel(chart, p, x, y), 0);
    }
    int grey_at(double ra, double dec) {
        int x = 0, y = 0;
        pixel_of(ra, dec, &x, &y);
        const int c = dc->get_pixel(x, y);
        EXPECT_EQ(colour_red(c), colour_blue(c)) << "not grey at " << x << "," << y;
        EXPECT_GE(c, 0) << "off the chart at " << x << "," << y;
        return colour_green(c);
    }
    void clear() { dc->image().fill(Qt::black); }
    // Writes a FITS image; its data offset, or -1 when astropy is not there.
    long write_fits(const std::string& name, const char* kind, int w, int h, const char* top, const char* bottom) {
        const std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/write_image_fits.py' '" +
                                (folder / name).string() + "' " + kind + " " + std::to_string(w) + " " +
                                std::to_string(h) + " " + top + " " + bottom + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        long offset = -1;
        if (std::fscanf(p, "%ld", &offset) != 1) offset = -1;
        pclose(p);
        return offset;
    }
};

TEST(ImageStretch, LevelsAndTypes) {
    struct Case {
        unsigned value;
        int lo, hi, want;
    };
    const Case cases[] = {
        {1000, 1000, 2000, 0},  {999, 1000, 2000, 0},    {1999, 1000, 2000, 255}, // 999 * 256 / 1000
        {2000, 1000, 2000, 255}, {65535, 1000, 2000, 255}, {1500, 1000, 2000, 128},
        {5, 5, 5, 0},           {6, 5, 5, 255}, // equal levels divide by nothing
    };
    for (const Case& c : cases) EXPECT_EQ(stretch_16(c.value, c.lo, c.hi), c.want) << c.value << " " << c.lo << ".." << c.hi;
    EXPECT_EQ(stretch_float(std::nanf(""), 0, 10), 0);
    EXPECT_EQ(stretch_float(-1.0f, 0, 10), 0);
    EXPECT_EQ(stretch_float(2.5f, 0, 10), 63);
    EXPECT_EQ(stretch_float(10.0f, 0, 10), 255);
    EXPECT_EQ(stretch_int32(350, 100.7, 1100.9), 63); // 250 * 255 / 1000
    EXPECT_EQ(stretch_int32(-2000000000, 100, 1100), 0);
    EXPECT_EQ(stretch_int32(0, -2000000000.0, 2000000000.0), 127);
}

TEST(ImageDeltaRows, PlainDeltaEscapesAndBounds) {
    auto run = [](std::vector<unsigned char> bytes, int width, std::vector<uint16_t>* out) {
        FILE* f = tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
        out->assign(width, 0);
        std::vector<unsigned char> work(delta_row_work_size(width));
        const int rc = read_delta_row(out->data(), work.data(), width, f);
        std::fclose(f);
        return rc;
    };
    std::vector<uint16_t> v;
    // A count of twice the width: plain values, even where a byte is 0x80.
    ASSERT_EQ(run({6, 0, 0x80, 0x01, 2, 0, 3, 0}, 3, &v), 0);
    EXPECT_EQ(v, (std::vector<uint16_t>{0x0180, 2, 3}));
    // First value, +5, -3, an escaped plain value, +1.
    ASSERT_EQ(run({8, 0, 0xE8, 0x03, 5, 0xFD, 0x80, 0x10, 0x27, 1}, 5, &v), 0);
    EXPECT_EQ(v, (std::vector<uint16_t>{1000, 1005, 1002, 10000, 10001}));
    // A count larger than any coding of the width, and a row that stops short.
    EXPECT_EQ(run({0xFF, 0x7F, 1, 2, 3}, 3, &v), -1);
    EXPECT_EQ(run({3, 0, 0xE8, 0x03, 5}, 3, &v), -1);
}

TEST_F(ImageChart, LineColumnChecks) {
    const std::string good = image_line(kRa, kDec, 0.5, "0 100 10 10 0 2 x.fit");
    ImageLine image;
    ASSERT_EQ(parse_image_line(chart, &image, good.c_str()), 0);
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(good.substr(image.name_at), "x.fit");
    EXPECT_LT(image.corners[0][0], image.corners[1][0]) << "east is to the left";
    EXPECT_GT(image.corners[0][1], image.corners[2][1]) << "north is up";

    std::string blank_dec = good, no_blank = good, five = good, wide_ra = good, keep = good;
    blank_dec.replace(10, 8, " -5.1234");
    no_blank.replace(10, 8, "-5.1234 ");
    five.replace(10, 8, "-5.12345");
    wide_ra.replace(1, 8, "1234.567");
    keep[75] = 'd';
    EXPECT_EQ(parse_image_line(chart, &image, blank_dec.c_str()), 0);
    EXPECT_EQ(parse_image_line(chart, &image, no_blank.c_str()), -1);
    EXPECT_EQ(parse_image_line(chart, &image, five.c_str()), -1);
    EXPECT_EQ(parse_image_line(chart, &image, wide_ra.c_str()), -1);
    EXPECT_EQ(parse_image_line(chart, &image, keep.c_str()), 0);
    for (const char* rest : {"0 100 0 10 0 2 x.fit", "0 100 10 -1 0 2 x.fit", "0 100 10 10 0 2", "0 100 x"})
        EXPECT_EQ(parse_image_line(chart, &image, image_line(kRa, kDec, 0.5, rest).c_str()), -1) << rest;
}

TEST_F(ImageChart, FitsImagesOfEachBitpixAreStretchedOntoTheChart) {
    struct Case {
        const char* kind;
        const char* top;
        const char* bottom;
        const char* levels;
        int type, want_top, want_bottom;
    };
    const Case cases[] = {
        {"uint8", "60", "200", "0 255", 2, 60, 200},
        {"int16", "250", "900", "0 1000", 1, 64, 230},
        {"uint16", "40000", "60000", "32768 65535", 1, 56, 212}, // BZERO 32768 flips the top bit
        {"int32", "350", "1100", "100 1100", 7, 63, 255},
        {"float32", "2.5", "nan", "0 10", 6, 63, 0},
        // Read through the FITS library (the offset field names the unit): 64-bit values, a
        // gzip file and a tile-compressed image; physical values stretched as floats are.
        {"float64", "2.5", "nan", "0 10", 8, 63, 0},
        {"int16-gz", "250", "900", "0 1000", 8, 63, 229},
        {"int16-fz", "250", "900", "0 1000", 8, 63, 229},
    };
    std::string list;
    for (const Case& c : cases) {
        const std::string name = std::string(c.kind) + ".fits";
        const long offset = write_fits(name, c.kind, 40, 40, c.top, c.bottom);
        if (offset < 0) ORACLE_MISSING() << "python3-astropy is not installed";
        const std::string rest = std::string(c.levels) + " 40 40 " + std::to_string(offset) + " " +
                                 std::to_string(c.type) + " " + (folder / name).string();
        write("images.dat", image_line(kRa, kDec, 1.0, rest) + "\n");
        clear();
        ASSERT_EQ(draw_image_list(chart, "images.dat", 0), 0);
        // The first stored rows lie along corners 2 and 3 (north), the last along 0 and 1.
        EXPECT_EQ(grey_at(kRa, kDec + 0.5), c.want_top) << c.kind;
        EXPECT_EQ(grey_at(kRa, kDec - 0.5), c.want_bottom) << c.kind;
        EXPECT_EQ(grey_at(kRa, kDec + 1.3), 0) << c.kind << ": drawn outside its corners";
        list += image_line(kRa + 0.6 * static_cast<double>(&c - cases - 4), kDec, 0.25, rest) + "\n";
    }
    write("images.dat", list);
    clear();
    ASSERT_EQ(draw_image_list(chart, "images.dat", 0), 0);
    const auto out = std::filesystem::path(PORLA_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(dc->image().save(QString::fromStdString((out / "image_list_fits.png").string()), "PNG"));

    // Levels written high first draw a negative; so does a light background.
    const long offset = write_fits("n.fits", "uint8", 40, 40, "60", "200");
    write("images.dat", image_line(kRa, kDec, 1.0, "255 0 40 40 " + std::to_string(offset) + " 2 n.fits") + "\n");
    clear();
    draw_image_list(chart, "images.dat", 0);
    EXPECT_EQ(grey_at(kRa, kDec + 0.5), 255 - 60);
    chart->surface->display_mode = 1;
    clear();
    draw_image_list(chart, "images.dat", 0);
    EXPECT_EQ(grey_at(kRa, kDec + 0.5), 60);
}

TEST_F(ImageChart, ColourPlatesMergeWithTheScreen) {
    // A plate of grey 100 drawn over a screen of red 200, green 10, blue 50: the blue plate
    // keeps the screen's red and averages green with it, the green plate replaces green only,
    // the red plate keeps the screen's blue and averages green with it.
    const long offset = write_fits("plate.fits", "uint8", 20, 20, "100", "100");
    if (offset < 0) ORACLE_MISSING() << "python3-astropy is not installed";
    const struct {
        char letter;
        int red, green, blue;
    } cases[] = {{'b', 200, 150, 100}, {'g', 200, 100, 50}, {'r', 100, 75, 50}, {' ', 100, 100, 100}};
    for (const auto& c : cases) {
        write("images.dat", image_line(kRa, kDec, 1.0, "0 255 20 20 " + std::to_string(offset) + " 2 plate.fits", c.letter) +
                                "\n");
        dc->image().fill(QColor(200, 10, 50));
        ASSERT_EQ(draw_image_list(chart, "images.dat", 0), 0);
        int x = 0, y = 0;
        pixel_of(kRa, kDec, &x, &y);
        const int word = dc->get_pixel(x, y);
        EXPECT_EQ(colour_red(word), c.red) << "plate '" << c.letter << "'";
        EXPECT_EQ(colour_green(word), c.green) << "plate '" << c.letter << "'";
        EXPECT_EQ(colour_blue(word), c.blue) << "plate '" << c.letter << "'";
    }
}

TEST_F(ImageChart, LeastSizePickAndMissingFile) {
    const long offset = write_fits("a.fits", "uint8", 8, 8, "200", "200");
    if (offset < 0) ORACLE_MISSING() << "python3-astropy is not installed";
    const std::string line = image_line(kRa, kDec, 0.5, "0 255 8 8 " + std::to_string(offset) + " 2 sub\\a.fits");
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::rename(folder / "a.fits", folder / "sub" / "a.fits");
    write("images.dat", "# a comment line\n" + line + "\n");
    ImageLine image;
    ASSERT_EQ(parse_image_line(chart, &image, line.c_str()), 0);
    const int side = static_cast<int>(std::floor(image.corners[1][0] - image.corners[0][0]));
    ASSERT_GT(side, 20);

    for (int least : {side + 1, side - 1}) {
        set_config("MIN_IMG_SIZE", std::to_string(least).c_str());
        clear();
        draw_image_list(chart, "images.dat", 0);
        EXPECT_EQ(grey_at(kRa, kDec), least > side ? 0 : 200) << least;
        // Picking next to corner 0 finds the image only when it is big enough to draw.
        chart->found = FoundObject{};
        begin_pick(chart, static_cast<int>(image.corners[0][0]) + 1, static_cast<int>(image.corners[0][1]), 0);
        chart->pass_mode = Pass::kPick;
        start_pick_pass(chart);
        draw_image_list(chart, "images.dat", 0);
        chart->pass_mode = Pass::kDraw;
        if (least > side) {
            EXPECT_NE(chart->found.kind, kKindImage);
            continue;
        }
        ASSERT_EQ(chart->found.kind, kKindImage);
        EXPECT_STREQ(chart->found.text, "a.fits");
        EXPECT_STREQ(chart->found.text + 7, "images.dat");
        EXPECT_EQ(chart->found.number, 255);
        EXPECT_EQ(chart->found.detail, ' ');
        EXPECT_EQ(chart->found.extra[2], 1) << "the line's index counts the comment";
    }
    // A missing file: its outline in palette entry 15, nothing inside.
    set_config("MIN_IMG_SIZE", "0");
    const std::string missing = image_line(kRa, kDec, 0.5, "0 255 8 8 0 2 gone.fits");
    clear();
    EXPECT_EQ(draw_image(chart, missing.c_str(), 0, "images.dat"), -2);
    int x = 0, y = 0;
    pixel_of(kRa, kDec - 0.5, &x, &y);
    bool outline = false;
    for (int dy = -2; dy <= 2; ++dy) outline |= (dc->get_pixel(x, y + dy) & 0xFFFFFF) != 0;
    EXPECT_TRUE(outline);
    EXPECT_EQ(grey_at(kRa, kDec), 0);
    EXPECT_EQ(draw_image_list(chart, "nothing.dat", 0), -1);
}

TEST_F(ImageChart, StackingBringsTheOtherImageOnTop) {
    const std::string a = image_line(kRa, kDec, 0.5, "0 255 8 8 0 2 a.fits");
    const std::string b = image_line(kRa + 0.2, kDec, 0.5, "0 255 8 8 0 2 b.fits");
    const std::string far = image_line(kRa + 90, kDec, 0.5, "0 255 8 8 0 2 far.fits");
    write("images.dat", "#c\n" + a + "\n" + far + "\n" + b + "\n");
    EXPECT_EQ(cycle_stacked_images(chart, "images.dat"), 2);
    EXPECT_EQ(read("images.dat"), "#c\n" + far + "\n" + b + "\n" + a + "\n");
    EXPECT_EQ(cycle_stacked_images(chart, "images.dat"), 2);
    EXPECT_EQ(read("images.dat"), "#c\n" + far + "\n" + a + "\n" + b + "\n");
    write("images.dat", a + "\n" + far + "\n");
    EXPECT_EQ(cycle_stacked_images(chart, "images.dat"), 1);
    EXPECT_EQ(read("images.dat"), a + "\n" + far + "\n");
    EXPECT_EQ(cycle_stacked_images(chart, "nothing.dat"), -1);
}

TEST_F(ImageChart, TileCacheDeletesTheOldestTileOnly) {
    // A damaged cache naming a file of the user's: it is never deleted.
    write("imgcache.dat", "notes.tx");
    write("notes.tx.fit", "mine");
    char name[16];
    for (int i = 0; i < 11; ++i) {
        std::snprintf(name, sizeof name, "0100%04x", i);
        write(std::string(name) + ".fit", "tile");
        update_image_cache(10, name);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "01000000.fit"));
    EXPECT_TRUE(std::filesystem::exists(folder / "01000001.fit"));
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.tx.fit"));
    update_image_cache(10, "01000001"); // used again: now the newest
    update_image_cache(10, "0100000b");
    EXPECT_TRUE(std::filesystem::exists(folder / "01000001.fit"));
    EXPECT_FALSE(std::filesystem::exists(folder / "01000002.fit"));
    update_image_cache(0, nullptr);
    const std::string saved = read("imgcache.dat");
    ASSERT_EQ(saved.size(), 80u);
    EXPECT_EQ(saved.substr(0, 16), "0100000b01000001");
}

TEST_F(ImageChart, ATileIsExpandedOnceAndDrawnFromTheCacheAfterwards) {
    // The packed set "images\imgda007.lmp" holds a tile's FITS bytes at 3072; a stand-in
    // decompressor records its arguments and writes the tile from the piece it is given.
    const long data_at = write_fits("tile.src", "uint8", 40, 40, "90", "90");
    if (data_at < 0) ORACLE_MISSING() << "python3-astropy is not installed";
    const std::string tile = read("tile.src");
    std::filesystem::create_directories(folder / "images");
    write("images/imgda007.lmp", std::string(3072, 'x') + tile + "trailing bytes");
    write("hdecomp.exe", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> hdecomp.log\ncp \"$3\" \"$2.fit\"\n");
    std::filesystem::permissions(folder / "hdecomp.exe", std::filesystem::perms::owner_all);
    chart->image_index_low = 0;
    chart->image_index_high = 255;
    chart->image_cache_entries = 10;
    // Columns 76-87 take the chart's tile levels; the order key stands from column 91.
    std::string line = image_line(kRa, kDec, 1.0, "");
    line.resize(76, ' ');
    line += "     0     0 40 40 " + std::to_string(data_at) + " 2 #7:3072," + std::to_string(tile.size());
    write("imgda007.idx", line + "\n");
    for (int pass = 0; pass < 2; ++pass) {
        clear();
        ASSERT_EQ(draw_image_list(chart, "imgda007.idx", 1), 0);
        EXPECT_EQ(grey_at(kRa, kDec), 90) << "pass " << pass;
    }
    EXPECT_EQ(read("hdecomp.log"), "-n 07000003 z.nam\n"); // the second draw reads the cached tile
    EXPECT_EQ(read("07000003.fit"), tile);
    update_image_cache(0, nullptr);
    EXPECT_EQ(read("imgcache.dat").substr(0, 8), "07000003");
}

// The tile lists of the field: the list of the tile under the chart is fetched from the data
// roots into the working folder and drawn; the list of a tile on the far side of the sky is
// neither fetched nor drawn.
TEST_F(ImageChart, TheTileListsOfTheFieldAreFetchedAndDrawn) {
    std::vector<int32_t> tiles(static_cast<size_t>(equal_area_tile_total(10)));
    const SkyCorner centre{int32_t(kRa * 1e5), int32_t(kDec * 1e5)};
    ASSERT_EQ(equal_area_tiles(centre, centre, 10, tiles.data(), nullptr), 1);
    const int32_t near_tile = tiles[0];
    const SkyCorner opposite{int32_t((kRa + 180.0) * 1e5), int32_t(-kDec * 1e5)};
    ASSERT_EQ(equal_area_tiles(opposite, opposite, 10, tiles.data(), nullptr), 1);
    const int32_t far_tile = tiles[0];
    ASSERT_NE(near_tile, far_tile);
    // Both lists would draw a plain 8-bit image over the chart's centre: 90 and 200 grey.
    const std::filesystem::path root = folder / "root";
    std::filesystem::create_directories(root / "images");
    for (auto [tile, grey] : {std::pair{near_tile, 90}, std::pair{far_tile, 200}}) {
        const std::string image = "grey" + std::to_string(grey) + ".raw";
        write(image, std::string(40 * 40, char(grey)));
        char name[32];
        std::snprintf(name, sizeof name, "images/imgda%03d.idx", tile);
        // Columns 76-87 take the chart's tile levels.
        std::string line = image_line(kRa, kDec, 1.0, "");
        line.resize(76, ' ');
        std::ofstream(root / name) << line + "     0     0 40 40 0 2 " + image << "\n";
    }
    set_data_roots((root.string() + "/").c_str());
    chart->image_index_low = 0;
    chart->image_index_high = 255;
    const int box_lo[2] = {int((kRa - 3) * 1e5), int((kDec - 3) * 1e5)};
    const int box_hi[2] = {int((kRa + 3) * 1e5), int((kDec + 3) * 1e5)};
    clear();
    draw_image_tiles(chart, box_lo, box_hi);
    char near_name[32], far_name[32];
    std::snprintf(near_name, sizeof near_name, "imgda%03d.idx", near_tile);
    std::snprintf(far_name, sizeof far_name, "imgda%03d.idx", far_tile);
    EXPECT_TRUE(std::filesystem::exists(folder / near_name));
    EXPECT_FALSE(std::filesystem::exists(folder / far_name));
    EXPECT_EQ(grey_at(kRa, kDec), 90);
}

} // namespace
