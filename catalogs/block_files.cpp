// Readers of the catalogue block files through the block cache.
#include "catalogs/block_files.h"

#include "catalogs/sky_tiling.h"
#include "engine/core/block_cache.h"
#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/format.h"
#include "engine/core/heap.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

// Level-0 chunks stay below this size so that no single read is large.
constexpr long LEVEL0_CHUNK_BYTES = 65000;

// One kept-open file with the size it had when opened.
struct OpenFile {
    FILE* file = nullptr;
    long size = 0;
    int kind = -1;  // which file of its family is open; for the index, its Tycho edition
};

// Module state: the files kept open between redraws.
struct BlockFileState {
    OpenFile index;
    OpenFile band;
    OpenFile tycho;
    OpenFile variable;
};

BlockFileState& files() {
    static BlockFileState state;
    return state;
}

long stream_size(FILE* f) {
    long here = std::ftell(f);
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    long size = std::ftell(f);
    std::fseek(f, here < 0 ? 0 : here, SEEK_SET);
    return size < 0 ? 0 : size;
}

void close_file(OpenFile& f) {
    if (f.file) std::fclose(f.file);
    f = OpenFile{};
}

bool read_at(const OpenFile& f, long offset, void* out, long n) {
    if (!f.file || offset < 0 || n < 0 || offset > f.size || n > f.size - offset) return false;
    return std::fseek(f.file, offset, SEEK_SET) == 0 &&
           std::fread(out, 1, static_cast<size_t>(n), f.file) == static_cast<size_t>(n);
}

int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

bool index_int32(long offset, int32_t* out) {
    if (!open_gsc_index(0)) return false;
    uint8_t b[4];
    if (!read_at(files().index, offset, b, 4)) return false;
    *out = le32(b);
    return true;
}

// Opens the Tycho file of a kind (0 large, 1 small), keeping it while the same kind is asked.
OpenFile* tycho_file(int kind) {
    OpenFile& t = files().tycho;
    if (t.file && t.kind == kind) return &t;
    close_file(t);
    t.file = kind == 0 ? open_data_file("hipp\\lg_tycho.lmp", "rb")
                       : open_local_copy("hipp\\sm_tycho.lmp", "rb");
    if (!t.file) return nullptr;
    t.size = stream_size(t.file);
    t.kind = kind;
    return &t;
}

// A block the caller fills whole: a plain tracked block, or when memory is short the
// must-succeed allocator, which evicts cached blocks first (and zero-fills, and sets
// reserves aside while it works: too slow for every block of a redraw).
void* alloc_filled_block(size_t n) {
    void* block = TRACKED_ALLOC(n);
    return block ? block : MUST_FMALLOC(n);
}

// Reads n bytes at an offset into a new block two bytes larger than the data.
uint8_t* read_block(const OpenFile& f, long offset, long n) {
    auto* block = static_cast<uint8_t*>(alloc_filled_block(static_cast<size_t>(n) + 2));
    if (!block) return nullptr;
    if (!read_at(f, offset, block, n)) {
        TRACKED_FREE(block);
        return nullptr;
    }
    block[n] = block[n + 1] = 0;
    return block;
}

// The Tycho and variable-star blocks a redraw reads, kept apart from the block cache: an
// all-sky chart meets all 732 large regions of level 0 and the 66 tiles of levels 3 and 4,
// and a wide one the 128 or 412 variable-star tiles, and through 50 cache entries it read
// the files again at every redraw. The store holds at most the files (some 11 MB in the
// installed data); the block cache empties it when memory runs short or the engine shuts
// down, after its own entries and the block last handed out last (a layer may be drawing
// from it). The GSC band files, many times larger, stay with the block cache.
constexpr int kKeptLevel0 = 0;                                 // by large region index
constexpr int kKeptTycho = kKeptLevel0 + GSC_LARGE_REGIONS;    // by offset-array slot
constexpr int kKeptVariable = kKeptTycho + TYCHO_OFFSET_COUNT; // "variable.lmp" by tile
constexpr int kKeptSmallVariable = kKeptVariable + 412;        // "sm_var.lmp" by tile
constexpr int kKeptEntries = kKeptSmallVariable + 128;

