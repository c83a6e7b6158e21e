// The kept sky index of the user overlay files (see uov_index.h).
#include "catalogs/uov_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "catalogs/star_codecs.h"
#include "catalogs/user_overlays.h"
#include "engine/chart/projection.h"
#include "engine/core/kept_files.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

constexpr size_t kPiecesPerCell = 16;
constexpr size_t kMostCells = 16; // a piece over more cells goes to its bands' own cells
// Bounds the read buffer of a polyline at 4096 points of 6 bytes, 24,576 bytes, however many
// points the item has.
constexpr int kReadPoints = 4096;

// Serves a request only when both version and size match, because the index covers the file only
// up to the size it was built with.
struct KeptIndex {
    std::string real;
    std::uint64_t version = 0;
    long size = 0;
    std::shared_ptr<const UovIndex> index;
};

// Guards the map and is held for lookups and stores, not while an index is built.
std::mutex kept_lock;
std::unordered_map<std::string, KeptIndex> kept;
// Clearing drops only the map's references; a drawing that still holds an index keeps it alive
// through its shared pointer.
const KeptState kept_state("user-overlay indexes", KeptState::Memory, [] {
    const std::lock_guard<std::mutex> hold(kept_lock);
    kept.clear();
});

// The box of a piece as it grows point by point; RA unwrapped from its first point.
struct Box {
    double first_ra = 0, ra_low = 0, ra_high = 0, dec_low = 0, dec_high = 0;
    bool empty = true;
    void add(double ra, double dec) {
        if (empty) {
            first_ra = ra_low = ra_high = ra;
            dec_low = dec_high = dec;
            empty = false;
            return;
        }
        // Measuring from the first point keeps a box narrow across the half-turn seam: from 3.1, a
        // point at -3.1 differs by -6.2, which wraps to about 0.083 and enters as 3.183.
        const double r = first_ra + wrap_angle(ra - first_ra);
        ra_low = std::min(ra_low, r);
        ra_high = std::max(ra_high, r);
        dec_low = std::min(dec_low, dec);
        dec_high = std::max(dec_high, dec);
    }
};

// The cast to float rounds to nearest and may land inside the true bound; one further step outward
// makes sure the stored box still contains every point.
float down(double v) { return std::nextafter(static_cast<float>(v), -INFINITY); }
float up(double v) { return std::nextafter(static_cast<float>(v), INFINITY); }

// Fills an index it does not own, which must outlive it. The item is pushed to the index first,
// then its pieces are added, and finish is called once after the last item.
class Builder {
  public:
    Builder(UovIndex* index, long size) : index_(index) {
        // About one piece per 32 points of the file. Room is made for twice as many, so that
        // the lists are not copied while they grow (room never written takes no memory).
        const size_t pieces = static_cast<size_t>(std::max(0L, size)) / (6 * kUovPiecePoints);
        index_->cells = make_sky_cells(pieces, kPiecesPerCell);
        index_->pieces.reserve(2 * pieces + 16);
        index_->items.reserve(pieces / 4 + 16);
        entries_.reserve(4 * pieces + 16);
    }
    // A piece of the current item; every_ra: its box is taken as every right ascension.
    void add_piece(const Box& box, uint32_t first, uint32_t count, bool every_ra) {
        const uint32_t number = static_cast<uint32_t>(index_->pieces.size());
        // The piece belongs to the last item pushed, so the item must already be in the list.
        UovPiece piece{down(box.ra_low), up(box.ra_high), down(box.dec_low), up(box.dec_high),
                       static_cast<uint32_t>(index_->items.size() - 1), first, count};
        // A box wider than a quarter turn is not worth placing by right ascension and is treated
        // as covering all of it.
        every_ra = every_ra || box.ra_high - box.ra_low > kPi / 2;
        cells_.clear();
        if (every_ra || !cells_meeting(index_->cells, box.dec_low, box.dec_high, box.ra_low, box.ra_high, false,
                                       kMostCells, &cells_)) {
            // Also reached when the box meets too many cells; the piece is then marked as every
            // right ascension, so the drawing tests only its declination.
            every_ra = true;
            // One entry in each declination band the box touches, in that band's own cell, instead
            // of one per sky cell.
            for (int b = sky_band(index_->cells, box.dec_low); b <= sky_band(index_->cells, box.dec_high); ++b)
                cells_.push_back(index_->cells.band_cell(b));
        }
        // An upper bound below the lower one is the mark for every right ascension that the
        // drawing's piece test looks for.
        if (every_ra) piece.ra_high = piece.ra_low - 1.0f;
        for (uint32_t c : cells_)
            entries_.add(c, number);
        index_->pieces.push_back(piece);
    }
    void finish() { index_->entries = entries_.finish(index_->cells.all_cells()); }

