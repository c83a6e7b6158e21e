// The GSC star layer.
#include "catalogs/gsc_layer.h"

#include "catalogs/block_files.h"
#include "catalogs/tycho_layer.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/chart/tile_projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/heap.h"
#include "engine/draw/draw_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "engine/chart/chart_bits.h"

namespace {

// Beyond this many pixels per radian the 16-bit grid fractions are coarser than a pixel, so
// every star is projected exactly.
constexpr double FAST_PLACEMENT_SCALE_LIMIT = 763943.7268410977;
constexpr int GSC_KIND = 1;
constexpr int FIRST_BLOCK_RECORDS = 10000;
constexpr int ERRATA_HIGHEST_NUMBER = 14999;

bool aborted(ChartState* chart) { return chart->abort_callback && chart->abort_callback(chart); }

void set_bit(uint8_t* bitmap, int n) { bitmap[n >> 3] |= static_cast<uint8_t>(1u << (n & 7)); }
bool bit_set(const uint8_t* bitmap, int n) { return bitmap[n >> 3] & (1u << (n & 7)); }

// The GSC layer draws nothing brighter than this (0.1 mag): the Tycho stars cover them.
int gsc_bright_limit(const ChartState* chart) {
    int limit = std::atoi(get_config("GSC_BRIGHT_LIMIT"));
    if (limit == 0) limit = 70;
    return std::max(limit, chart->bright_limit);
}

// Magnitude byte of a grid record as 0.1 mag: bytes 236..255 stand for -2.0 .. -0.1 mag.
int grid_magnitude(uint8_t byte) { return byte >= 236 ? byte - 256 : byte; }

// The grid record of star number n (1-based), or null beyond the grid.
uint8_t* record_of_number(GscCell& cell, int n) {
    if (n < 1 || n > cell.record_count) return nullptr;
    if (n < FIRST_BLOCK_RECORDS) return cell.stars + 6 * (n - 1);
    return cell.more_stars ? cell.more_stars + 6 * (n - FIRST_BLOCK_RECORDS) : nullptr;
}

// One block of grid records as the drawing loop walks it: the records and their star numbers.
struct GridRun {
    uint8_t* records = nullptr;
    int32_t* numbers = nullptr;  // null: record u of this run is star first_number + u
    int count = 0;
    int first_number = 1;
    bool owned = false;
    int number_at(int u) const { return numbers ? numbers[u] : first_number + u; }
    void release() {
        if (owned) {
            TRACKED_FREE(records);
            TRACKED_FREE(numbers);
        }
        *this = GridRun{};
    }
};

// The first block holds stars 1..9999 as records 0..9998 (record 9999 stays empty); the
// second block holds star 10000 and up from its record 0.
void split_grid(const GscCell& cell, GridRun runs[2]) {
    const int highest = cell.record_count;
    runs[0].records = cell.stars;
    runs[0].count = std::min(highest, FIRST_BLOCK_RECORDS);
    runs[0].first_number = 1;
    if (highest >= FIRST_BLOCK_RECORDS && cell.more_stars) {
        runs[1].records = cell.more_stars;
        runs[1].count = highest - FIRST_BLOCK_RECORDS + 1;
        runs[1].first_number = FIRST_BLOCK_RECORDS;
    }
}

// Replaces a run by a copy sorted by magnitude, its numbers carried along. Keeps the run as
// it is when the copy cannot be had.
void sort_run(GridRun& run) {
    if (run.count <= 1) return;
    auto* records = static_cast<uint8_t*>(TRACKED_ALLOC(6u * run.count));
    auto* numbers = static_cast<int32_t*>(TRACKED_ALLOC(sizeof(int32_t) * run.count));
    if (!records || !numbers) {
        TRACKED_FREE(records);
        TRACKED_FREE(numbers);
        return;
    }
    std::memcpy(records, run.records, 6u * run.count);
    for (int u = 0; u < run.count; ++u) numbers[u] = run.first_number + u;
    sort_stars_by_magnitude(records, run.count, numbers);
    run.records = records;
    run.numbers = numbers;
    run.owned = true;
}

// What the drawing loop of one region needs besides its records.
struct RegionPass {
    ChartState* chart;
    const GscCell* cell;
    double a[2];      // corner A: (RA high, dec low), engine radians
    double step[2];   // radians per grid unit along x and y
    bool fast;
    bool labels_only;
    bool numbers_on;
    int bright;
    int upper_label_limit;
};

// Draws, picks or labels one star record of the region.
void handle_record(const RegionPass& p, const uint8_t* rec, int number) {
    ChartState* chart = p.chart;
    const int m = grid_magnitude(rec[4]);
    if (m == 0 || m >= chart->faint_limit_x10 || m <= p.bright) return;
    if (rec[5] < 16 && !(chart->misc_bits & kMiscNonStellarGsc)) return;  // no stellar entry
    uint16_t gx, gy;
    std::memcpy(&gx, rec, 2);
    std::memcpy(&gy, rec + 2, 2);
    int x = 0, y = 0;
    if (p.fast) {
        int point[2];
        interpolate_tile_point(point, gy, gx);
        x = point[0];
        y = point[1];
    } else {
        const double sky[2] = {p.a[0] + gx * p.step[0], p.a[1] + gy * p.step[1]};
        double plane[2];
        if (project_point(&chart->projection, plane, sky) != 0) return;
        x = clamp_coord(plane[0]);
        y = clamp_coord(plane[1]);
    }
    if (x < 0 || x >= chart->width_px || y <= 0 || y >= chart->height_px) return;
    const int row = chart->height_px - y;

    if (pick_pass(chart)) {
        if (!pick_point(chart, x, row)) return;
        FoundObject& f = chart->found;
        f.magnitude = m;
        f.sub_kind = rec[5];
        f.kind = GSC_KIND;
        f.ra = p.a[0] + gx * p.step[0];
        f.dec = p.a[1] + gy * p.step[1];
        f.number = number;
        f.extra[0] = p.cell->region;
        return;
    }
    DrawSurface* surface = chart->surface;
    if (!surface) return;
    const int drawing = surface->drawing;
    if (p.labels_only) surface->drawing = 0;
    const int radius = draw_star_dot(surface, x, row, chart->faint_limit_x10 - m, rec[5] * 256);
    surface->drawing = drawing;
    char text[16] = "";
    if (p.numbers_on)
        std::snprintf(text, sizeof text, "%d", number);
    else if (chart->mag_text != 0 && m < chart->mag_text && m > p.upper_label_limit)
        std::snprintf(text, sizeof text, "%d", m);
    if (text[0]) place_label(surface, text, x, row, chart->colour_words_more[0], radius, radius);
}

// Zeroes the magnitude byte of every suppressed star of a freshly built grid, so that the
// cached grid keeps the suppression.
void suppress_marked_stars(GscCell& cell, const uint8_t* bitmap) {
    const int highest = std::min(cell.record_count, GSC_SUPPRESSION_BYTES * 8 - 1);
    for (int n = 1; n <= highest; ++n)
        if (bit_set(bitmap, n))
            if (uint8_t* rec = record_of_number(cell, n)) rec[4] = 0;
}

}  // namespace