// A Tycho block's records decoded once, for the redraws that meet the block again: made
// from the kept raw block it names, in the edition it names, and freed before any raw block.
// The header, the dots and the places lie in one chunk, the records (130 bytes a star, which
// a redraw reads only for the stars drawn with a label or an orbit) in another: the dots and
// places of the blocks a redraw walks then lie side by side in memory, not 130 bytes a star
// apart.
struct DecodedBlock {
    const uint8_t* raw;
    long raw_length;
    int edition;
    int count;
    long end;
    int chunk;            // the chunk that holds the header, the dots and the places
    size_t bytes;         // their room there
    int records_chunk;    // the chunk that holds the records
    size_t records_bytes; // their room there
    DecodedTychoStamps stamps;
    DecodedTychoRecord* records; // count of them (at least one allocated)
    DecodedTychoPlace* places;   // count of them after the dots
    // count of them (at least one allocated): straight after the header, so that a redraw
    // that draws from the dots alone meets one place in memory for the block
    DecodedTychoDot dots[1];
};

// The decoded blocks live in large chunks, hundreds of blocks to a chunk: the heap check of
// every redraw walks each tracked block, and a tracked block per cell made thousands of them.
constexpr size_t kDecodedChunkBytes = size_t{1} << 20;
constexpr int kMostDecodedChunks = 512;

struct DecodedChunk {
    size_t size; // bytes of room after the header
    size_t used;
};

struct KeptBlocks {
    BlockCacheEntry* entries = nullptr; // kKeptEntries entries, a tracked block
    int last_used = -1;                 // the entry last handed out
    DecodedBlock** decoded = nullptr;   // TYCHO_OFFSET_COUNT pointers by block slot, a tracked block
    int last_decoded = -1;              // the slot of the decoded block last handed out
    DecodedChunk** chunks = nullptr;    // kMostDecodedChunks pointers, a tracked block
    int chunk_count = 0;
    // The chunks the next headers and records go into (-1: a new one); a chunk holds one of
    // the two kinds.
    int header_chunk = -1;
    int records_chunk = -1;
    size_t held = 0;      // bytes of room in the chunks
    size_t abandoned = 0; // of which blocks no longer in the table
    DecodedTychoRecord* scratch = nullptr; // where a block is decoded before it is kept
    size_t scratch_records = 0;
};

// Frees the decoded blocks but the one last handed out (the layer may be drawing from it)
// with the chunks that hold none of it, or with `all` everything and the tables. A block
// stays only while both its chunks do. 1 when something was freed.
int release_decoded_blocks(KeptBlocks& st, bool all) {
    if (st.scratch) {
        TRACKED_FREE(st.scratch);
        st.scratch = nullptr;
        st.scratch_records = 0;
        if (!all) return 1;
    }
    if (!st.decoded) return 0;
    const DecodedBlock* last = st.last_decoded >= 0 ? st.decoded[st.last_decoded] : nullptr;
    // The last block's two chunks become chunks 0 (headers) and 1 (records).
    const int kept_header = all || !last ? -1 : last->chunk;
    const int kept_records = all || !last ? -1 : last->records_chunk;
    int freed = 0;
    size_t kept_bytes = 0;
    for (int k = 0; k < TYCHO_OFFSET_COUNT; ++k) {
        DecodedBlock*& d = st.decoded[k];
        if (!d) continue;
        if (d->chunk == kept_header && d->records_chunk == kept_records) {
            d->chunk = 0;
            d->records_chunk = 1;
            kept_bytes += d->bytes + d->records_bytes;
        } else {
            d = nullptr;
            ++freed;
        }
    }
    DecodedChunk* keep[2] = {};
    for (int i = 0; i < st.chunk_count; ++i) {
        if (i == kept_header) {
            keep[0] = st.chunks[i];
            continue;
        }
        if (i == kept_records) {
            keep[1] = st.chunks[i];
            continue;
        }
        TRACKED_FREE(st.chunks[i]);
    }
    st.chunk_count = 0;
    st.held = st.abandoned = 0;
    st.header_chunk = st.records_chunk = -1;
    if (keep[0] && keep[1]) {
        st.chunks[0] = keep[0];
        st.chunks[1] = keep[1];
        st.chunk_count = 2;
        st.header_chunk = 0;
        st.records_chunk = 1;
        st.held = keep[0]->size + keep[1]->size;
        st.abandoned = keep[0]->used + keep[1]->used - kept_bytes;
    }
    if (all) {
        TRACKED_FREE(st.chunks);
        TRACKED_FREE(st.decoded);
        st.chunks = nullptr;
        st.decoded = nullptr;
        st.last_decoded = -1;
        return 1;
    }
    return freed ? 1 : 0;
}

