// The compressed UCAC3 star layer.
#include "catalogs/ucac3_layer.h"

#include "catalogs/star_codecs.h"
#include "catalogs/tycho_layer.h"
#include "catalogs/usno_a_layer.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/data_files.h"
#include "engine/core/format.h"
#include "engine/core/heap.h"
#include "engine/core/markup_data.h"
#include "engine/draw/draw_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

// Decodes packed star zone files and hands their records to a chart that lists, picks or draws
// them. draw_ucac3_stars turns the chart box into RA and polar-distance limits, reads the index of
// the zones it touches, decodes the overlapping blocks and passes the stars that meet the filters
// to handle_star. read_uc3_block needs the index that read_uc3_zone loaded; it unpacks the columns
// with unpack_bit_columns and sums the RA steps. One Buffers object, grown with fit before a block
// is read, serves the zones of a call. find_ucac3_star takes the same path for a single numbered
// star.
constexpr double CENTIARCSEC_TO_RAD = kArcsecToRad * 1e-2;
// Limits on what a zone file may ask for: no published zone comes near them.
constexpr int32_t MAX_PER_BLOCK = 1 << 20;
constexpr int32_t MAX_BLOCKS = 1 << 22;
constexpr size_t MAX_BLOCK_BYTES = size_t{64} << 20;

