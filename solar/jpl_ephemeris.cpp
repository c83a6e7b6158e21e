// JPL DE binary ephemeris reader (see jpl_ephemeris.h). The file is decoded with an explicit
// byte order: every value is assembled from its bytes, little-endian unless the number of
// constants only makes sense big-endian. The header is checked at open so that every later
// index into a record is known to lie inside it.
#include "solar/jpl_ephemeris.h"

#include <sys/types.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/heap.h"
#include "platform/paths.h"
#include "engine/core/kept_state.h"

namespace {

int last_open_error = 0;
const KeptState kept_state("JPL file error", KeptState::Memory, [] { last_open_error = 0; });

constexpr int kTitleSize = 84;
constexpr long kHeaderAt = 2652;
constexpr int kHeaderSize = 204; // 2652 .. 2855
constexpr int kMaxRecordBytes = 1 << 22;
constexpr double kLastFraction = 0.9999999999999999; // the largest double below 1

uint64_t load_bytes(const unsigned char* p, int n, bool big_endian) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[big_endian ? i : n - 1 - i];
    return v;
}
int32_t load_i32(const unsigned char* p, bool big) {
    return static_cast<int32_t>(static_cast<uint32_t>(load_bytes(p, 4, big)));
}
double load_f64(const unsigned char* p, bool big) {
    uint64_t bits = load_bytes(p, 8, big);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

int components_of(int entry) {
    return entry == 11 ? 2 : 3;
}

// Evaluates entry `entry` at record fraction t into v (components of position, then of rate
// when n == 2), in the file's units (km, km/day; radians for nutations and librations).
void chebyshev(JplEphemeris* h, int entry, double t, int n, double* v) {
    const int first = h->pointers[entry][0], ncf = h->pointers[entry][1];
    const int na = h->pointers[entry][2], nc = components_of(entry);
    double dna = na, temp = dna * t;
    int l = static_cast<int>(temp);
    if (l >= na) l = na - 1; // t is below 1, so this only guards rounding
    double tc = 2.0 * (temp - l) - 1.0;
    if (tc != h->cached_tc) {
        h->cached_tc = tc;
        h->position_poly[1] = tc;
        h->velocity_poly[2] = 4.0 * tc;
        h->position_count = 2;
        h->velocity_count = 3;
        h->twice_tc = 2.0 * tc;
    }
    for (int k = h->position_count; k < ncf; ++k)
        h->position_poly[k] = h->twice_tc * h->position_poly[k - 1] - h->position_poly[k - 2];
    if (ncf > h->position_count) h->position_count = ncf;
    const double* coef = h->buffer + (first - 1) + l * nc * ncf;
    for (int c = 0; c < nc; ++c) {
        double sum = 0.0;
        for (int k = ncf - 1; k >= 0; --k) sum += h->position_poly[k] * coef[c * ncf + k];
        v[c] = sum;
    }
    if (n < 2) return;
    for (int k = h->velocity_count; k < ncf; ++k)
        h->velocity_poly[k] = h->twice_tc * h->velocity_poly[k - 1] +
                              2.0 * h->position_poly[k - 1] - h->velocity_poly[k - 2];
    if (ncf > h->velocity_count) h->velocity_count = ncf;
    const double scale = 2.0 * dna / h->span;
    for (int c = 0; c < nc; ++c) {
        double sum = 0.0;
        for (int k = ncf - 1; k >= 1; --k) sum += h->velocity_poly[k] * coef[c * ncf + k];
        v[nc + c] = sum * scale;
    }
}

bool present(const JplEphemeris* h, int entry) {
    return h->pointers[entry][1] >= 1;
}

// Buffers the record holding jd and gives the fraction of jd within it; 0 or a pleph code.
int load_record(JplEphemeris* h, double jd, double* fraction) {
    if (!(jd >= h->start_jd) || !(jd <= h->end_jd)) return -1;
    const double s = (jd - h->start_jd) / h->span;
    const long records = static_cast<long>(std::floor((h->end_jd - h->start_jd) / h->span + 0.5));
    long r = static_cast<long>(s);
    double t = s - r;
    if (jd == h->end_jd || r >= records) {
        r = records - 1;
        t = kLastFraction;
    }
    if (r < 0) r = 0;
    if (r != h->record) {
        h->record = -1;
        const off_t at = static_cast<off_t>(h->record_size) * (static_cast<off_t>(r) + 2);
        if (fseeko(h->file, at, SEEK_SET) != 0) return -6;
        auto* raw = reinterpret_cast<unsigned char*>(h->buffer);
        const size_t bytes = static_cast<size_t>(h->doubles_per_record) * 8;
        if (std::fread(raw, 1, bytes, h->file) != bytes) return -2;
        for (int i = 0; i < h->doubles_per_record; ++i) {
            double d = load_f64(raw + 8 * i, h->swap != 0);
            std::memcpy(raw + 8 * i, &d, 8);
        }
        // A record whose own dates do not hold the time belongs to another file layout.
        if (!(h->buffer[0] <= jd && jd <= h->buffer[1])) return -2;
        h->record = static_cast<int32_t>(r);
    } else if (!(h->buffer[0] <= jd && jd <= h->buffer[1])) {
        return -2;
    }
    if (fraction) *fraction = t;
    return 0;
}

// Barycentric states (AU, AU/day) of the requested entries 0..10, the Sun into its cache,
// and the nutations and librations (radians) when requested. request[13]; pv[13][6].
int compute_states(JplEphemeris* h, double jd, const bool request[13], int n, double pv[13][6]) {
    double t;
    int status = load_record(h, jd, &t);
    if (status != 0) return status;
    const bool sun = jd != h->sun_jd || request[11];
    for (int e = 0; e <= 10; ++e) {
        const bool want = request[e] || (e == 10 && sun);
        if (!want || !present(h, e)) continue;
        double v[6] = {0, 0, 0, 0, 0, 0};
        const int nn = e == 10 ? 2 : n;
        chebyshev(h, e, t, nn, v);
        for (int i = 0; i < 3 * nn; ++i) v[i] /= h->au_km;
        if (e == 10) {
            std::memcpy(h->sun, v, sizeof h->sun);
            h->sun_jd = jd;
        } else {
            std::memcpy(pv[e], v, sizeof pv[e]);
        }
    }
    if (request[11] && present(h, 11)) {
        double v[6] = {0, 0, 0, 0, 0, 0};
        chebyshev(h, 11, t, n, v); // dpsi, deps, then their rates
        std::memcpy(pv[11], v, sizeof pv[11]);
    }
    if (request[12] && present(h, 12)) chebyshev(h, 12, t, n, pv[12]);
    return 0;
}

// The header checks that keep every later record index inside the record.
bool header_usable(const JplEphemeris* h) {
    if (!(h->span > 0.0) || !std::isfinite(h->span) || !std::isfinite(h->start_jd) ||
        !std::isfinite(h->end_jd) || !(h->start_jd < h->end_jd) || !(h->au_km > 0.0) ||
        h->de_number <= 0)
        return false;
    if ((h->end_jd - h->start_jd) / h->span > 1e7) return false;
    long long words = 4;
    for (int e = 0; e < 13; ++e) {
        const int32_t first = h->pointers[e][0], ncf = h->pointers[e][1], na = h->pointers[e][2];
        if (first < 0 || ncf < 0 || na < 0) return false;
        if (ncf == 0 || na == 0) continue;
        if (ncf > kJplMaxCoefficients || na > 1024) return false;
        words += static_cast<long long>(ncf) * na * (e == 11 ? 4 : 6);
    }
    if (words * 4 > kMaxRecordBytes) return false;
    const long long doubles = words / 2;
    for (int e = 0; e < 13; ++e) {
        const int32_t first = h->pointers[e][0], ncf = h->pointers[e][1], na = h->pointers[e][2];
        if (ncf == 0 || na == 0) continue;
        if (first < 3 ||
            first - 1 + static_cast<long long>(ncf) * na * components_of(e) > doubles)
            return false;
    }
    return true;
}

} // namespace

