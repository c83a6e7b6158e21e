// The faint-star layers: a 3-degree GSC field at 460 stars per square degree on a 1920 x 1080
// chart from cached grids, the compressed UCAC3 column decoder in values a second, and the
// UCAC4 text extract in lines a second. The catalogues are written for the run.
#include "catalogs/block_file_writer.h"
#include "catalogs/block_files.h"
#include "catalogs/gsc_layer.h"
#include "catalogs/sky_tiling.h"
#include "catalogs/ucac3_layer.h"
#include "catalogs/ucac3_writer.h"
#include "catalogs/ucac4_usnob_extracts.h"
#include "counting_dc.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/block_cache.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

// The process id keeps two runs apart, and clearing the folder first drops what an earlier process
// with the same id left there.
fs::path scratch(const char* what) {
    const fs::path p = fs::temp_directory_path() / ("porla_bench_" + std::string(what) + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// GSC regions over the box at 460 stars per square degree, written as band files and index.
void write_gsc_field(const fs::path& root, SkyCorner lo, SkyCorner hi) {
    fs::create_directories(root / "text");
    fs::create_directories(root / "gsc");
    fs::create_directories(root / "hipp");
    // The size 32500 is also the limit handed to gsc_regions_in_box, so the two must change
    // together.
    std::vector<int16_t> regions(32500);
    const int count = gsc_regions_in_box(lo, hi, regions.data(), 32500, 1);
    std::vector<uint8_t> index = read_index_image("");
    std::map<int, std::vector<uint8_t>> bands;
    // The fixed seed gives the same stars in every run, which keeps the timings comparable.
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        SkyCorner c[2];
        // The bounds come back in 1e-5 degree, and the returned band is the key under which the
        // region's bytes are gathered.
        const int band = gsc_region_bounds(c, regions[i]);
        const double w = (c[1].ra - c[0].ra) * 1e-5, h = (c[1].dec - c[0].dec) * 1e-5;
        // The cosine of the middle declination narrows the width in right ascension to true sky. A
        // region one degree square centred on -1.5 degrees has an area of 0.99966, and 459.84 is
        // cut to 459 stars.
        const double area = w * h * std::cos((c[0].dec + c[1].dec) * 0.5e-5 * kDegToRad);
        const int stars = static_cast<int>(460 * area);
        std::vector<GscStar> entries;
        for (int n = 0; n < stars; ++n) {
            GscStar s{};
            // The remainder keeps each star at or above the lower bound and below the upper one; a
            // region of no width would divide by zero.
            s.ra = c[0].ra + static_cast<int32_t>(random() % static_cast<uint32_t>(c[1].ra - c[0].ra));
            s.dec = c[0].dec + static_cast<int32_t>(random() % static_cast<uint32_t>(c[1].dec - c[0].dec));
            s.magnitude = static_cast<int16_t>(900 + random() % 600);
            entries.push_back(s);
        }
        // The first region of a band creates its empty byte vector here; later regions of that
        // band go into the same one.
        add_gsc_region_block(bands[band], index, regions[i], build_gsc_region_block(regions[i], stars, entries));
    }
    // The files are written once all regions are in, one for each band, and the index after them.
    for (auto& [band, bytes] : bands)
        write_file_atomically((root / "gsc" / (std::string(gsc_band_name(band)) + ".lmp")).c_str(), bytes);
    write_file_atomically((root / "text/gscdata2.idx").c_str(), index);
}

// The catalogue is written under the data root before the chart is set up, and one untimed draw
// comes before the loop, so the timed passes leave out the writing and the first reading of the
// files.
void gsc_field_from_cached_grids(benchmark::State& state) {
    const fs::path base = scratch("gsc");
    set_working_folder(base / "home");
    const std::string root = (base / "root").string();
    set_data_roots(root.c_str());
    // The corners are in 1e-5 degree: a box 4 degrees square around the chart's centre (84, -1.5),
    // which leaves half a degree of stars beyond each side of the 3-degree field.
    const SkyCorner lo{int32_t(82.0e5), int32_t(-3.5e5)}, hi{int32_t(86.0e5), int32_t(0.5e5)};
    write_gsc_field(base / "root", lo, hi);

    auto chart = std::make_unique<ChartState>();
    chart->width_px = 1920;
    chart->height_px = 1080;
    chart->faint_limit_x10 = 160;
    chart->bright_limit = -50;
    Projection& p = chart->projection;
    p.type = kProjGnomonic;
    // The projection counts right ascension the opposite way to the catalogue, so 84 degrees is
    // entered as 276.
    p.centre_ra = (360 - 84.0) * kDegToRad;
    p.centre_dec = -1.5 * kDegToRad;
    p.centre_x = 960;
    p.centre_y = 540;
    p.view_x1 = 1920;
    p.view_y1 = 1080;
    // Pixels per radian: 1920 pixels over 3 degrees is 640 a degree, or about 36,669 a radian.
    p.scale = 1920 / (3.0 * kDegToRad);
    // This comes after the fields above are set and before the box is read from the projection
    // below.
    prepare_projection(&p);
    CountingDc dc;
    DrawSurface surface{};
    set_draw_surface_defaults(&surface);
    surface.width = 1920;
    surface.height = 1080;
    surface.dc = &dc;
    // The chart and the surface hold plain pointers to these locals, which must outlive every
    // draw.
    chart->surface = &surface;
    // The field's own box, in 1e-5 degree.
    const double a[2] = {p.box_ra_min, p.box_dec_min}, b[2] = {p.box_ra_max, p.box_dec_max};
    int ua[2], ub[2];
    radec_to_units(ua, a);
    radec_to_units(ub, b);
    // The corners are sorted again for each coordinate, because a box minimum need not convert to
    // the smaller catalogue value when right ascension changes direction.
    const SkyCorner field_lo{std::min(ua[0], ub[0]), std::min(ua[1], ub[1])};
    const SkyCorner field_hi{std::max(ua[0], ub[0]), std::max(ua[1], ub[1])};
    draw_gsc_stars(chart.get(), field_lo, field_hi, 0);  // builds and caches the grids
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw_gsc_stars(chart.get(), field_lo, field_hi, 0));
        place_label(&surface, nullptr, 0, 0, 0, 0, 0);
    }
    free_star_sizes(&surface);
    close_catalogue_block_files();
    // The empty body is intended: the call is repeated until it returns something other than 0.
    while (free_cache_memory() == 0) {
    }
    fs::remove_all(base);
}

