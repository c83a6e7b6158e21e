// Builds the shared index image and the Tycho block files.
#include "catalogs/block_file_writer.h"

#include "catalogs/block_files.h"
#include "catalogs/sky_tiling.h"
#include "platform/paths.h"
#include "platform/scratch_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A one-unit box at a position, kept inside the sky so that the cell search finds one cell.
void point_box(int32_t ra, int32_t dec, SkyCorner* lo, SkyCorner* hi) {
    ra = std::clamp<int32_t>(ra, 0, FULL_TURN_E5 - 2);
    dec = std::clamp<int32_t>(dec, -9000000, 8999998);
    *lo = {ra, dec};
    *hi = {ra + 1, dec + 1};
}

}  // namespace

std::vector<uint8_t> read_index_image(const char* real_path) {
    std::vector<uint8_t> bytes(GSC_INDEX_BYTES, 0);
    if (FILE* f = open_regular_file(real_path, "rb")) {
        size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
        (void)n;
        std::fclose(f);
    }
    return bytes;
}

void index_put_int32(std::vector<uint8_t>& index, long offset, int32_t value) {
    if (offset < 0 || offset + 4 > static_cast<long>(index.size())) return;
    uint32_t v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) index[offset + k] = static_cast<uint8_t>(v >> (8 * k));
}

int small_region_at(int32_t ra, int32_t dec) {
    SkyCorner lo, hi;
    point_box(ra, dec, &lo, &hi);
    int16_t cell = 0;
    return gsc_regions_in_box(lo, hi, &cell, 1, 1) == 1 ? cell : 0;
}

int large_region_at(int32_t ra, int32_t dec) {
    SkyCorner lo, hi;
    point_box(ra, dec, &lo, &hi);
    int16_t cell = 0;
    return gsc_regions_in_box(lo, hi, &cell, 1, 2) == 1 ? -cell - 1 : -1;
}

int equal_area_tile_at(int32_t ra, int32_t dec, int band_count) {
    SkyCorner lo, hi;
    point_box(ra, dec, &lo, &hi);
    int32_t numbers[4];
    return equal_area_tiles(lo, hi, band_count, numbers, nullptr) >= 1 ? numbers[0] : -1;
}

void build_tycho_files(const std::vector<TychoStar>& stars, int edition,
                       const TychoLevelLimits& limits, TychoFiles* out) {
    std::vector<std::vector<uint8_t>> blocks(TYCHO_OFFSET_COUNT);
    uint8_t record[TYCHO_RECORD_MAX_BYTES];
    for (const TychoStar& star : stars) {
        size_t n = encode_tycho_record(star, edition, record);
        TychoStar decoded{};
        decode_tycho_record(record, n, &decoded, edition);
        int magnitude = decoded.magnitude;  // what the layer will see
        // Positions of the record: 1e-7 degree from RA 0 and from the south pole.
        int32_t ra = static_cast<int32_t>(star.ra / 100);
        int32_t dec = static_cast<int32_t>(star.dec / 100) - 9000000;
        auto add = [&](int level, int cell) {
            int slot = tycho_block_slot(level, cell);
            if (slot > 0) blocks[slot].insert(blocks[slot].end(), record, record + n);
        };
        add(0, small_region_at(ra, dec));
        int large = large_region_at(ra, dec);
        if (magnitude <= limits.level2) add(2, large + 1);
        if (magnitude <= limits.level3) add(3, equal_area_tile_at(ra, dec, 6));
        if (magnitude <= limits.level4) add(4, equal_area_tile_at(ra, dec, 4));
    }
    // Levels 0 to 2 (slots 1..11003) in the large file, levels 3 and 4 (11004..11071) in the
    // small one; each slot's offset is where its block starts, the next slot's where it ends.
    const int first_small_slot = tycho_block_slot(3, 0);
    std::memset(out->offsets, 0, sizeof out->offsets);
    out->large.clear();
    out->small.clear();
    for (int k = 1; k < TYCHO_OFFSET_COUNT; ++k) {
        std::vector<uint8_t>& file = k < first_small_slot ? out->large : out->small;
        out->offsets[k] = static_cast<int32_t>(file.size());
        file.insert(file.end(), blocks[k].begin(), blocks[k].end());
    }
}

std::vector<uint8_t> build_gsc_region_block(int region, int highest_number,
                                            const std::vector<GscStar>& entries) {
    SkyCorner corners[2];
    gsc_region_bounds(corners, region);
    GscRegionState state{};
    state.base_ra = corners[0].ra;
    state.base_dec = corners[0].dec;
    state.previous_ra = state.base_ra;
    state.previous_dec = state.base_dec;
    state.highest_number = static_cast<uint16_t>(highest_number);
    GscRegionState writer = state;
    std::vector<uint8_t> block(GSC_REGION_HEADER_BYTES);
    for (const GscStar& s : entries) {
        uint8_t record[32];
        const size_t n = encode_gsc_star(s, &writer, record);
        block.insert(block.end(), record, record + n);
    }
    state.block_length = static_cast<int32_t>(block.size());
    write_gsc_region_header(state, block.data());
    return block;
}

void add_gsc_region_block(std::vector<uint8_t>& band_file, std::vector<uint8_t>& index, int region,
                          const std::vector<uint8_t>& block) {
    const long entry = GSC_INDEX_SMALL_REGIONS + 8L * (region - 1);
    index_put_int32(index, entry, static_cast<int32_t>(band_file.size()));
    index_put_int32(index, entry + 4, static_cast<int32_t>(block.size()));
    band_file.insert(band_file.end(), block.begin(), block.end());
}

int write_file_atomically(const char* real_path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path scratch;
    const int fd = create_scratch_file(real_path, kRewriteScratchTag, scratch);
    if (fd < 0) return -1;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::unlink(scratch.c_str());
        ::close(fd);
        return -1;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    // Renamed while open, so that the scratch file stays locked until it has its final name.
    ok = ok && replace_with_scratch(scratch, real_path);
    if (!ok) ::unlink(scratch.c_str());
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}