int jpl_last_open_error() {
    return last_open_error;
}

JplEphemeris* jpl_open(const char* path) {
    return jpl_open_stream(path ? open_path(path, "rb") : nullptr);
}

JplEphemeris* jpl_open_stream(FILE* f) {
    if (!f) {
        last_open_error = -1;
        return nullptr;
    }
    unsigned char title[kTitleSize], hdr[kHeaderSize];
    auto fail = [&](int code) -> JplEphemeris* {
        std::fclose(f);
        last_open_error = code;
        return nullptr;
    };
    if (std::fread(title, 1, kTitleSize, f) != kTitleSize) return fail(-3);
    if (fseeko(f, kHeaderAt, SEEK_SET) != 0) return fail(-2);
    if (std::fread(hdr, 1, kHeaderSize, f) != kHeaderSize) return fail(-4);

    JplEphemeris head{};
    // DE number: the decimal integer at character 26 of the first title line.
    char digits[16] = {};
    for (int i = 0; i < 15 && 26 + i < kTitleSize && title[26 + i] >= '0' && title[26 + i] <= '9'; ++i)
        digits[i] = static_cast<char>(title[26 + i]);
    head.de_number = digits[0] ? std::atoi(digits) : 0;
    const int32_t ncon_le = load_i32(hdr + 24, false);
    const bool big = ncon_le < 0 || ncon_le > 65536;
    head.swap = big ? 1 : 0;
    head.start_jd = load_f64(hdr + 0, big);
    head.end_jd = load_f64(hdr + 8, big);
    head.span = load_f64(hdr + 16, big);
    head.constant_count = load_i32(hdr + 24, big);
    head.au_km = load_f64(hdr + 28, big);
    head.emrat = load_f64(hdr + 36, big);
    for (int e = 0; e < 12; ++e)
        for (int k = 0; k < 3; ++k) head.pointers[e][k] = load_i32(hdr + 44 + 12 * e + 4 * k, big);
    for (int k = 0; k < 3; ++k) head.pointers[12][k] = load_i32(hdr + 44 + 144 + 4 + 4 * k, big);
    if (!(head.emrat >= 81.30055 && head.emrat <= 81.3008)) return fail(-5);
    if (head.constant_count < 0 || head.constant_count > 65536 || !header_usable(&head))
        return fail(-7);

    long long words = 4;
    for (int e = 0; e < 13; ++e)
        if (head.pointers[e][1] > 0 && head.pointers[e][2] > 0)
            words += static_cast<long long>(head.pointers[e][1]) * head.pointers[e][2] *
                     (e == 11 ? 4 : 6);
        else
            head.pointers[e][1] = 0; // an entry without sub-intervals is absent
    head.kernel_size = static_cast<int32_t>(words);
    head.record_size = static_cast<int32_t>(4 * words);
    head.doubles_per_record = static_cast<int32_t>(words / 2);

    const size_t block = sizeof(JplEphemeris) + static_cast<size_t>(head.doubles_per_record) * 8;
    auto* h = static_cast<JplEphemeris*>(TRACKED_CALLOC(block));
    if (!h) return fail(-6);
    *h = head;
    h->buffer = reinterpret_cast<double*>(h + 1);
    h->record = -1;
    h->sun_jd = -1e300;
    h->position_poly[0] = 1.0;
    h->position_poly[1] = 0.0;
    h->velocity_poly[0] = 0.0;
    h->velocity_poly[1] = 1.0;
    h->position_count = 2;
    h->velocity_count = 3;
    h->cached_tc = 0.0;
    h->twice_tc = 0.0;
    h->velocity_poly[2] = 0.0;
    h->file = f;
    last_open_error = 0;
    return h;
}