// Room for `bytes` in the chunk *current, or in a new one that becomes *current; null when
// memory is short. *chunk is the chunk that holds it.
void* alloc_decoded_room(KeptBlocks& st, size_t bytes, int* current, int* chunk) {
    bytes = (bytes + 7) & ~size_t{7};
    DecodedChunk* c = *current >= 0 ? st.chunks[*current] : nullptr;
    if (!c || c->size - c->used < bytes) {
        if (!st.chunks) {
            st.chunks = static_cast<DecodedChunk**>(TRACKED_CALLOC(sizeof(DecodedChunk*) * kMostDecodedChunks));
            if (!st.chunks) return nullptr;
        }
        if (st.chunk_count == kMostDecodedChunks) return nullptr;
        const size_t size = std::max(kDecodedChunkBytes, bytes);
        c = static_cast<DecodedChunk*>(TRACKED_ALLOC(sizeof(DecodedChunk) + size));
        if (!c) return nullptr;
        c->size = size;
        c->used = 0;
        *current = st.chunk_count;
        st.chunks[st.chunk_count++] = c;
        st.held += size;
    }
    void* room = reinterpret_cast<unsigned char*>(c + 1) + c->used;
    c->used += bytes;
    *chunk = *current;
    return room;
}

// Room for a decoded block of `bytes` (header, dots and places) and for its records; null
// when memory is short.
DecodedBlock* alloc_decoded_block(KeptBlocks& st, size_t bytes, size_t records_bytes) {
    int chunk = 0, records_chunk = 0;
    auto* d = static_cast<DecodedBlock*>(alloc_decoded_room(st, bytes, &st.header_chunk, &chunk));
    if (!d) return nullptr;
    bytes = (bytes + 7) & ~size_t{7};
    void* records = alloc_decoded_room(st, records_bytes, &st.records_chunk, &records_chunk);
    if (!records) {
        st.abandoned += bytes;
        return nullptr;
    }
    d->chunk = chunk;
    d->bytes = bytes;
    d->records_chunk = records_chunk;
    d->records_bytes = (records_bytes + 7) & ~size_t{7};
    d->records = static_cast<DecodedTychoRecord*>(records);
    return d;
}

KeptBlocks& kept() {
    static KeptBlocks store;
    return store;
}

// The block cache's release of the store: every entry but the one last handed out, then
// that one with the table. 1 when something was freed.
int release_kept_blocks() {
    KeptBlocks& st = kept();
    // The decoded records go first: they are the larger part.
    if (release_decoded_blocks(st, false)) return 1;
    if (!st.entries) return release_decoded_blocks(st, true);
    int freed = 0;
    for (int i = 0; i < kKeptEntries; ++i) {
        if (i == st.last_used || !cache_entry_in_use(&st.entries[i])) continue;
        free_entry_blocks(&st.entries[i]);
        ++freed;
    }
    if (freed) return 1;
    release_decoded_blocks(st, true);
    if (st.last_used >= 0) free_entry_blocks(&st.entries[st.last_used]);
    TRACKED_FREE(st.entries);
    st = KeptBlocks{};
    return 1;
}

// Entry i of the store, made on first use; null when memory is short.
BlockCacheEntry* kept_entry(int i) {
    KeptBlocks& st = kept();
    if (!st.entries) {
        st.entries = static_cast<BlockCacheEntry*>(TRACKED_CALLOC(sizeof(BlockCacheEntry) * kKeptEntries));
        if (!st.entries) return nullptr;
        register_block_store_releaser(release_kept_blocks);
    }
    st.last_used = i;
    return &st.entries[i];
}

}  // namespace