int32_t le32(const uint8_t* b) {
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

// Bit length of v (0 for 0).
int bit_length(uint64_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Per-record flag values of a block from its column 6 (two sets of record indices).
void decode_run_lists(const int32_t* column, int count, uint8_t* flags, int records) {
    std::memset(flags, 0, static_cast<size_t>(records));
    int pos = 0;
    for (int set = 0; set < 2 && pos < count; ++set) {
        // Starting at -1 lets a step of 1 mean record 0, which leaves 0 free as the end mark. The
        // column 1, 3, 0, 2, 0 puts records 0 and 3 in set 1 and record 1 in set 2.
        int64_t index = -1;
        while (pos < count) {
            const int32_t step = column[pos++];
            if (step <= 0) break;  // 0 closes the set; anything below is damage
            index += step;
            if (index >= records) {
                // Indices beyond the block mark nothing; skip to the set's end.
                while (pos < count && column[pos] > 0) ++pos;
                // The end mark is consumed too, otherwise the second set would start on it and
                // come out empty.
                if (pos < count) ++pos;
                break;
            }
            flags[index] |= static_cast<uint8_t>(1u << set);
        }
    }
}

// Buffers that grow to the largest zone met in one layer call.
struct Buffers {
    uint8_t* block = nullptr;
    size_t block_size = 0;
    int32_t* columns = nullptr;
    uint8_t* flags = nullptr;
    int32_t per_block = 0;
    // Grows the buffers to the asked sizes and never shrinks them. Old contents are lost, so call
    // it before a block is read. A failed allocation sets the recorded size to 0, which makes the
    // next call try again instead of relying on the old size.
    bool fit(size_t block_bytes, int32_t n) {
        if (block_bytes > block_size) {
            TRACKED_FREE(block);
            block = static_cast<uint8_t*>(TRACKED_ALLOC(block_bytes));
            block_size = block ? block_bytes : 0;
        }
        if (n > per_block) {
            TRACKED_FREE(columns);
            TRACKED_FREE(flags);
            columns = static_cast<int32_t*>(TRACKED_ALLOC(sizeof(int32_t) * uc3_column_ints(n)));
            flags = static_cast<uint8_t*>(TRACKED_ALLOC(static_cast<size_t>(n)));
            per_block = columns && flags ? n : 0;
        }
        return block && columns && flags && per_block >= n;
    }
    ~Buffers() {
        TRACKED_FREE(block);
        TRACKED_FREE(columns);
        TRACKED_FREE(flags);
    }
};

// The largest block of a zone, in bytes (0 when the index is damaged).
size_t largest_block(const Uc3Zone& zone) {
    size_t largest = 0;
    for (int b = 0; b < zone.blocks; ++b) {
        const int64_t length = static_cast<int64_t>(zone.index[b + 1].offset) - zone.index[b].offset;
        if (length > 0) largest = std::max(largest, static_cast<size_t>(length));
    }
    return std::min(largest, MAX_BLOCK_BYTES);
}

// What the drawing of one record needs besides the record.
struct LayerPass {
    ChartState* chart;
    double k;        // radians per mas/year of proper motion at the chart time
    int limit_x100, bright_x100;
    bool numbers_on;
    int upper_label_limit;
};

void designation(char* out, size_t size, int zone_index, int number) {
    std::snprintf(out, size, "3UC%03d-%06d", zone_index + 1, number);
}

// Moves and projects record i, then lists, picks or draws it; column j of the record is c[j * n +
// i]. The order of the modes is fixed: an open list file wins, then a pick pass, then drawing. A
// star outside the chart's pixels is dropped before the modes are looked at.
void handle_star(const LayerPass& p, const int32_t* c, int n, int i, int flag, int zone_index, int number) {
    ChartState* chart = p.chart;
    const int32_t ra = c[i], spd = c[n + i], magnitude = c[2 * n + i], colour = c[3 * n + i];
    const int32_t pm_ra = c[4 * n + i], pm_dec = c[5 * n + i];
    const double still[2] = {2 * kPi - ra * CENTIARCSEC_TO_RAD, spd * CENTIARCSEC_TO_RAD - kPi / 2};
    // Each star moves by its own cos dec, and large motions along the great circle, so that
    // fast stars stay on their path wherever they stand in the field.
    double pos[2] = {still[0], still[1]};
    // The RA motion changes sign because chart RA is mirrored.
    const double offset[2] = {-pm_ra * p.k, pm_dec * p.k};
    static const double no_parallax[3] = {0, 0, 0};
    int unused_magnitude = 0;
    tycho_apply_motion(pos, offset, 0, no_parallax, &unused_magnitude);
    double plane[2];
    if (project_point(&chart->projection, plane, pos) != 0) return;
    const int x = clamp_coord(plane[0]);
    const int y = chart->height_px - clamp_coord(plane[1]);
    if (x < 0 || x >= chart->width_px || y < 0 || y >= chart->height_px) return;
    char name[24];
    designation(name, sizeof name, zone_index, number);

    if (chart->list_file) {
        write_faint_star_list_header(chart->list_file);
        char ra_text[64], dec_text[64];
        format_ra(ra_text, pos[0] * kRadToDeg, chart->position_format, kArcsecToRad);
        format_angle(dec_text, pos[1] * kRadToDeg, chart->position_format, kArcsecToRad);
        std::fprintf(chart->list_file, "%-14s %-14s %2d.%02d ", ra_text, dec_text, magnitude / 100,
                     std::abs(magnitude % 100));
        std::fprintf(chart->list_file, "^%s//gg%s^ %d %d\n", markup_data(name).c_str(), markup_target_data(name).c_str(),
                     flag & 1, (flag >> 1) & 1);
        ++chart->list_counter;
        return;
    }
    if (pick_pass(chart)) {
        if (!pick_point(chart, x, y)) return;
        FoundObject& f = chart->found;
        f.extra[0] = zone_index;
        f.magnitude = magnitude;
        f.kind = kKindUcac3;
        std::snprintf(f.text, sizeof f.text, "%s", name);
        f.ids[0] = number;
        // ra and dec hold the position moved to the chart time, while the catalogue position goes
        // into tag_bytes from byte 12 as two raw doubles, to be copied out the same way.
        f.ra = pos[0];
        f.dec = pos[1];
        f.extra[1] = colour;
        f.extra[2] = pm_ra;
        f.extra[3] = pm_dec;
        f.tag_bytes[4] = static_cast<uint8_t>(flag);
        std::memcpy(f.tag_bytes + 12, still, sizeof still);
        return;
    }
    DrawSurface* surface = chart->surface;
    if (!surface) return;
    int dot_colour = 15;
    if (surface->colour_count > 2)
        dot_colour = colour_bin(static_cast<int>((0.47 + 0.012 * colour) * 2.6666666666666665 * 735.2941176470588)) + 16;
    // The drawing flag is saved, cleared for a flagged star and put back before the label is
    // placed. The dot call still runs then, because its result is the radius handed to
    // place_label.
    const int drawing = surface->drawing;
    if (flag) surface->drawing = 0;  // set 1: only its number label shows
    const int radius = draw_star_dot(surface, x, y, chart->faint_limit_x10 - magnitude / 10, dot_colour);
    surface->drawing = drawing;
    char text[16] = "";
    if (p.numbers_on)
        std::snprintf(text, sizeof text, "%d", number);
    else if (chart->mag_text != 0 && p.upper_label_limit < magnitude / 10 && magnitude / 10 < chart->mag_text)
        std::snprintf(text, sizeof text, "%d", magnitude);
    if (text[0]) {
        const int preferred = surface->preferred_label_slot;
        surface->preferred_label_slot = 32;
        place_label(surface, text, x, y, chart->colour_words_more[0], radius, radius);
        surface->preferred_label_slot = preferred;
    }
}

}  // namespace

uint32_t extract_bits(const uint8_t* stream, size_t bytes, uint64_t position, int count) {
    if (count <= 0) return 0;
    if (count > 32) count = 32;
    // A bit offset of 7 plus 32 bits spans 39 bits, more than a 32-bit window could hold. For hex
    // bytes B4 01, position 2 and count 3, the window is 1B4, shifted 6D, masked 5.
    uint64_t window = 0;
    const uint64_t first = position / 8;
    const int shift = static_cast<int>(position % 8);
    // Up to five bytes hold 32 bits at any bit offset.
    for (int k = 0; k < 5; ++k)
        if (first + k < bytes) window |= static_cast<uint64_t>(stream[first + k]) << (8 * k);
    const uint64_t mask = (uint64_t{1} << count) - 1;
    return static_cast<uint32_t>((window >> shift) & mask);
}

// The column is a byte k, a 32-bit count, k pairs of low and high, a 4-bit range selector per
// value, then the bit stream. A value is its range's low plus an offset read from the stream in
// that range's bit width. A first pass checks selectors and stream length, so a damaged packed
// column fails before out is written.
int unpack_bit_columns(int32_t* out, int capacity, const uint8_t* col, size_t length) {
    if (length < 5) return -1;
    const int k = static_cast<int8_t>(col[0]);
    const int32_t count = le32(col + 1);
    if (count < 0 || count > capacity) return -1;
    if (k == 0) {
        if (5 + 4 * static_cast<uint64_t>(count) > length) return -1;
        for (int32_t i = 0; i < count; ++i) out[i] = le32(col + 5 + 4 * static_cast<size_t>(i));
        return count;
    }
    if (k < 0 || k > UC3_MAX_RANGES) return -1;
    const size_t selectors = 5 + 8 * static_cast<size_t>(k);
    const size_t stream = selectors + (static_cast<size_t>(count) + 1) / 2;
    if (stream > length) return -1;
    int64_t low[UC3_MAX_RANGES];
    int bits[UC3_MAX_RANGES];
    for (int r = 0; r < k; ++r) {
        low[r] = le32(col + 5 + 8 * r);
        const int64_t high = le32(col + 9 + 8 * r);
        if (high <= low[r]) return -1;
        // The largest offset sets the width: 10..18 has offsets 0 to 7 and needs 3 bits, while
        // 7..8 holds one value and needs none.
        bits[r] = bit_length(static_cast<uint64_t>(high - low[r] - 1));
    }
    // The bit stream must hold every value the selectors ask for.
    uint64_t needed = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int s = (col[selectors + i / 2] >> ((i & 1) ? 4 : 0)) & 15;
        if (s >= k) return -1;
        needed += static_cast<uint64_t>(bits[s]);
    }
    const size_t stream_bytes = length - stream;
    // extract_bits returns zeros past the end, so without this test a cut-off stream would decode
    // into believable values.
    if (needed > 8 * static_cast<uint64_t>(stream_bytes)) return -1;
    uint64_t position = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int s = (col[selectors + i / 2] >> ((i & 1) ? 4 : 0)) & 15;
        const int64_t value = low[s] + extract_bits(col + stream, stream_bytes, position, bits[s]);
        out[i] = static_cast<int32_t>(value);  // below high, so within int32
        position += static_cast<uint64_t>(bits[s]);
    }
    return count;
}

