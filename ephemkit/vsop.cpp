// The truncated VSOP87B series block "vsop\vsop.bin" (built by tools/kit-vsop.py) and its
// evaluation. The series give the ecliptic and equinox of J2000; the program's callers work
// on the ecliptic and mean equinox of date, so longitude and latitude are turned to it with
// the IAU 2006 precession (ERFA), the same model as precession_matrix and mean_obliquity.
// The block is the engine's copy of the file and is read through memcpy only: it is checked
// before use and never trusted for an index or size.
//
// Layout (little-endian, 60874 bytes): "VSB1", uint16 version, uint16 entries; at 8 a
// directory of 8 entries {uint32 kind, offset, size, count} (kind 1 planets, 2 the Pluto
// series, 3 the short lunar series); the planets' index at its offset: 8 bodies x 3
// coordinates x 6 powers of {uint32 first, uint16 count, uint16 0}, followed by the terms
// {double A, float B, double C} of 20 bytes. Bytes 60416 on never hold data (the engine sets
// byte 60468 after loading).
#include "ephemkit/ephemkit.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "ephemkit/constants.h"

namespace {

// Blocks freed so far (forget_series_block_values).
std::atomic<unsigned> g_blocks_freed{0};

constexpr int kBodies = 8, kCoords = 3, kPowers = 6;
constexpr uint32_t kIndexBytes = kBodies * kCoords * kPowers * 8;
constexpr uint32_t kTermBytes = 20;
constexpr uint32_t kDataEnd = 60416;

template <typename T> T get(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The planets' section: offset and the number of terms it can hold, or false.
bool planet_section(const unsigned char* b, uint32_t* offset, uint32_t* capacity) {
    if (std::memcmp(b, "VSB1", 4) != 0 || get<uint16_t>(b + 4) != 1) return false;
    int entries = get<uint16_t>(b + 6);
    if (entries > 8) entries = 8;
    for (int i = 0; i < entries; ++i) {
        const unsigned char* e = b + 8 + 16 * i;
        if (get<uint32_t>(e) != 1) continue;
        uint32_t off = get<uint32_t>(e + 4), size = get<uint32_t>(e + 8);
        if (off > kDataEnd || size > kDataEnd - off || size < kIndexBytes) return false;
        *offset = off;
        *capacity = (size - kIndexBytes) / kTermBytes;
        return true;
    }
    return false;
}

// One coordinate of the J2000 series; 0 for a block that does not check out.
double series_value(const unsigned char* b, int body, int coordinate, double t, int truncation) {
    uint32_t offset, capacity;
    if (!planet_section(b, &offset, &capacity)) return 0.0;
    const unsigned char* index = b + offset + ((body - 1) * kCoords + coordinate) * kPowers * 8;
    const unsigned char* terms = b + offset + kIndexBytes;
    double tau = t / 10.0; // Julian millennia
    double total = 0.0, power = 1.0;
    for (int a = 0; a < kPowers; ++a) {
        uint32_t first = get<uint32_t>(index + 8 * a);
        uint32_t count = get<uint16_t>(index + 8 * a + 4);
        if (first > capacity || count > capacity - first) return 0.0;
        if (truncation > 0 && count > static_cast<uint32_t>(truncation)) count = truncation;
        double sum = 0.0;
        for (uint32_t k = 0; k < count; ++k) {
            const unsigned char* p = terms + (first + k) * kTermBytes;
            sum += get<double>(p) * std::cos(get<float>(p + 8) + get<double>(p + 12) * tau);
        }
        total += sum * power;
        power *= tau;
    }
    return total;
}

double wrap_two_pi(double a) {
    a = std::fmod(a, 2.0 * kPi);
    if (a < 0.0) a += 2.0 * kPi;
    return a;
}

// Rows: the axes of the ecliptic and mean equinox of date in the J2000 ecliptic frame,
// E(T) transpose(E(0)) with E = Rx(mean obliquity) P(J2000 -> date). Kept for the last T.
void ecliptic_of_date(double t, double m[3][3]) {
    thread_local double last_t = NAN, last[3][3];
    if (t != last_t) {
        double p[3][3];
        precession_matrix(p, 2000.0, 2000.0 + 100.0 * t);
        rotate_vector_pair(p[1], p[2], -mean_obliquity(t)); // E(T): J2000 equator -> ecliptic
        double e0 = mean_obliquity(0.0), c = std::cos(e0), s = std::sin(e0);
        for (int i = 0; i < 3; ++i) { // times transpose(Rx(e0)): columns 1 and 2 mix
            double y = p[i][1], z = p[i][2];
            last[i][1] = y * c + z * s;
            last[i][2] = z * c - y * s;
            last[i][0] = p[i][0];
        }
        last_t = t;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = last[i][j];
}

} // namespace

void forget_series_block_values() {
    g_blocks_freed.fetch_add(1, std::memory_order_relaxed);
}

double vsop_coordinate(const void* block, int body, int coordinate, double t, int truncation) {
    if (!block || body < 1 || body > kBodies || coordinate < 0 || coordinate >= 2 * kCoords ||
        !std::isfinite(t))
        return 0.0;
    const auto* b = static_cast<const unsigned char*>(block);
    if (coordinate >= kCoords) { // the series' own frame
        double v = series_value(b, body, coordinate - kCoords, t, truncation);
        return coordinate == kCoords ? wrap_two_pi(v) : v;
    }
    if (coordinate == 2) return series_value(b, body, 2, t, truncation);
    // Longitude and latitude come together; callers ask for both at one time in turn. The pair
    // is kept with the block's address and the count of blocks freed, since a block loaded
    // after a free can take the old one's address.
    const unsigned generation = g_blocks_freed.load(std::memory_order_relaxed);
    thread_local unsigned last_generation = 0;
    thread_local const void* last_block = nullptr;
    thread_local int last_body = 0, last_trunc = 0;
    thread_local double last_t = NAN, last_lon = 0.0, last_lat = 0.0;
    if (block != last_block || generation != last_generation || body != last_body ||
        truncation != last_trunc || t != last_t) {
        double v[3], m[3][3];
        unit_vector_from_angles(series_value(b, body, 0, t, truncation),
                                series_value(b, body, 1, t, truncation), v);
        ecliptic_of_date(t, m);
        rotate_by_matrix(m, v, v);
        last_lon = wrap_two_pi(std::atan2(v[1], v[0]));
        last_lat = std::atan2(v[2], std::hypot(v[0], v[1]));
        last_block = block;
        last_generation = generation;
        last_body = body;
        last_trunc = truncation;
        last_t = t;
    }
    return coordinate == 0 ? last_lon : last_lat;
}
