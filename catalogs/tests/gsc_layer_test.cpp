// The GSC layer on a region of 12,000 stars: star numbers across the two grid blocks, the
// Tycho duplicates and the error entries left out, the bright limit and non-stellar entries.
#include "catalogs/block_file_writer.h"
#include "catalogs/block_files.h"
#include "catalogs/gsc_layer.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/chart/projection.h"
#include "engine/core/block_cache.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/draw_test_util.h"
#include "platform/paths.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>
#include <tuple>
#include <set>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

constexpr int STARS = 12000;
constexpr int COLUMNS = 120;

class GscLayer : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        base = folder; // the test's data tree and working folder go below it
        fs::create_directories(base / "root" / "text");
        fs::create_directories(base / "root" / "hipp");
        fs::create_directories(base / "root" / "gsc");
        set_working_folder(base / "home");
        root = (base / "root").string();
        set_data_roots(root.c_str());
        engine_state.data_edition = 7;
        engine_state.data_edition_known = true;
        region = small_region_at(static_cast<int32_t>(20.0 * 1e5), static_cast<int32_t>(5.0 * 1e5));
        gsc_region_bounds(corners, region);
        chart = std::make_unique<ChartState>();
        chart->width_px = 1000;
        chart->height_px = 1000;
        chart->faint_limit_x10 = 150;
        chart->bright_limit = -50;
        chart->chart_jd = 2451545.0;
        // A gnomonic chart on the region's centre, a little wider than the region.
        const double ra = (corners[0].ra + corners[1].ra) / 2e5, dec = (corners[0].dec + corners[1].dec) / 2e5;
        const double width = (corners[1].ra - corners[0].ra) / 1e5 * 1.3;
        Projection& p = chart->projection;
        p.type = kProjGnomonic;
        p.centre_ra = -ra * kDegToRad;
        p.centre_dec = dec * kDegToRad;
        p.centre_x = p.centre_y = 500;
        p.view_x1 = p.view_y1 = 1000;
        p.scale = 1000 / (width * kDegToRad);
        prepare_projection(&p);
        chart->field_width = width;
        lo = {corners[0].ra + 1, corners[0].dec + 1};
        hi = {corners[1].ra - 1, corners[1].dec - 1};
    }
    void TearDown() override {
        close_catalogue_block_files();
        while (free_cache_memory() == 0) {
        }
        WorkFolderTest::TearDown();
    }
    // Star n (1-based) of the fixture, on a grid of cells across the region.
    void star_place(int n, int32_t* ra, int32_t* dec) const {
        const int32_t w = corners[1].ra - corners[0].ra, h = corners[1].dec - corners[0].dec;
        const int u = n - 1;
        *ra = corners[0].ra + static_cast<int32_t>((u % COLUMNS + 0.5) * w / COLUMNS);
        *dec = corners[0].dec + static_cast<int32_t>((u / COLUMNS + 0.5) * h / (STARS / COLUMNS));
    }
    // Installs the region with STARS stars of 12.00 mag (entries changed by `edit`) and
    // optionally one Tycho star.
    template <typename Edit>
    void install(Edit edit, const TychoStar* tycho = nullptr) {
        std::vector<GscStar> entries;
        for (int n = 1; n <= STARS; ++n) {
            GscStar s{};
            star_place(n, &s.ra, &s.dec);
            s.magnitude = 1200;
            edit(n, s);
            entries.push_back(s);
        }
        std::vector<uint8_t> index = read_index_image("");
        std::vector<uint8_t> band;
        add_gsc_region_block(band, index, region, build_gsc_region_block(region, STARS, entries));
        TychoFiles files;
        std::vector<TychoStar> stars;
        if (tycho) stars.push_back(*tycho);
        build_tycho_files(stars, 7, TychoLevelLimits{}, &files);
        for (int k = 0; k < TYCHO_OFFSET_COUNT; ++k)
            index_put_int32(index, GSC_INDEX_TYCHO_OFFSETS + 4L * k, files.offsets[k]);
        const std::string band_name = std::string("gsc/") + gsc_band_name(gsc_region_bounds(corners, region)) + ".lmp";
        ASSERT_EQ(write_file_atomically((base / "root" / band_name).c_str(), band), 0);
        ASSERT_EQ(write_file_atomically((base / "root/text/gscdata2.idx").c_str(), index), 0);
        ASSERT_EQ(write_file_atomically((base / "root/hipp/lg_tycho.lmp").c_str(), files.large), 0);
        ASSERT_EQ(write_file_atomically((base / "root/hipp/sm_tycho.lmp").c_str(), files.small), 0);
    }
    // The pixel (column, row) where star n is drawn.
    void pixel_of(int n, int* x, int* y) {
        int32_t ra, dec;
        star_place(n, &ra, &dec);
        const double pos[2] = {-ra * 1e-5 * kDegToRad, dec * 1e-5 * kDegToRad};
        ASSERT_EQ(sky_to_pixel(chart.get(), pos, x, y), 0);
    }
    FoundObject pick_star(int n) {
        int x = 0, y = 0;
        pixel_of(n, &x, &y);
        chart->pass_mode = Pass::kPick;
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        chart->pick_best = 10000.0;
        chart->pick_floor = -1.0;
        EXPECT_EQ(draw_gsc_stars(chart.get(), lo, hi, 0), 0);
        chart->pass_mode = Pass::kDraw;
        return chart->found;
    }
    // Draws the layer as PostScript; the pixels of the star dots drawn.
    std::vector<std::pair<int, int>> draw_dots() {
        DrawSurface surface;
        init_surface(surface, chart->width_px, chart->height_px);
        PsCapture ps;
        surface.ps_file = ps.f;
        chart->surface = &surface;
        EXPECT_EQ(draw_gsc_stars(chart.get(), lo, hi, 0), 0);
        chart->surface = nullptr;
        place_label(&surface, nullptr, 0, 0, 0, 0, 0);
        free_star_sizes(&surface);
        std::vector<std::pair<int, int>> dots;
        std::istringstream in(ps.text());
        std::string line;
        while (std::getline(in, line)) {
            int x, y, h;
            char word[16];
            if (std::sscanf(line.c_str(), "%d %d %d %15s", &x, &y, &h, word) == 4 && std::string(word) == "ostar")
                dots.emplace_back(x, chart->height_px - y);
        }
        return dots;
    }
    int dots_near(const std::vector<std::pair<int, int>>& dots, int n) {
        int x = 0, y = 0;
        pixel_of(n, &x, &y);
        int count = 0;
        for (auto [dx, dy] : dots) count += std::abs(dx - x) <= 2 && std::abs(dy - y) <= 2;
        return count;
    }
    fs::path base;
    std::string root;
    int region = 0;
    SkyCorner corners[2];
    SkyCorner lo{}, hi{};
    std::unique_ptr<ChartState> chart;
};