DecodedTychoRecord* get_decoded_tycho_block(int level, int cell, int edition, const uint8_t* block,
                                            long length, int* count, long* end,
                                            DecodedTychoStamps** stamps, DecodedTychoDot** dots,
                                            DecodedTychoPlace** places) {
    *count = 0;
    *end = 0;
    if (stamps) *stamps = nullptr;
    if (dots) *dots = nullptr;
    if (places) *places = nullptr;
    const int k = tycho_block_slot(level, cell);
    if (!block || length <= 0 || k < 0 || k >= TYCHO_OFFSET_COUNT) return nullptr;
    KeptBlocks& st = kept();
    if (st.decoded) {
        DecodedBlock*& old = st.decoded[k];
        if (old && (old->raw != block || old->raw_length != length || old->edition != edition)) {
            st.abandoned += old->bytes + old->records_bytes;
            old = nullptr;
        }
        // Blocks made again (another edition, blocks read again) leave their old room behind:
        // when most of it is, everything is made afresh. No other block is in use here.
        if (st.abandoned > st.held / 2 && st.held >= 4 * kDecodedChunkBytes) release_decoded_blocks(st, true);
    }
    if (!st.decoded) {
        st.decoded = static_cast<DecodedBlock**>(TRACKED_CALLOC(sizeof(DecodedBlock*) * TYCHO_OFFSET_COUNT));
        if (!st.decoded) return nullptr;
        register_block_store_releaser(release_kept_blocks);
    }
    st.last_decoded = k;
    DecodedBlock*& d = st.decoded[k];
    if (!d) {
        // Decoded once into the scratch table, which has room for the most records the block
        // can hold (each takes at least its 15 fixed bytes), then copied into a block of the
        // right size.
        const size_t most = static_cast<size_t>(length) / 15 + 1;
        if (st.scratch_records < most) {
            TRACKED_FREE(st.scratch);
            st.scratch_records = 0;
            st.scratch = static_cast<DecodedTychoRecord*>(TRACKED_ALLOC(sizeof(DecodedTychoRecord) * most));
            if (!st.scratch) return nullptr;
            st.scratch_records = most;
        }
        int n = 0;
        long pos = 0;
        while (pos < length) {
            DecodedTychoRecord& r = st.scratch[n];
            r = DecodedTychoRecord{};
            const size_t used = decode_tycho_record(block + pos, static_cast<size_t>(length - pos), &r.star, edition);
            if (used == 0) break;
            r.offset = static_cast<int32_t>(pos);
            pos += static_cast<long>(used);
            ++n;
        }
        const size_t slots = static_cast<size_t>(std::max(n, 1));
        static_assert(alignof(DecodedTychoPlace) <= 8 && alignof(DecodedTychoRecord) <= 8,
                      "the chunks hand out room at multiples of 8 bytes");
        const size_t places_at =
            (offsetof(DecodedBlock, dots) + sizeof(DecodedTychoDot) * slots + alignof(DecodedTychoPlace) - 1) &
            ~(alignof(DecodedTychoPlace) - 1);
        const size_t bytes = places_at + sizeof(DecodedTychoPlace) * slots;
        d = alloc_decoded_block(st, bytes, sizeof(DecodedTychoRecord) * slots);
        if (!d) return nullptr;
        d->raw = block;
        d->raw_length = length;
        d->edition = edition;
        d->count = n;
        d->end = pos;
        d->stamps = DecodedTychoStamps{};
        d->places = reinterpret_cast<DecodedTychoPlace*>(reinterpret_cast<unsigned char*>(d) + places_at);
        std::memset(static_cast<void*>(d->places), 0, sizeof(DecodedTychoPlace) * slots);
        std::memcpy(d->records, st.scratch, sizeof(DecodedTychoRecord) * static_cast<size_t>(n));
        std::memset(d->dots, 0, sizeof(DecodedTychoDot) * slots);
    }
    *count = d->count;
    *end = d->end;
    if (stamps) *stamps = &d->stamps;
    if (dots) *dots = d->dots;
    if (places) *places = d->places;
    return d->records;
}

void prefetch_decoded_tycho_block(int level, int cell) {
    const KeptBlocks& st = kept();
    const int k = tycho_block_slot(level, cell);
    if (!st.decoded || k < 0 || k >= TYCHO_OFFSET_COUNT) return;
    if (const DecodedBlock* d = st.decoded[k]) {
        const char* p = reinterpret_cast<const char*>(d);
        __builtin_prefetch(p);
        __builtin_prefetch(p + 64);
        __builtin_prefetch(p + 128);
    }
}

void prefetch_decoded_tycho_places(int level, int cell) {
    const KeptBlocks& st = kept();
    const int k = tycho_block_slot(level, cell);
    if (!st.decoded || k < 0 || k >= TYCHO_OFFSET_COUNT) return;
    if (const DecodedBlock* d = st.decoded[k]) {
        // All of them at once: a block's stars are projected in one pass.
        const char* q = reinterpret_cast<const char*>(d->places);
        const size_t bytes = std::min<size_t>(sizeof(DecodedTychoPlace) * static_cast<size_t>(d->count), 4096);
        for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(q + at);
    }
}

const BlockCacheEntry* tycho_level0_entry(int large_region) {
    const KeptBlocks& st = kept();
    if (!st.entries || large_region < 0 || large_region >= GSC_LARGE_REGIONS) return nullptr;
    const BlockCacheEntry* e = &st.entries[kKeptLevel0 + large_region];
    return cache_entry_in_use(e) ? e : nullptr;
}

int tycho_block_slot(int level, int cell) {
    switch (level) {
    case 0: return cell >= 1 && cell <= GSC_SMALL_REGIONS ? cell : -1;
    case 1: return cell >= 1 && cell <= GSC_LARGE_REGIONS ? 9538 + cell : -1;
    case 2: return cell >= 1 && cell <= GSC_LARGE_REGIONS ? 10271 + cell : -1;
    case 3: return cell >= 0 && cell < 46 ? 11004 + cell : -1;
    case 4: return cell >= 0 && cell < 20 ? 11051 + cell : -1;
    default: return -1;
    }
}

