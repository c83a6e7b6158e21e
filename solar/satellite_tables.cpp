// Sampled satellite tables and their Lagrange interpolation (see satellite_tables.h). The
// header is a text of fixed size, parsed only after it has been terminated; the window of n
// samples always lies inside the table, and a time beyond the first or last sample is
// extrapolated by at most one step (the excess x steps becomes x / (1 + |x|)).
#include "solar/satellite_tables.h"

#include <sys/types.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/heap.h"
#include "engine/core/kept_state.h"

namespace {

constexpr int kHeaderSize = 128;
constexpr int kMaxPoints = 30;

// Weights kept between calls: the denominators for the last point count, the weights for
// the last (count, argument) pair.
struct LagrangeCache {
    int denominator_n = 0;
    double denominators[kMaxPoints];
    int weight_n = 0;
    double weight_u = NAN;
    double weights[kMaxPoints];
};
LagrangeCache cache;
const KeptState kept_state("satellite-table weights", KeptState::Memory, [] { cache = LagrangeCache{}; });

} // namespace

double lagrange_interpolate(double u, const double* y, int n, bool* ok) {
    if (ok) *ok = true;
    const int h = n / 2;
    if (n < 2 || n % 2 != 0 || n > kMaxPoints) {
        if (ok) *ok = false;
        return n >= 1 && h - 1 >= 0 && h - 1 < n ? y[h - 1] : 0.0;
    }
    // y[i] is the sample at offset i + 1 - h.
    if (u == std::floor(u) && u >= 1 - h && u <= h) return y[static_cast<int>(u) + h - 1];
    if (cache.denominator_n != n) {
        for (int i = 0; i < n; ++i) {
            const int k = i + 1 - h;
            double d = 1.0;
            for (int j = 1 - h; j <= h; ++j)
                if (j != k) d *= k - j;
            cache.denominators[i] = 1.0 / d;
        }
        cache.denominator_n = n;
        cache.weight_n = 0;
    }
    if (cache.weight_n != n || cache.weight_u != u) {
        double p = u * (u - h);
        for (int j = 1; j < h; ++j) p *= u * u - double(j) * j;
        for (int i = 0; i < n; ++i) cache.weights[i] = cache.denominators[i] * p / (u - (i + 1 - h));
        cache.weight_n = n;
        cache.weight_u = u;
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += cache.weights[i] * y[i];
    return sum;
}

int read_satellite_table(int, double jd, int bits, double out[3], FILE* file) {
    out[0] = out[1] = out[2] = 0.0;
    if (bits != 16 && bits != 32) return kTableBadBits;
    if (!file) return kTableSeekFailed;
    char header[kHeaderSize + 1];
    if (fseeko(file, 0, SEEK_SET) != 0) return kTableSeekFailed;
    if (std::fread(header, 1, kHeaderSize, file) != kHeaderSize) return kTableShortRead;
    header[kHeaderSize] = 0;
    int size = 0, code = 0, n = 0, file_bits = 0, extra = 0;
    long samples = 0;
    double first = 0.0, step = 0.0, scale = 0.0;
    int fields = std::sscanf(header, "%d %d %lg %lg %ld %d %lg %d %d ", &size, &code, &first,
                             &step, &samples, &n, &scale, &file_bits, &extra);
    if (fields < 8 || size != kHeaderSize) return kTableBadHeader;
    if (file_bits != bits) return kTableBitsMismatch;
    if (n > kMaxPoints) return kTableTooManyPoints;
    // A window needs an even count of at least two points within the table.
    if (n < 2 || n % 2 != 0 || samples < n || samples > (1L << 40) / 96 || step == 0.0 ||
        !std::isfinite(step) || !std::isfinite(first) || !std::isfinite(scale))
        return kTableBadHeader;
    if (!std::isfinite(jd)) return kTableInterpolationFailed;

    const int h = n / 2;
    const double s = (jd - first) / step;
    long i;
    if (s < -1e15)
        i = -1;
    else if (s > 1e15)
        i = samples;
    else
        i = static_cast<long>(s); // truncated towards zero
    // Near either end the window is held inside the table; only a time beyond the first or
    // the last sample counts as extrapolated.
    const bool outside = !(s >= 0.0 && s <= double(samples - 1));
    if (i > samples - h - 1) i = samples - h - 1;
    if (i < h - 1) i = h - 1; // samples >= n keeps samples - h - 1 >= h - 1

    const int value_bytes = bits / 8;
    const off_t at = kHeaderSize + static_cast<off_t>(i - h + 1) * 3 * value_bytes;
    auto* raw = static_cast<unsigned char*>(TRACKED_ALLOC(static_cast<size_t>(n) * 36));
    if (!raw) return kTableNoMemory;
    int status = kTableOk;
    double* values = reinterpret_cast<double*>(raw + static_cast<size_t>(n) * 12);
    const size_t bytes = static_cast<size_t>(n) * 3 * value_bytes;
    if (fseeko(file, at, SEEK_SET) != 0) {
        status = kTableSeekFailed;
    } else if (std::fread(raw, 1, bytes, file) != bytes) {
        status = kTableShortRead;
    } else {
        // values[c * n + j]: component c of window sample j.
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c) {
                const unsigned char* p = raw + (3 * j + c) * value_bytes;
                double v;
                if (bits == 16)
                    v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
                else
                    v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (uint32_t(p[1]) << 8) |
                                             (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
                values[c * n + j] = v;
            }
        double u = (jd - (first + i * step)) / step;
        // Beyond the first or last sample the excess is compressed into one step.
        const double low = 1 - h, high = h;
        if (u < low) {
            const double x = u - low;
            u = low + x / (1.0 - x);
        } else if (u > high) {
            const double x = u - high;
            u = high + x / (1.0 + x);
        }
        for (int c = 0; c < 3; ++c) {
            bool ok;
            double v = lagrange_interpolate(u, values + c * n, n, &ok);
            if (!ok) {
                status = kTableInterpolationFailed;
                break;
            }
            out[c] = v * scale;
        }
        if (status == kTableOk && outside) status = kTableExtrapolated;
    }
    TRACKED_FREE(raw);
    if (status != kTableOk && status != kTableExtrapolated) out[0] = out[1] = out[2] = 0.0;
    return status;
}
