// Binary-star orbits: index build and lookup, and Kepler's equation for the pair.
#include "catalogs/binary_orbits.h"

#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/chart/projection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

// Finds the orbit line of a star by its number and computes where the companion stands in a given
// year. find_binary_orbit loads the index file on first use, or builds and saves it from the
// catalogue, then reads the line at the stored offset. The text it returns, an edition digit
// followed by the line, is what binary_orbit_position takes. Catalogue name, index and line buffer
// are shared module state without locking, so a later look-up overwrites an earlier result.
constexpr int LINE_BYTES = 320;
constexpr const char* INDEX_NAME = "orbital.idx";

// One catalogue line: the star's number and the byte offset at which its line starts. In the index
// file each takes three bytes, low byte first.
struct OrbitIndexEntry {
    int hip;
    long offset;
};

// Module state: the catalogue name in force, the loaded index and the found-line buffer.
struct OrbitCatalogueState {
    // Character 6 is the edition digit, which the code below tests and copies into the found line.
    char catalogue[32] = "bincat6\\qbx6orbi.htm";
    bool index_loaded = false;
    std::vector<OrbitIndexEntry> index;
    char found[LINE_BYTES + 2] = {};
};

OrbitCatalogueState& orbit_state() {
    static OrbitCatalogueState state;
    return state;
}

// Opens the catalogue; when edition 6 is missing, switches to edition 5 for the rest of the run.
FILE* open_orbit_catalogue() {
    OrbitCatalogueState& s = orbit_state();
    FILE* f = open_data_file(s.catalogue, "rb");
    if (f || s.catalogue[6] == '5') return f;
    // Changes both digits, in the folder and in the file name, giving bincat5\qbx5orbi.htm.
    for (char* c = s.catalogue; *c; ++c)
        if (*c == '6') *c = '5';
    return open_data_file(s.catalogue, "rb");
}

// Gives 0 when the line ends before the column. The field has no width here: atoi reads on to the
// first character that is not a digit.
int number_at(const char* line, size_t length, size_t column) {
    return column < length ? std::atoi(line + column) : 0;
}

double value_at(const char* line, size_t length, size_t column) {
    return column < length ? std::atof(line + column) : 0.0;
}

// A blank in column 62 fails the test, since a space sorts below '0'. The length check comes first
// so that column 62 exists.
bool is_orbit_line(const char* line, size_t length) {
    return length > 62 && (line[0] == '0' || line[0] == '1' || line[0] == '2') && line[62] >= '0';
}

std::vector<OrbitIndexEntry> build_index() {
    std::vector<OrbitIndexEntry> entries;
    FILE* f = open_orbit_catalogue();
    if (!f) return entries;
    // Read after the opening, which may have just switched the name to edition 5.
    const bool edition5 = orbit_state().catalogue[6] == '5';
    char line[LINE_BYTES + 1];
    long offset = 0;
    while (std::fgets(line, sizeof line, f)) {
        size_t length = std::strlen(line);
        // Offsets are summed from line lengths; this works for fseek because the file is opened in
        // binary mode and carriage returns are counted too.
        long line_offset = offset;
        offset += static_cast<long>(length);
        if (length > 40 && std::memcmp(line + 32, "xi  UMaAa", 9) == 0) continue;
        if (!is_orbit_line(line, length)) continue;
        int hip = number_at(line, length, 57);
        // In edition 5 the line with 173582 at column 50 is filed under 91926, whatever its own
        // number column says.
        if (edition5 && number_at(line, length, 50) == 173582) hip = 91926;
        // The index stores 24-bit numbers and offsets.
        if (hip <= 0 || hip > 0xFFFFFF || line_offset > 0xFFFFFF) continue;
        entries.push_back({hip, line_offset});
    }
    std::fclose(f);
    // A stable sort keeps several orbits of one star in file order, so the look-up returns the
    // first one listed.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const OrbitIndexEntry& a, const OrbitIndexEntry& b) { return a.hip < b.hip; });
    std::vector<unsigned char> bytes(entries.size() * 6);
    for (size_t i = 0; i < entries.size(); ++i) {
        unsigned char* p = &bytes[6 * i];
        for (int k = 0; k < 3; ++k) {
            // For example, 91926 is hexadecimal 016716 and is stored as the bytes 16, 67, 01.
            p[k] = static_cast<unsigned char>(entries[i].hip >> (8 * k));
            p[3 + k] = static_cast<unsigned char>(entries[i].offset >> (8 * k));
        }
    }
    // An empty result is not saved, so a missing catalogue leaves no index file behind.
    if (!entries.empty()) save_whole_file(INDEX_NAME, bytes.data(), bytes.size());
    return entries;
}