FILE* open_gsc_index(int close_flag) {
    OpenFile& index = files().index;
    if (close_flag) {
        close_file(index);
        return nullptr;
    }
    if (!index.file) {
        index.file = open_local_copy("text\\gscdata2.idx", "!rb");
        if (index.file) index.size = stream_size(index.file);
    }
    return index.file;
}

int tycho_files_edition() {
    OpenFile& index = files().index;
    if (!open_gsc_index(0)) return 0;
    if (index.kind < 0) {
        // Read once per opening of the index: the layers ask for every record.
        int32_t mark = 0, edition = 0;
        index.kind = 0;
        if (index_int32(GSC_INDEX_TYCHO_EDITION, &mark) && mark == TYCHO_EDITION_MARK &&
            index_int32(GSC_INDEX_TYCHO_EDITION + 4, &edition) && edition >= 6 && edition <= 9)
            index.kind = edition;
    }
    return index.kind;
}

// Seeks the band file of a region to its block; null when the index entry is zero or the
// band file is missing. A null out_length closes the band file.
static FILE* gsc_region_file(int region, long* out_length) {
    OpenFile& band = files().band;
    if (!out_length) {
        close_file(band);
        return nullptr;
    }
    *out_length = 0;
    int band_number = gsc_region_locate(region, nullptr);
    if (band_number < 0) return nullptr;
    int32_t offset = 0, length = 0;
    long entry = GSC_INDEX_SMALL_REGIONS + 8L * (region - 1);
    if (!index_int32(entry, &offset) || !index_int32(entry + 4, &length)) return nullptr;
    if (offset == 0 && length == 0) return nullptr;
    if (!band.file || band.kind != band_number) {
        close_file(band);
        std::string name = std::string("gsc\\") + gsc_band_name(band_number) + ".lmp";
        band.file = open_data_file(name.c_str(), "rb");
        if (!band.file) return nullptr;
        band.size = stream_size(band.file);
        band.kind = band_number;
    }
    if (offset < 0 || length < 0 || offset > band.size || length > band.size - offset) return nullptr;
    if (std::fseek(band.file, offset, SEEK_SET) != 0) return nullptr;
    *out_length = length;
    return band.file;
}

FILE* open_tycho_file(int kind) {
    if (kind < 0) {
        close_file(files().tycho);
        return nullptr;
    }
    OpenFile* f = tycho_file(kind == 0 ? 0 : 1);
    return f ? f->file : nullptr;
}

const uint8_t* get_tycho_block(int level, int cell, long* out_length) {
    if (!out_length) {
        close_file(files().tycho);
        return nullptr;
    }
    *out_length = 0;
    if (level == 0) return get_tycho_region_block(cell, out_length);
    int k = tycho_block_slot(level, cell);
    if (k < 0) return nullptr;
    BlockCacheEntry* e = kept_entry(kKeptTycho + k);
    if (!e) return nullptr;
    if (cache_entry_in_use(e)) {
        *out_length = e->identity[0];
        return static_cast<const uint8_t*>(e->data);
    }
    int32_t start = 0, end = 0;
    if (!index_int32(GSC_INDEX_TYCHO_OFFSETS + 4L * k, &start) ||
        !index_int32(GSC_INDEX_TYCHO_OFFSETS + 4L * (k + 1), &end))
        return nullptr;
    OpenFile* f = tycho_file(level >= 3 ? 1 : 0);
    if (!f || start < 0 || start > f->size) return nullptr;
    // The last block of a level ends where its file ends: the next offset may belong to the
    // other file, and no block reaches past its own file.
    long stop = (end < start || end > f->size) ? f->size : end;
    long length = stop - start;
    if (length <= 0) return nullptr;
    uint8_t* block = read_block(*f, start, length);
    if (!block) return nullptr;
    e->key = TYCHO_CACHE_KEY_BASE + k;
    e->data = block;
    e->identity[0] = static_cast<int32_t>(length);
    *out_length = length;
    return block;
}