TEST_F(GscLayer, EveryStarOfBothGridBlocksIsPickedWithItsOwnNumber) {
    install([](int, GscStar&) {});
    for (int n : {1, 9999, 10000, 10001, STARS}) {
        const FoundObject f = pick_star(n);
        EXPECT_EQ(f.kind, 1) << n;
        EXPECT_EQ(f.number, n);
        EXPECT_EQ(f.extra[0], region);
        EXPECT_EQ(f.magnitude, 120);
    }
}

TEST_F(GscLayer, TychoDuplicatesAndErrorEntriesAreLeftOut) {
    // Tycho star 5 of the region stands where GSC star 5 does.
    TychoStar t{};
    int32_t ra, dec;
    star_place(5, &ra, &dec);
    t.ra = static_cast<uint32_t>(ra) * 100u;
    t.dec = static_cast<uint32_t>(dec + 9000000) * 100u;
    t.magnitude = 9000;
    t.region = static_cast<int16_t>(region);
    t.number = 5;
    t.epoch_ra = t.epoch_dec = 91;
    install([](int, GscStar&) {}, &t);
    // The error file marks star 7 of the region (increment 7); errata.txt marks star 8.
    {
        std::vector<uint8_t> err(24 * (GSC_SMALL_REGIONS / 10 + 1), 0);
        const int r = region - 1, group = 24 * (r / 10);
        const int32_t start = static_cast<int32_t>(err.size());
        for (int k = 0; k < 4; ++k) err[group + k] = static_cast<uint8_t>(start >> (8 * k));
        err[group + 4 + 2 * (r % 10)] = 1;  // one byte of data for this region
        err.push_back(7);
        fs::create_directories(base / "home" / "gsc");
        ASSERT_EQ(write_file_atomically((base / "root/gsc/gsc_err.dat").c_str(), err), 0);
        std::ofstream((base / "root/gsc/errata.txt").string()) << region + 1 << " 9\n" << region << " 8\n";
    }
    const auto dots = draw_dots();
    struct Case {
        int star, dots;
    } cases[] = {{5, 1}, {6, 1}, {7, 0}, {8, 0}, {9, 1}, {STARS, 1}};
    for (const Case& c : cases) EXPECT_EQ(dots_near(dots, c.star), c.dots) << "star " << c.star;
    // The cached grid keeps the suppression.
    EXPECT_EQ(dots_near(draw_dots(), 7), 0);
}