void sort_stars_by_magnitude(uint8_t* records, int count, int32_t* numbers) {
    int gap = 1;
    while (gap < count / 3) gap = 3 * gap + 1;
    for (; gap > 0; gap /= 3) {
        for (int i = gap; i < count; ++i) {
            uint8_t held[6];
            std::memcpy(held, records + 6 * i, 6);
            const int32_t held_number = numbers ? numbers[i] : 0;
            int j = i;
            for (; j >= gap && records[6 * (j - gap) + 4] > held[4]; j -= gap) {
                std::memcpy(records + 6 * j, records + 6 * (j - gap), 6);
                if (numbers) numbers[j] = numbers[j - gap];
            }
            std::memcpy(records + 6 * j, held, 6);
            if (numbers) numbers[j] = held_number;
        }
    }
}

void mark_gsc_errata(FILE* error_file, int region_index, uint8_t* bitmap) {
    if (region_index < 0 || region_index >= GSC_SMALL_REGIONS) return;
    auto mark = [&](int n) {
        if (n >= 1 && n <= ERRATA_HIGHEST_NUMBER) set_bit(bitmap, n);
    };
    uint8_t group[24];
    if (error_file && std::fseek(error_file, 24L * (region_index / 10), SEEK_SET) == 0 &&
        std::fread(group, 1, sizeof group, error_file) == sizeof group) {
        const int32_t start = static_cast<int32_t>(group[0] | (group[1] << 8) | (group[2] << 16) |
                                                   (static_cast<uint32_t>(group[3]) << 24));
        long offset = start;
        for (int i = 0; i < region_index % 10; ++i) offset += group[4 + 2 * i] | (group[5 + 2 * i] << 8);
        const int k = region_index % 10;
        const long length = group[4 + 2 * k] | (group[5 + 2 * k] << 8);
        long file_size = -1;
        if (std::fseek(error_file, 0, SEEK_END) == 0) file_size = std::ftell(error_file);
        if (length > 0 && offset >= 0 && file_size >= 0 && offset + length <= file_size &&
            std::fseek(error_file, offset, SEEK_SET) == 0) {
            uint8_t data[65536];
            const size_t got = std::fread(data, 1, static_cast<size_t>(length), error_file);
            int n = 0;
            for (size_t i = 0; i < got;) {
                const int b = data[i++];
                if (b < 200) {
                    n += b;
                } else {
                    if (i >= got) {  // the second byte of the increment is missing
                        debug_log("DANGER:  ran past end: %d\n", 1);
                        break;
                    }
                    n += (b - 200) * 256 + data[i++];
                }
                mark(n);
            }
        } else if (length > 0) {
            debug_log("DANGER:  ran past end: %ld\n", file_size >= 0 ? offset + length - file_size : length);
        }
    }
    if (FILE* text = open_local_copy("gsc\\errata.txt", "rb")) {
        char line[82];
        while (std::fgets(line, sizeof line, text)) {
            int region = 0, number = 0;
            if (std::sscanf(line, "%d %d", &region, &number) == 2 && region == region_index + 1) mark(number);
            // A line longer than the buffer goes on in the next read: skip its rest.
            if (!std::strchr(line, '\n')) {
                int c;
                while ((c = std::fgetc(text)) != EOF && c != '\n') {
                }
            }
        }
        std::fclose(text);
    }
}