bool read_uc3_zone(FILE* file, Uc3Zone* zone) {
    *zone = Uc3Zone{};
    uint8_t header[8];
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8) return false;
    const int32_t total = le32(header), n = le32(header + 4);
    if (total < 0 || n <= 0 || n > MAX_PER_BLOCK || total / n + 1 > MAX_BLOCKS) return false;
    // One block more than the full ones: 1000 records at 400 a block give 3, and 800 also give 3,
    // the last of them empty. The writer counts the same way.
    const int32_t blocks = total / n + 1;
    auto* index = static_cast<Uc3IndexEntry*>(TRACKED_ALLOC(sizeof(Uc3IndexEntry) * (blocks + 1)));
    if (!index) return false;
    for (int32_t b = 0; b <= blocks; ++b) {
        uint8_t e[8];
        if (std::fread(e, 1, 8, file) != 8) {
            TRACKED_FREE(index);
            return false;
        }
        index[b] = {le32(e), le32(e + 4)};
    }
    zone->total = total;
    zone->per_block = n;
    zone->blocks = blocks;
    zone->index = index;
    return true;
}

void free_uc3_zone(Uc3Zone* zone) {
    TRACKED_FREE(zone->index);
    *zone = Uc3Zone{};
}

// Opens the zone file of zone number 1.. at level 0, 1 or 2; null when it is missing.
static FILE* open_uc3_file(int zone_number, int level) {
    if (level < 0 || level > 2 || zone_number < 1 || zone_number > 999) return nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "ucac3\\%c%03d.uc3", "zyx"[level], zone_number);
    return open_data_file(name, "rb");
}