TEST_F(GscLayer, BrightLimitAndNonStellarEntries) {
    // Star 1 at 7.0 mag, star 2 at 7.5, star 3 at 8.0, star 4 at 8.5; star 5 non-stellar.
    install([](int n, GscStar& s) {
        if (n <= 4) s.magnitude = static_cast<int16_t>(650 + 50 * n);
        if (n == 5) s.star_class = 3;
    });
    struct Case {
        int bright_limit;
        unsigned misc_bits;
        int drawn[5];
    } cases[] = {
        {50, 0, {0, 1, 1, 1, 0}},   // the GSC's own limit of 7.0 mag
        {80, 0, {0, 0, 0, 1, 0}},   // the chart's limit when it is fainter
        {50, 1, {0, 1, 1, 1, 1}},   // misc bit 0 shows non-stellar entries
    };
    for (const Case& c : cases) {
        chart->bright_limit = c.bright_limit;
        chart->misc_bits = c.misc_bits;
        const auto dots = draw_dots();
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(dots_near(dots, n), c.drawn[n - 1]) << "bright " << c.bright_limit << " star " << n;
    }
}

// Star-number labels (layer flag 0x1000) name the star they stand beside, in both grid blocks,
// and in labels-only mode (the UCAC3 layer drew the dots) the same labels come without dots;
// without numbers the magnitude-label limit labels stars with their magnitude.
TEST_F(GscLayer, NumberAndMagnitudeLabelsAndTheLabelsOnlyMode) {
    // A few stars above the faint limit, so that no label has to give way to another; star
    // 42 is the brightest.
    const std::set<int> shown = {1, 42, 500, 9000, 10000, 10001, 11000, STARS};
    install([&](int n, GscStar& s) {
        s.magnitude = static_cast<int16_t>(!shown.count(n) ? 1600 : n == 42 ? 1100 : 1200);
    });
    struct Drawn {
        int dots = 0;
        std::vector<std::tuple<int, int, std::string>> labels; // left, row from the top, text
    };
    auto draw = [&](int labels_only) {
        DrawSurface surface;
        init_surface(surface, chart->width_px, chart->height_px);
        PsCapture ps;
        surface.ps_file = ps.f;
        chart->surface = &surface;
        EXPECT_EQ(draw_gsc_stars(chart.get(), lo, hi, labels_only), 0);
        place_label(&surface, nullptr, 0, 0, -1, 0, 0); // draw the queued labels
        chart->surface = nullptr;
        place_label(&surface, nullptr, 0, 0, 0, 0, 0);
        free_star_sizes(&surface);
        Drawn d;
        std::istringstream in(ps.text());
        std::string line;
        int x = 0, y = 0;
        while (std::getline(in, line)) {
            char word[16], text[32];
            int h;
            if (std::sscanf(line.c_str(), "%d %d %d %15s", &x, &y, &h, word) == 4 && std::string(word) == "ostar") ++d.dots;
            else if (std::sscanf(line.c_str(), "%d %d moveto", &x, &y) == 2) continue;
            else if (std::sscanf(line.c_str(), "(%31[^)]) show", text) == 1) d.labels.emplace_back(x, chart->height_px - y, text);
        }
        return d;
    };
    chart->zoom_layer_flags |= 0x1000;
    const Drawn numbered = draw(0);
    EXPECT_EQ(numbered.dots, int(shown.size()));
    ASSERT_EQ(numbered.labels.size(), shown.size());
    // Every label stands beside the star it names, nearer than the next star (6 pixels away).
    std::set<int> named;
    for (const auto& [x, row, text] : numbered.labels) {
        const int n = std::atoi(text.c_str());
        named.insert(n);
        int sx = 0, sy = 0;
        pixel_of(n, &sx, &sy);
        EXPECT_LE(std::abs(x - sx), 4) << text;
        EXPECT_LE(std::abs(row - sy), 4) << text;
    }
    EXPECT_EQ(named, shown);
    const Drawn bare = draw(1);
    EXPECT_EQ(bare.dots, 0);
    EXPECT_EQ(bare.labels, numbered.labels);

    chart->zoom_layer_flags &= ~0x1000;
    chart->mag_text = 115; // label stars brighter than 11.5 mag
    const Drawn magnitudes = draw(0);
    ASSERT_EQ(magnitudes.labels.size(), 1u);
    EXPECT_EQ(std::get<2>(magnitudes.labels[0]), "110");
}

TEST(GscSort, ShellSortByMagnitudeCarriesNumbers) {
    uint8_t records[6 * 7] = {};
    int32_t numbers[7];
    const uint8_t magnitudes[7] = {120, 80, 250, 80, 10, 200, 119};
    for (int i = 0; i < 7; ++i) {
        records[6 * i + 4] = magnitudes[i];
        records[6 * i] = static_cast<uint8_t>(i);
        numbers[i] = 100 + i;
    }
    sort_stars_by_magnitude(records, 7, numbers);
    for (int i = 0; i < 7; ++i) {
        if (i) { EXPECT_LE(records[6 * (i - 1) + 4], records[6 * i + 4]); }
        EXPECT_EQ(numbers[i], 100 + records[6 * i]);  // each number stays with its record
    }
}

}  // namespace