int jpl_pleph(JplEphemeris* h, double jd, int target, int centre, double out[6], int with_velocity) {
    for (int i = 0; i < 6; ++i) out[i] = 0.0;
    if (!h) return -5;
    const int n = with_velocity ? 2 : 1;
    if (target == centre) return 0;
    double pv[13][6] = {};
    bool request[13] = {};
    if (target == kJplNutations || target == kJplLibrations) {
        const int entry = target == kJplNutations ? 11 : 12;
        if (!present(h, entry)) return target == kJplNutations ? -3 : -4;
        request[entry] = true;
        int status = compute_states(h, jd, request, n, pv);
        if (status != 0) return status;
        const int nc = components_of(entry);
        for (int i = 0; i < nc * n; ++i) out[i] = pv[entry][i];
        return 0;
    }
    if (target < 1 || target > 13 || centre < 1 || centre > 13) return -5;
    for (int number : {target, centre}) {
        const int k = number - 1;
        if (k <= 9) request[k] = true;
        if (k == 9) request[2] = true;
        if (k == 2) request[9] = true;
        if (k == 12) request[2] = true;
    }
    int status = compute_states(h, jd, request, n, pv);
    if (status != 0) return status;
    double slots[13][6] = {};
    for (int k = 0; k <= 9; ++k) std::memcpy(slots[k], pv[k], sizeof slots[k]);
    std::memcpy(slots[10], h->sun, sizeof slots[10]);
    std::memcpy(slots[12], pv[2], sizeof slots[12]); // the Earth-Moon barycentre itself
    const bool earth_moon = (target == kJplEarth && centre == kJplMoon) ||
                            (target == kJplMoon && centre == kJplEarth);
    if (earth_moon) {
        for (double& v : slots[2]) v = 0.0; // the geocentric Moon as it stands
    } else {
        if (request[2])
            for (int i = 0; i < 3 * n; ++i) slots[2][i] = pv[2][i] - pv[9][i] / (1.0 + h->emrat);
        if (request[9])
            for (int i = 0; i < 3 * n; ++i) slots[9][i] = pv[9][i] + slots[2][i];
    }
    for (int i = 0; i < 3 * n; ++i) out[i] = slots[target - 1][i] - slots[centre - 1][i];
    return 0;
}

int jpl_de_number(const JplEphemeris* h) {
    return h ? h->de_number : 0;
}

void jpl_close(JplEphemeris* h) {
    if (!h) return;
    if (h->file) std::fclose(h->file);
    TRACKED_FREE(h);
}