int read_uc3_block(FILE* file, const Uc3Zone& zone, int block, uint8_t* buffer, size_t buffer_size,
                   int32_t* columns) {
    if (block < 0 || block >= zone.blocks) return -1;
    const int32_t n = zone.per_block;
    const int64_t start = zone.index[block].offset;
    const int64_t length = static_cast<int64_t>(zone.index[block + 1].offset) - start;
    // An empty last block has length 0 and is turned away here along with damaged ones, so -1
    // means a block without usable records.
    if (start < 0 || length < 32 || static_cast<uint64_t>(length) > buffer_size) return -1;
    if (std::fseek(file, static_cast<long>(start), SEEK_SET) != 0 ||
        std::fread(buffer, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length))
        return -1;
    int64_t lengths[UC3_COLUMNS];
    int64_t used = 32;
    for (int i = 0; i < UC3_COLUMNS; ++i) {
        lengths[i] = le32(buffer + 4 * i);
        if (lengths[i] < 0) return -1;
        used += lengths[i];
    }
    if (used > length) return -1;
    // Cleared first so that absent columns, and records past the end of a short one, read as 0.
    std::memset(columns, 0, sizeof(int32_t) * uc3_column_ints(n));
    const uint8_t* column = buffer + 32;
    int m = 0;
    for (int i = 0; i < UC3_COLUMNS; ++i) {
        if (lengths[i] > 0) {
            // Column 0 holds the steps between neighbouring records, so it lands one place on,
            // behind the RA taken from the index.
            int32_t* out = i == 0   ? columns + 1
                           : i == 6 ? columns + uc3_set_column_at(n)
                                    : columns + static_cast<size_t>(i) * n;
            // With n = 400 there are at most 399 RA steps, and the set lists may fill 802 entries
            // from 3200 on, which ends exactly at the buffer's 4002.
            const int capacity = i == 0 ? n - 1 : i == 6 ? 2 * n + 2 : n;
            const int count = unpack_bit_columns(out, capacity, column, static_cast<size_t>(lengths[i]));
            if (count < 0) return -1;
            // The record count rests on column 0. A block of one star has no such column, so m
            // stays 0 and the result is 1.
            if (i == 0) m = count;
        }
        column += lengths[i];
    }
    // RA: the index's first value, then the increments added up.
    uint32_t ra = static_cast<uint32_t>(zone.index[block].ra);
    columns[0] = static_cast<int32_t>(ra);
    for (int i = 1; i <= m; ++i) {
        // Summed as unsigned so that damaged steps wrap instead of overflowing. An index RA of 500
        // with steps 20, 0, 35 gives 500, 520, 520, 555.
        ra += static_cast<uint32_t>(columns[i]);
        columns[i] = static_cast<int32_t>(ra);
    }
    return m + 1;
}