const uint8_t* get_tycho_region_block(int small_region, long* out_length) {
    *out_length = 0;
    GscRegionPlace place;
    if (gsc_region_locate(small_region, &place) < 0) return nullptr;
    const int large = place.large - 1;
    const int cells = place.split * place.split;
    const int first_region = small_region - place.inner;
    if (large < 0 || large >= GSC_LARGE_REGIONS) return nullptr;
    BlockCacheEntry* e = kept_entry(kKeptLevel0 + large);
    if (!e) return nullptr;
    if (!cache_entry_in_use(e)) {
        OpenFile* f = tycho_file(0);
        if (!f) return nullptr;
        auto* offsets = static_cast<int32_t*>(alloc_filled_block(sizeof(int32_t) * (cells + 1)));
        auto* chunk_first = static_cast<int32_t*>(alloc_filled_block(sizeof(int32_t) * (cells + 1)));
        auto** chunks = static_cast<void**>(alloc_filled_block(sizeof(void*) * cells));
        if (!offsets || !chunk_first || !chunks) {
            TRACKED_FREE(offsets);
            TRACKED_FREE(chunk_first);
            TRACKED_FREE(chunks);
            return nullptr;
        }
        bool sound = true;
        for (int i = 0; i <= cells && sound; ++i)
            sound = index_int32(GSC_INDEX_TYCHO_OFFSETS + 4L * (first_region + i), &offsets[i]);
        // Offsets must run forwards inside the file.
        for (int i = 0; i <= cells && sound; ++i)
            sound = offsets[i] >= 0 && offsets[i] <= f->size && (i == 0 || offsets[i] >= offsets[i - 1]);
        int count = 0;
        for (int i = 0; i < cells && sound;) {
            int j = i + 1;
            while (j < cells && offsets[j + 1] - offsets[i] <= LEVEL0_CHUNK_BYTES) ++j;
            long bytes = offsets[j] - offsets[i];
            void* chunk = bytes > 0 ? read_block(*f, offsets[i], bytes) : nullptr;
            if (bytes > 0 && !chunk) sound = false;
            chunk_first[count] = i;
            chunks[count++] = chunk;
            i = j;
        }
        e->key = TYCHO_CACHE_KEY_BASE + large + 1;
        e->index = offsets;
        e->extra = chunk_first;
        e->parts = chunks;
        e->count = count;
        if (!sound) {
            free_entry_blocks(e);
            return nullptr;
        }
    }
    const auto* offsets = static_cast<const int32_t*>(e->index);
    const auto* chunk_first = static_cast<const int32_t*>(e->extra);
    const int c = place.inner;
    long length = offsets[c + 1] - offsets[c];
    if (length <= 0) return nullptr;
    int chunk = 0;
    while (chunk + 1 < e->count && chunk_first[chunk + 1] <= c) ++chunk;
    const auto* base = static_cast<const uint8_t*>(e->parts[chunk]);
    if (!base) return nullptr;
    *out_length = length;
    return base + (offsets[c] - offsets[chunk_first[chunk]]);
}

const uint8_t* get_variable_block(int type, int tile, int* out_count, long* out_length) {
    OpenFile& v = files().variable;
    if (!out_count) {
        close_file(v);
        return nullptr;
    }
    *out_count = 0;
    if (out_length) *out_length = 0;
    const int tiles = type == 5 ? 412 : 128;
    if ((type != 5 && type != 6) || tile < 0 || tile >= tiles) return nullptr;
    const int key = (type == 5 ? VARIABLE_CACHE_KEY_BASE : SMALL_VARIABLE_CACHE_KEY_BASE) + tile;
    BlockCacheEntry* e = kept_entry((type == 5 ? kKeptVariable : kKeptSmallVariable) + tile);
    if (!e) return nullptr;
    if (cache_entry_in_use(e)) {
        *out_count = e->identity[0];
        if (out_length) *out_length = e->identity[1];
        return static_cast<const uint8_t*>(e->data);
    }
    if (!v.file || v.kind != type) {
        close_file(v);
        v.file = type == 5 ? open_data_file("variable\\variable.lmp", "rb")
                           : open_local_copy("variable\\sm_var.lmp", "rb");
        if (!v.file) return nullptr;
        v.size = stream_size(v.file);
        v.kind = type;
    }
    int32_t offset = 0, length = 0;
    if (type == 5) {
        if (!index_int32(GSC_INDEX_VARIABLE_TILES + 8L * tile, &offset) ||
            !index_int32(GSC_INDEX_VARIABLE_TILES + 8L * tile + 4, &length))
            return nullptr;
    } else {
        uint8_t head[2], entry[8];
        if (!read_at(v, 0, head, 2)) return nullptr;
        int entries = static_cast<int16_t>(head[0] | (head[1] << 8));
        if (tile >= entries || !read_at(v, 16 + 22L * tile, entry, 8)) return nullptr;
        offset = le32(entry);
        length = le32(entry + 4);
    }
    if (length < 2 || offset < 0 || offset > v.size || length > v.size - offset) return nullptr;
    uint8_t count_bytes[2];
    if (!read_at(v, offset, count_bytes, 2)) return nullptr;
    int count = static_cast<int16_t>(count_bytes[0] | (count_bytes[1] << 8));
    if (count < 0) return nullptr;
    uint8_t* block = read_block(v, offset + 2, length - 2);
    if (!block) return nullptr;
    e->key = key;
    e->data = block;
    e->identity[0] = count;
    e->identity[1] = length - 2;
    *out_count = count;
    if (out_length) *out_length = length - 2;
    return block;
}