void ucac3_column_decoding(benchmark::State& state) {
    std::mt19937 random(3);
    std::vector<int32_t> values(100000);
    for (int32_t& v : values) v = static_cast<int32_t>(random() % 5000);  // magnitudes, 13 bits
    const std::vector<uint8_t> packed = pack_bit_column(values);
    // The output is allocated once, outside the loop, so the timing holds the decoding alone.
    std::vector<int32_t> out(values.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(unpack_bit_columns(out.data(), static_cast<int>(out.size()), packed.data(), packed.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void ucac4_extract_lines(benchmark::State& state) {
    const fs::path base = scratch("ucac4");
    set_working_folder(base / "home");
    constexpr int STARS = 200000;
    std::vector<uint8_t> zone(static_cast<size_t>(STARS) * UCAC4_RECORD_BYTES, 0);
    for (int i = 0; i < STARS; ++i) {
        uint8_t* r = &zone[static_cast<size_t>(i) * UCAC4_RECORD_BYTES];
        // The product is taken in 64 bits, since it passes the 32-bit range from i = 2. The stars
        // lie 6480 milliarcseconds apart around the full circle, and the last, at 1,295,993,521,
        // fits in 32 bits again.
        const int32_t ra = static_cast<int32_t>(static_cast<int64_t>(i) * 1296000000 / STARS + 1);
        const int32_t spd = static_cast<int32_t>(90.1 * 3600000), key = i + 1;
        // memcpy writes the fields at offsets 0, 4 and 30 whatever their alignment; the rest of
        // the record stays zero.
        std::memcpy(r, &ra, 4);
        std::memcpy(r + 4, &spd, 4);
        std::memcpy(r + 30, &key, 4);
    }
    write_file_atomically((base / "z451").c_str(), zone);
    const std::string folder = base.string();
    // The text of one extract, for the bytes a run writes.
    char* text = nullptr;
    size_t text_size = 0;
    FILE* memory = open_memstream(&text, &text_size);
    extract_ucac4(memory, 180.0, 0.1, 359.9, 0.19, folder.c_str(), 2);
    // Closing the stream brings text and text_size up to date; the buffer is then freed, and only
    // the size is kept for the byte rate.
    std::fclose(memory);
    std::free(text);
    FILE* sink = std::fopen("/dev/null", "w");
    long lines = 0;
    for (auto _ : state) lines += extract_ucac4(sink, 180.0, 0.1, 359.9, 0.19, folder.c_str(), 2);
    std::fclose(sink);
    // The lines are already summed over all passes, while text_size is for one pass and has to be
    // multiplied by the iterations.
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed(static_cast<int64_t>(text_size) * static_cast<int64_t>(state.iterations()));
    fs::remove_all(base);
}

BENCHMARK(gsc_field_from_cached_grids)->Unit(benchmark::kMillisecond);
BENCHMARK(ucac3_column_decoding)->Unit(benchmark::kMicrosecond);
BENCHMARK(ucac4_extract_lines)->Unit(benchmark::kMillisecond);

}  // namespace