// Reads "orbital.idx"; an index that is not a whole number of sorted entries is rebuilt.
bool load_index(std::vector<OrbitIndexEntry>* out) {
    long length = 0;
    char* data = load_whole_file(INDEX_NAME, &length);
    if (!data) return false;
    bool sound = length > 0 && length % 6 == 0;
    std::vector<OrbitIndexEntry> entries;
    for (long i = 0; sound && i < length / 6; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data) + 6 * i;
        int hip = p[0] | (p[1] << 8) | (p[2] << 16);
        long offset = p[3] | (p[4] << 8) | (static_cast<long>(p[5]) << 16);
        // Equal neighbours are allowed, as a star may have several lines; only a falling number
        // spoils the binary search.
        if (!entries.empty() && entries.back().hip > hip) sound = false;
        entries.push_back({hip, offset});
    }
    TRACKED_FREE(data);
    if (sound) *out = std::move(entries);
    return sound;
}

}  // namespace

// Takes the -1 route of find_binary_orbit, which also empties the found line; the next look-up
// loads the index again.
void free_binary_orbit_index() { find_binary_orbit(-1); }

// Restores the edition 6 name, so the next opening tries that edition first even after a fallback.
void reset_binary_orbit_catalogue() {
    find_binary_orbit(-1);
    std::strcpy(orbit_state().catalogue, OrbitCatalogueState{}.catalogue);
}

const char* binary_orbit_catalogue_name() { return orbit_state().catalogue; }

// Returns null for an unknown star or an unreadable catalogue. Otherwise the result points into
// module state and lasts until the next successful search or a reset; the caller must not free it.
const char* find_binary_orbit(int hip) {
    OrbitCatalogueState& s = orbit_state();
    if (hip == -1) {
        s.index.clear();
        s.index.shrink_to_fit();
        s.index_loaded = false;
        s.found[0] = 0;
        return nullptr;
    }
    if (!s.index_loaded) {
        if (!load_index(&s.index)) s.index = build_index();
        // Set even when the index came out empty, so a missing catalogue is not scanned again on
        // each call; -1 clears it.
        s.index_loaded = true;
    }
    auto it = std::lower_bound(s.index.begin(), s.index.end(), hip,
                               [](const OrbitIndexEntry& e, int h) { return e.hip < h; });
    if (it == s.index.end() || it->hip != hip) return nullptr;
    FILE* f = open_orbit_catalogue();
    if (!f) return nullptr;
    const char* result = nullptr;
    // Taken after the opening, so that the digit names the edition actually read.
    s.found[0] = s.catalogue[6];
    if (std::fseek(f, it->offset, SEEK_SET) == 0 && std::fgets(s.found + 1, LINE_BYTES, f))
        result = s.found;
    std::fclose(f);
    return result;
}

// Angles are in radians, the separation in the unit of the semi-major axis. On -1 neither output
// is written.
int binary_orbit_position(const char* found_line, double year, double* position_angle,
                          double* separation) {
    if (!found_line || !found_line[0]) return -1;
    const char* line = found_line + 1;
    size_t length = std::strlen(line);
    const double deg = kDegToRad;
    double period = value_at(line, length, 80);
    double a = value_at(line, length, 92);
    double inclination = value_at(line, length, 102) * deg;
    double node = value_at(line, length, 111) * deg;
    double periastron_year = value_at(line, length, 120);
    double e = value_at(line, length, 131);
    double omega = value_at(line, length, 139) * deg;
    // A line too short for the period reads as 0 and stops here. The negated form also rejects an
    // eccentricity that is not a number.
    if (period == 0.0 || !(e >= 0.0 && e < 1.0)) return -1;

    // With a period of 50, a quarter turn (pi/2) has passed 12.5 years after periastron.
    double mean_anomaly = wrap_angle(2.0 * kPi * (year - periastron_year) / period);
    double E = mean_anomaly;
    bool settled = false;
    // Newton's method converges in a handful of steps for e < 1; the limit only guards
    // against elements that would keep it from settling.
    for (int step = 0; step < 100; ++step) {
        double residual = E - e * std::sin(E) - mean_anomaly;
        E = wrap_angle(E - residual / (1.0 - e * std::cos(E)));
        // Tests the residual from before the step, so the accepted E is already one step better.
        if (std::fabs(residual) <= 1e-6) {
            settled = true;
            break;
        }
    }
    if (!settled) return -1;
    double v = 2.0 * std::atan(std::sqrt((1.0 + e) / (1.0 - e)) * std::tan(E / 2.0));
    double u = v + omega;
    // Projects the orbit on the sky. With u and the inclination both 60 degrees, theta is 40.9
    // degrees and the distance shrinks by 0.5 / 0.756 = 0.66. atan2 gives cos(theta) the sign of
    // cos(u), which keeps the separation from turning negative.
    double theta = std::atan2(std::sin(u) * std::cos(inclination), std::cos(u));
    *position_angle = theta + node;
    *separation = a * (1.0 - e * std::cos(E)) * std::cos(u) / std::cos(theta);
    return 0;
}

namespace {
// Hands over the function that drops the index; the catalogue name in force survives that call.
const KeptState kept_state("binary-orbit index", KeptState::Memory, free_binary_orbit_index);
} // namespace