// Walks the lists as decode_run_lists does, but for one record. A match does not end the walk,
// because the rest of set 1 must be consumed before set 2 can be found.
int in_run_lists(const int32_t* set_column, int count, int index) {
    int bits = 0;
    int pos = 0;
    for (int set = 0; set < 2 && pos < count; ++set) {
        int64_t at = -1;
        while (pos < count) {
            const int32_t step = set_column[pos++];
            if (step <= 0) break;
            at += step;
            if (at == index) bits |= 1 << set;
        }
    }
    return bits;
}

int draw_ucac3_stars(ChartState* chart, int level) {
    if (level < 0 || level > 2) return 0;
    const Projection& proj = chart->projection;
    // Proper motion from J2000, and the margins it may carry a star across the box edge.
    const double t = (chart->chart_jd - kJ2000) * 0.0027378507871321013;
    // The floor keeps the RA margin finite when the chart is centred on a pole.
    const double cos_dec = std::max(std::cos(proj.centre_dec), 1e-3);
    LayerPass pass{};
    pass.chart = chart;
    pass.k = t * 4.8481368110953594e-9;
    // Allows 10000 units, or 100 arcsec, of motion a year: 20 years from J2000 widen the box by
    // 2000 arcsec a side.
    const int64_t margin = static_cast<int64_t>(std::fabs(t) * 10000.0);
    const int64_t ra_margin = static_cast<int64_t>(margin / cos_dec);
    // Catalogue RA runs against chart RA, so the box maximum gives the lower limit: 350 degrees
    // becomes 3600000 before the margin.
    const int64_t ra_low = static_cast<int64_t>((360.0 - proj.box_ra_max * kRadToDeg) * 360000.0) - ra_margin;
    const int64_t ra_high = static_cast<int64_t>((360.0 - proj.box_ra_min * kRadToDeg) * 360000.0) + ra_margin;
    const int64_t spd_low = static_cast<int64_t>((90.0 + proj.box_dec_min * kRadToDeg) * 360000.0) - margin;
    const int64_t spd_high = static_cast<int64_t>((90.0 + proj.box_dec_max * kRadToDeg) * 360000.0) + margin;
    const int zones = 360 >> level;
    // Level-0 zones are half a degree high: declination -30 falls in index 120, which is 60 at
    // level 1 and 30 at level 2. The clamp keeps a box edge at the north pole in the last zone.
    const int first_zone = std::clamp(static_cast<int>(180.0 + 2.0 * proj.box_dec_min * kRadToDeg) >> level, 0, zones - 1);
    const int last_zone = std::clamp(static_cast<int>(180.0 + 2.0 * proj.box_dec_max * kRadToDeg) >> level, 0, zones - 1);

    const int limit = chart->list_file ? chart->list_kind : chart->faint_limit_x10;
    pass.limit_x100 = limit * 10;
    pass.bright_x100 = std::max(95, chart->bright_limit) * 10;
    pass.numbers_on = (chart->feature_bits & kFeatureStarNumbers) && (!(chart->automark_bits & kFeatureStarNumbers) || chart->integer_zoom > 9);
    pass.upper_label_limit = upper_mag_text_limit(chart);
    // Stars of set 1 pass just while numbers are drawn, for their label alone. Stars of set 2 fail
    // in both cases, since their flag is 2 or 3.
    const int allowed = pass.numbers_on && !pick_pass(chart) ? 1 : 0;

    Buffers buffers;
    bool any = false;
    for (int z = first_zone; z <= last_zone; ++z) {
        if (chart->abort_callback && chart->abort_callback(chart)) break;
        FILE* file = open_uc3_file(z + 1, level);
        if (!file) continue;
        Uc3Zone zone;
        if (!read_uc3_zone(file, &zone)) {
            std::fclose(file);
            continue;
        }
        const int32_t n = zone.per_block;
        for (int b = 0; b < zone.blocks; ++b) {
            // A block ends where the next one's first RA begins, so the following entry bounds it;
            // for the last block that is the closing entry.
            if (!(zone.index[b].ra < ra_high && zone.index[b + 1].ra > ra_low)) continue;
            if (!buffers.fit(largest_block(zone), n)) break;
            const int records = read_uc3_block(file, zone, b, buffers.block, buffers.block_size, buffers.columns);
            if (records <= 0) continue;
            any = true;
            int32_t* c = buffers.columns;
            // Column 7 holds steps that start again from 0 with the block. They are summed over
            // the whole block before a record is skipped: 5, 3, 10 becomes 5, 8, 18.
            if (level != 0) {  // level-0 numbers as increments
                uint32_t number = 0;
                for (int i = 0; i < records; ++i) {
                    number += static_cast<uint32_t>(c[7 * n + i]);
                    c[7 * n + i] = static_cast<int32_t>(number);
                }
            }
            decode_run_lists(c + uc3_set_column_at(n), 2 * n + 2, buffers.flags, records);
            for (int i = 0; i < records; ++i) {
                if (c[i] < ra_low) continue;
                if (c[i] >= ra_high) break;
                const int32_t spd = c[n + i], magnitude = c[2 * n + i];
                if (!(spd_low < spd && spd < spd_high)) continue;
                if (magnitude > pass.limit_x100 || magnitude <= pass.bright_x100) continue;
                const int flag = buffers.flags[i];
                if (flag > allowed) continue;
                // At level 0 the number follows from the place in the file: block 2, n 400, i 5 is
                // star 806.
                const int number = level == 0 ? b * n + i + 1 : c[7 * n + i];
                // Coarser files span several half-degree zones, so the zone in the designation
                // comes from the star's own polar distance, 180000 units a zone.
                const int zone_index = level == 0 ? z : spd / 180000;
                handle_star(pass, c, n, i, flag, zone_index, number);
            }
            if (chart->abort_callback && chart->abort_callback(chart)) break;
        }
        free_uc3_zone(&zone);
        std::fclose(file);
    }
    return any ? 1 : 0;
}

int find_ucac3_star(double out[2], int zone_number, int number) {
    FILE* file = open_uc3_file(zone_number, 0);
    if (!file) return -1;
    Uc3Zone zone;
    // Stays -2 when the zone or the block cannot be read, as for a number out of range.
    int result = -2;
    if (read_uc3_zone(file, &zone)) {
        if (number >= 1 && number <= zone.total) {
            const int32_t n = zone.per_block;
            Buffers buffers;
            const int block = (number - 1) / n, at = (number - 1) % n;
            if (buffers.fit(largest_block(zone), n)) {
                const int records = read_uc3_block(file, zone, block, buffers.block, buffers.block_size, buffers.columns);
                if (records > at) {
                    out[0] = 2 * kPi - buffers.columns[at] * CENTIARCSEC_TO_RAD;
                    out[1] = buffers.columns[n + at] * CENTIARCSEC_TO_RAD - kPi / 2;
                    result = 0;
                }
            }
        }
        free_uc3_zone(&zone);
    }
    std::fclose(file);
    return result;
}
