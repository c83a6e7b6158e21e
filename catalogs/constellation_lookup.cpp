// Constellation look-up on the boundary overlay. Each boundary point carries, for the piece
// that ends at it, the constellations on its two sides; a position belongs to the side facing
// it of the nearest meridian piece to its west, found in B1875 grid units (2 s of time in RA,
// arc minutes in dec). Relies on the overlay cache and the astronomy library's precession.
#include "catalogs/constellation_lookup.h"

#include "catalogs/constellation_overlays.h"
#include "engine/core/constellations.h"
#include "ephemkit/ephemkit.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr long kGridRa = 43200; // B1875 RA units per turn
constexpr long kPointSize = 12;

uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// The constellation east of the nearest meridian piece west of (a, e), or -1.
int search(const uint8_t* data, long length, long a, long e) {
    long best = kGridRa + 1;
    int answer = -1;
    for (long pos = 0; pos + 4 <= length;) {
        const int n = get16(data + pos);
        pos += 4;
        if (n < 0 || n * kPointSize > length - pos) break;
        const uint8_t* p = data + pos;
        pos += n * kPointSize;
        if (n == 1) { // a label record: skip its text
            if (pos + 2 > length) break;
            const int text = get16(data + pos);
            if (text < 0 || text > length - pos - 2) break;
            pos += 2 + text;
            continue;
        }
        for (int i = 0; i + 1 < n; ++i) {
            const uint8_t* from = p + i * kPointSize;
            const uint8_t* to = from + kPointSize;
            const long dec_from = get16(from + 2), dec_to = get16(to + 2);
            const bool south = e < dec_from && e >= dec_to;
            const bool north = e >= dec_from && e < dec_to;
            if (!south && !north) continue;
            const int side = south ? to[11] : to[10];
            if (side >= kConstellationCount) continue; // a damaged file names no constellation
            const long o = ((a - static_cast<long>(get_u16(from))) % kGridRa + kGridRa) % kGridRa;
            if (o < best) {
                best = o;
                answer = side;
            }
        }
    }
    return answer;
}

// The constellation holding a J2000 engine position in the boundary data, or -1.
int locate(const uint8_t* data, long length, const double position[2]);

} // namespace

int constellation_at(const double position[2]) {
    load_ove_file("constbnd");
    long length = 0;
    const uint8_t* data = ove_slot_data(&length);
    if (!data) return -1;
    // The legend asks for the chart centre's constellation at every redraw: the last answer
    // is kept with the position (bit for bit) and the boundary data it was found in.
    struct Last {
        double position[2];
        const uint8_t* data = nullptr;
        long length = 0;
        std::uint64_t flushes = 0;
        int answer = -1;
    };
    thread_local Last last;
    const std::uint64_t flushes = ove_slot_flushes();
    if (last.data == data && last.length == length && last.flushes == flushes &&
        std::memcmp(last.position, position, sizeof last.position) == 0)
        return last.answer;
    const int answer = locate(data, length, position);
    last = Last{{position[0], position[1]}, data, length, flushes, answer};
    return answer;
}

namespace {

int locate(const uint8_t* data, long length, const double position[2]) {
    double b1875[2];
    precess_position(b1875, position, 2000.0, 1875.0);
    // Engine RA is minus the right ascension: a counts true RA eastwards.
    long a = static_cast<long>(std::floor(-b1875[0] * 6875.493541569878)) % kGridRa;
    if (a < 0) a += kGridRa;
    const long e = static_cast<long>(std::floor(b1875[1] * 3437.746770784939));
    int answer = search(data, length, a, e);
    if (answer < 0) answer = search(data, length, a + kGridRa, e);
    if (answer >= 0) return answer;
    // Around the poles no meridian piece meets the parallel.
    if (e < -4800) return 57;  // Octans
    if (e >= 5161) return 83;  // Ursa Minor
    return -1;
}

}  // namespace

int constellation_abbrev_at(const double position[2], char out[4]) {
    const int n = constellation_at(position);
    const char* abbreviation = constellation_abbreviation(n);
    std::memcpy(out, abbreviation ? abbreviation : "---", 3);
    out[3] = 0;
    return n;
}