  private:
    UovIndex* index_;
    CellEntriesBuilder entries_;
    std::vector<uint32_t> cells_;
};

// The points of a polyline item, cut into pieces. False when they cannot be read.
bool enter_polyline(FILE* f, Builder& builder, int count, int points) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min(count, kReadPoints)) * 6);
    double first[2] = {0, 0}, previous[2] = {0, 0};
    Box box;
    int in_chunk = 0, used = 0;
    for (int i = 0; i < points; ++i) {
        double here[2];
        // Only a closed outline gets here, with points one more than count: its closing point is
        // not in the file, so the first point is used again.
        if (i == count) {
            here[0] = first[0];
            here[1] = first[1];
        } else {
            if (used == in_chunk) {
                in_chunk = std::min(kReadPoints, count - i);
                if (std::fread(bytes.data(), 6, static_cast<size_t>(in_chunk), f) != static_cast<size_t>(in_chunk))
                    return false;
                used = 0;
            }
            const uint8_t* b = bytes.data() + 6 * used++;
            here[0] = decode_angle24(b);
            here[1] = decode_angle24(b + 3);
            if (i == 0) {
                first[0] = here[0];
                first[1] = here[1];
            }
        }
        // The segment from point 31 to point 32 belongs to the second piece, so that piece's box
        // must start with point 31 or a chart crossed only by that segment would miss it.
        if (i % kUovPiecePoints == 0) {
            box = Box{};
            if (i > 0) box.add(previous[0], previous[1]);
        }
        box.add(here[0], here[1]);
        previous[0] = here[0];
        previous[1] = here[1];
        // With 70 points, pieces close at points 31, 63 and 69; the last starts at 69 - 5 = 64 and
        // counts 6.
        if (i % kUovPiecePoints == kUovPiecePoints - 1 || i == points - 1) {
            const uint32_t start = static_cast<uint32_t>(i - i % kUovPiecePoints);
            builder.add_piece(box, start, static_cast<uint32_t>(i + 1) - start, false);
        }
    }
    return true;
}