namespace {

// Streams the packed records of one GSC region block through a refilled working buffer.
struct GscRegionReader {
    FILE* file = nullptr;
    long left = 0;            // bytes of the block not yet in the buffer
    uint8_t* buffer = nullptr;
    size_t capacity = 0;
    size_t start = 0, end = 0;
    GscRegionState state{};

    bool open(int region, int* status) {
        long length = 0;
        file = gsc_region_file(region, &length);
        if (!file || length < static_cast<long>(GSC_REGION_HEADER_BYTES)) {
            *status = -3;
            return false;
        }
        uint8_t header[GSC_REGION_HEADER_BYTES];
        if (std::fread(header, 1, sizeof header, file) != sizeof header) {
            *status = -1;
            return false;
        }
        read_gsc_region_header(header, &state);
        // The header's own length may not reach past the block the index gave.
        long block_length = std::min<long>(state.block_length, length);
        left = block_length - static_cast<long>(GSC_REGION_HEADER_BYTES);
        if (left < 0) left = 0;
        buffer = static_cast<uint8_t*>(ALLOC_LARGEST_BLOCK(&capacity));
        if (!buffer || capacity < 64) {
            debug_log("Ran out of memory trying to get %u bytes\n", 64u);
            *status = -2;
            return false;
        }
        return true;
    }
    // Moves the unread bytes to the front and refills; false when nothing is left at all.
    bool refill() {
        if (end - start > 50 || left == 0) return end > start;
        std::memmove(buffer, buffer + start, end - start);
        end -= start;
        start = 0;
        size_t want = std::min<size_t>(capacity - end, static_cast<size_t>(left));
        size_t got = std::fread(buffer + end, 1, want, file);
        left = got == want ? left - static_cast<long>(got) : 0;
        end += got;
        return end > start;
    }
    // 1 decoded, 0 end of block, -1 a record that runs past the block.
    int next(GscStar* star) {
        if (!refill()) return 0;
        size_t n = decode_gsc_star(star, &state, buffer + start, end - start);
        if (n == 0) return -1;
        start += n;
        return 1;
    }
    ~GscRegionReader() {
        if (buffer) TRACKED_FREE(buffer);
    }
};

uint8_t* grid_record(GscCell* cell, int number) {
    if (number < 1) return nullptr;
    if (number < 10000) return cell->stars + 6 * (number - 1);
    return cell->more_stars ? cell->more_stars + 6 * (number - 10000) : nullptr;
}

uint16_t fraction_across(int32_t value, int32_t low, int32_t high) {
    int64_t offset = static_cast<int64_t>(value) - low;
    int64_t width = static_cast<int64_t>(high) - low;
    if (offset < 0 || width <= 0) return 0;
    if (offset >= width) return 65535;
    uint32_t scale = static_cast<uint32_t>(4294967295u / static_cast<uint32_t>(width));
    return static_cast<uint16_t>((static_cast<uint32_t>(offset) * scale) >> 16);
}

void list_gsc_star(ChartState* chart, int region, const GscStar& star) {
    if (!chart->list_file) return;
    const double e5_to_rad = kPi / 18000000.0;
    double pos[2] = {-star.ra * e5_to_rad, star.dec * e5_to_rad};
    int x = 0, y = 0;
    if (sky_to_pixel(chart, pos, &x, &y) != 0) return;
    if (x < 0 || x > chart->width_px || y < 0 || y > chart->height_px) return;
    char ra_text[64], dec_text[64];
    format_ra(ra_text, -star.ra * 1e-5, chart->position_format, kArcsecToRad);
    format_angle(dec_text, star.dec * 1e-5, chart->position_format, kArcsecToRad);
    char plate[6] = {};
    std::memcpy(plate, star.plate, 5);
    std::fprintf(chart->list_file, "^%4d %5d//ggGSC %4d %5d^ ", region, star.number, region, star.number);
    std::fprintf(chart->list_file, "%-14s %-14s %2d.%02d", ra_text, dec_text, star.magnitude / 100,
                 std::abs(star.magnitude % 100));
    std::fprintf(chart->list_file, " %2u %5s\n", static_cast<unsigned>(star.star_class), plate);
    ++chart->list_counter;
}

}  // namespace