int draw_gsc_stars(ChartState* chart, SkyCorner lo, SkyCorner hi, int labels_only) {
    const int bright = gsc_bright_limit(chart);
    int count = gsc_regions_in_box(lo, hi, nullptr, 32500, 1);
    auto* regions = static_cast<int16_t*>(TRACKED_ALLOC(sizeof(int16_t) * (count + 1)));
    auto* bitmap = static_cast<uint8_t*>(TRACKED_ALLOC(GSC_SUPPRESSION_BYTES));
    if (!regions || !bitmap) {
        TRACKED_FREE(regions);
        TRACKED_FREE(bitmap);
        return -1;
    }
    count = gsc_regions_in_box(lo, hi, regions, count, 1);
    const bool fast = std::fabs(chart->projection.scale) <= FAST_PLACEMENT_SCALE_LIMIT;
    const char* debug_tiles = get_config("GSC_TILES");
    DrawSurface* surface = chart->surface;
    FILE* error_file = nullptr;
    bool error_file_tried = false;
    int result = 0;

    for (int i = 0; i < count && result == 0; ++i) {
        if (aborted(chart)) break;
        SkyCorner corners[2];
        GscCell cell{};
        cell.region = regions[i];
        cell.band = gsc_region_bounds(corners, regions[i]);
        if (cell.band < 0) continue;
        cell.ra_low = corners[0].ra;
        cell.dec_low = corners[0].dec;
        cell.ra_high = corners[1].ra;
        cell.dec_high = corners[1].dec;
        const int unit_a[2] = {cell.ra_high, cell.dec_low}, unit_b[2] = {cell.ra_low, cell.dec_high};
        RegionPass pass{};
        double b[2];
        units_to_radec(pass.a, unit_a);
        units_to_radec(b, unit_b);
        if (build_tile_grid(pass.a, b, &chart->projection) != 0) continue;

        if (list_pass(chart)) {
            if (chart->list_kind > 0) {
                draw_tycho_block(chart, 0, cell.region, nullptr);
                read_gsc_region(chart, cell.region, -1, nullptr, 0);
            }
            continue;
        }

        const int saved_colour = surface ? surface->star_colour : 0;
        if (surface) surface->star_colour = (chart->colour_scheme != 0 && surface->colour_count != 2) ? 1 : 0;
        int status = load_gsc_region_stars(chart, &cell);
        bool built = status == 0;
        if (status >= 0) {
            std::memset(bitmap, 0, GSC_SUPPRESSION_BYTES);
            draw_tycho_block(chart, 0, cell.region, bitmap);
            if (surface) surface->star_colour = saved_colour;
            status = load_gsc_region_stars(chart, &cell);  // the Tycho block may have evicted it
            built = built || status == 0;
        }
        if (surface) surface->star_colour = saved_colour;
        if (status < 0) {
            result = status;
            break;
        }
        if (built) {
            if (!error_file_tried) {
                error_file = open_local_copy("gsc\\gsc_err.dat", "rb");
                error_file_tried = true;
            }
            mark_gsc_errata(error_file, cell.region - 1, bitmap);
            suppress_marked_stars(cell, bitmap);
        }
        pass.chart = chart;
        pass.cell = &cell;
        pass.step[0] = (b[0] - pass.a[0]) / 65536.0;
        pass.step[1] = (b[1] - pass.a[1]) / 65536.0;
        pass.fast = fast;
        pass.labels_only = labels_only != 0;
        pass.numbers_on = (chart->zoom_layer_flags & 0x1000) != 0;
        pass.bright = bright;
        pass.upper_label_limit = upper_mag_text_limit(chart);
        if (debug_tiles[0]) {
            SkyTile tile{};
            tile.ra_low = cell.ra_low;
            tile.ra_high = cell.ra_high;
            tile.dec_low = cell.dec_low;
            tile.dec_high = cell.dec_high;
            draw_tile_outline(chart, tile, debug_tiles);
        }

        GridRun runs[2];
        split_grid(cell, runs);
        if (surface && surface->star_outline && !pick_pass(chart))
            for (GridRun& run : runs) sort_run(run);
        int polled = 0;
        bool stop = false;
        for (GridRun& run : runs) {
            for (int u = 0; u < run.count && !stop; ++u) {
                handle_record(pass, run.records + 6 * u, run.number_at(u));
                if (++polled % 50 == 0 && aborted(chart)) stop = true;
            }
            run.release();
        }
        if (stop) break;
    }
    build_tile_grid(nullptr, nullptr, &chart->projection);
    if (error_file) std::fclose(error_file);
    TRACKED_FREE(bitmap);
    TRACKED_FREE(regions);
    return result;
}