// The same reading as the drawing's: item lines and their data up to `size`, stopping at an
// item that cannot be read.
std::shared_ptr<const UovIndex> build_index(FILE* f, long size) {
    auto index = std::make_shared<UovIndex>();
    Builder builder(index.get(), size);
    char line[kUovLineBuffer];
    std::rewind(f);
    // Each pass must leave the stream just past the item's binary data, otherwise the next line
    // would be read out of the middle of points.
    for (long offset = std::ftell(f); offset < size && read_uov_item_line(f, line); offset = std::ftell(f)) {
        const char kind = line[0];
        // Editing can put '!' in the second column to hide an item. The first test keeps an empty
        // line from being read past its terminator.
        const bool shown = line[0] && line[1] == ' ';
        const long data = std::ftell(f);
        // Hidden items are listed too, with no pieces, so each item's run of pieces still ends
        // where the next one's begins.
        index->items.push_back({static_cast<uint64_t>(offset), static_cast<uint64_t>(data),
                                static_cast<uint32_t>(index->pieces.size()), kind});
        bool ok = true;
        switch (kind) {
        case 'n':
        case 'r':
            break;
        case 'l':
        case 'c':
        case 'f':
        case 'x': {
            int count = 0;
            if (std::strlen(line) > 7) std::sscanf(line + 7, "%d", &count);
            // Checked before any buffer is sized from count, and in long long because 400,000,000
            // points times 6 would overflow an int.
            if (count < 0 || static_cast<long long>(count) * 6 > size - data) {
                ok = false;
                break;
            }
            // Set for hidden tracks as well, as the read-through drawing does with the chart's
            // key.
            if (kind == 'x') index->has_track = true;
            const int points = count + ((kind == 'c' || kind == 'f') && count > 0 ? 1 : 0);
            if (!shown || points == 0) {
                ok = std::fseek(f, static_cast<long>(count) * 6, SEEK_CUR) == 0;
            } else if (kind == 'f') {
                // A filled polygon is drawn whole or not at all: one piece.
                std::vector<uint8_t> bytes(static_cast<size_t>(count) * 6);
                ok = std::fread(bytes.data(), 6, static_cast<size_t>(count), f) == static_cast<size_t>(count);
                Box box;
                for (int i = 0; ok && i < count; ++i)
                    box.add(decode_angle24(&bytes[6 * i]), decode_angle24(&bytes[6 * i + 3]));
                // The box needs no closing point, being made of the same points, but the piece's
                // count includes it so that the drawing walks the whole outline.
                if (ok) builder.add_piece(box, 0, static_cast<uint32_t>(points), false);
            } else {
                ok = enter_polyline(f, builder, count, points);
            }
            break;
        }
        case 'e':
        case 's':
        case 't': {
            // Drawn wherever their declination is in the chart's box: every right ascension.
            uint8_t bytes[9];
            const size_t n = kind == 'e' ? 9 : 6;
            // Read even when the item is hidden, to keep the stream in step.
            ok = std::fread(bytes, 1, n, f) == n;
            if (ok && shown) {
                const double dec = decode_angle24(bytes + 3);
                const double radius = kind == 'e' ? std::fabs(decode_angle24(bytes + 6)) : 0.0;
                Box box;
                // For a circle at declination 0.5 with radius 0.1 the box runs from 0.4 to 0.6;
                // stars and texts have radius 0 and both calls add the same point.
                box.add(decode_angle24(bytes), dec - radius);
                box.add(decode_angle24(bytes), dec + radius);
                builder.add_piece(box, 0, 1, true);
            }
            break;
        }
        default:
            // The length of an unknown item's data cannot be told, so nothing after it can be
            // read.
            ok = false;
            break;
        }
        if (!ok) {
            // Entries of the item's pieces may stay: the drawing passes over numbers past the
            // pieces.
            index->pieces.resize(index->items.back().first_piece);
            index->items.pop_back();
            index->damaged = true;
            break;
        }
    }
    builder.finish();
    return index;
}

} // namespace

bool read_uov_item_line(FILE* f, char* line) {
    if (!std::fgets(line, kUovLineBuffer, f)) return false;
    if (!std::strchr(line, '\n')) {
        // An int, so that a 0xFF byte is not taken for the end of the file.
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
    }
    line[std::strcspn(line, "\r\n")] = 0;
    return true;
}

std::shared_ptr<const UovIndex> kept_uov_index(FILE* stream, const char* file_name, long size) {
    std::string real;
    const std::uint64_t version = opened_file_version(stream, file_name, true, &real);
    if (version == 0) return nullptr;
    {
        std::lock_guard hold(kept_lock);
        auto it = kept.find(real);
        if (it != kept.end() && it->second.version == version && it->second.size == size) return it->second.index;
    }
    // Built without the lock, so other files' lookups do not wait for the reading. Two threads may
    // build the same index; the later store replaces the earlier, which lives on while in use.
    std::shared_ptr<const UovIndex> index = build_index(stream, size);
    std::lock_guard hold(kept_lock);
    kept[real] = KeptIndex{real, version, size, index};
    return index;
}