int read_gsc_region(ChartState* chart, int region, int star_number, GscStar* out, int out_capacity) {
    if (region < 1 || region > GSC_SMALL_REGIONS) return -1;
    GscRegionReader reader;
    int status = 0;
    if (!reader.open(region, &status)) return 0;
    int found = 0;
    GscStar star;
    int r;
    while ((r = reader.next(&star)) == 1) {
        if (star.magnitude == 0) continue;
        if (star_number >= 0) {
            if (star.number == star_number && found < out_capacity && out) out[found++] = star;
        } else if (chart && star.magnitude <= 10 * chart->list_kind) {
            list_gsc_star(chart, region, star);
        }
    }
    return r < 0 ? 0 : found;
}

int load_gsc_region_stars(ChartState* chart, GscCell* cell) {
    const int key = cell->region;
    if (cache_lookup(key) == 0) {
        BlockCacheEntry* e = cache_entry(0);
        cell->record_count = e->identity[0];
        cell->stars = static_cast<uint8_t*>(e->data);
        cell->more_stars = static_cast<uint8_t*>(e->extra);
        return 1;
    }
    cell->stars = cell->more_stars = nullptr;
    cell->record_count = 0;
    GscRegionReader reader;
    int status = 0;
    if (!reader.open(cell->region, &status)) return status;
    const int highest = reader.state.highest_number;
    size_t first_bytes = highest < 10000 ? 6u * (highest + 1) : 60000u;
    auto* first = static_cast<uint8_t*>(TRACKED_CALLOC(first_bytes));
    uint8_t* second = nullptr;
    if (first && highest >= 10000) second = static_cast<uint8_t*>(TRACKED_CALLOC(6u * (highest + 1) - 60000u));
    BlockCacheEntry* e = cache_entry(0);
    e->key = key;
    e->data = first;
    e->extra = second;
    if (!first || (highest >= 10000 && !second)) {
        evict_cache_entry(0);
        return -2;
    }
    cell->stars = first;
    cell->more_stars = second;
    // Running sums of the entries of the star being built (the grid keeps only the result).
    int sum = 0, entries = 0, last_number = 0;
    GscStar star;
    int r;
    size_t polled_end = 0;
    while ((r = reader.next(&star)) == 1) {
        if (reader.end != polled_end) {  // a refill happened: poll the abort callback
            polled_end = reader.end;
            if (chart && chart->abort_callback && chart->abort_callback(chart)) {
                r = -1;
                break;
            }
        }
        uint8_t* rec = grid_record(cell, star.number);
        if (!rec || star.number > highest) continue;
        last_number = star.number;
        if (rec[5] == 0) {  // the first entry of this star
            uint16_t x = fraction_across(star.ra, cell->ra_low, cell->ra_high);
            uint16_t y = fraction_across(star.dec, cell->dec_low, cell->dec_high);
            uint16_t xw = static_cast<uint16_t>(65535 - x);
            std::memcpy(rec, &xw, 2);
            std::memcpy(rec + 2, &y, 2);
            sum = entries = 0;
        }
        if (star.magnitude != 0) sum += star.magnitude + 5;
        ++entries;
        int mean = entries ? sum / (10 * entries) : 0;
        rec[4] = static_cast<uint8_t>(std::clamp(mean, sum ? 1 : 0, 255));
        if (rec[5] < 240) {
            if (star.star_class == 3)
                rec[5] = static_cast<uint8_t>(rec[5] + 1);
            else if (star.star_class == 0)
                rec[5] = static_cast<uint8_t>(rec[5] + 16);
            else
                rec[5] = static_cast<uint8_t>(240 + std::min<int>(star.star_class, 15));
        }
    }
    if (r < 0) {
        evict_cache_entry(0);
        cell->stars = cell->more_stars = nullptr;
        return -1;
    }
    e = cache_entry(0);
    e->identity[0] = last_number;
    cell->record_count = last_number;
    return 0;
}

void close_catalogue_block_files() {
    BlockFileState& s = files();
    close_file(s.index);
    close_file(s.band);
    close_file(s.tycho);
    close_file(s.variable);
}

// The catalogue files kept open between redraws (index, band, Tycho and variable files).
namespace {
const KeptState kept_state("catalogue block files", KeptState::Memory, close_catalogue_block_files);
} // namespace
