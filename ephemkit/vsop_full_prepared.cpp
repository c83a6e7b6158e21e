// The full planetary series laid out for speed: the terms of "vsop\big_vsop.bin" copied once
// into three arrays (amplitudes, phases, frequencies), each series padded to whole groups of
// four, and summed four terms at a time with a cosine of our own in AVX2 registers. The values
// are vsop_full_position's (the same series, equinox correction and reduction of the
// longitude) to rounding: over 1000..3000 within 4e-13 AU of the series summed in extended
// precision, where the plain double sum strays up to 1.3e-11 AU (its longitude carries the
// mean motion, 26088 rad a millennium for Mercury, through every addition).
//
// What keeps it equal to the plain sum: each argument B + C tau is formed as the plain sum
// forms it (the product rounded, then the sum: no fused multiply-add, so this file is built
// with contraction off and every fused step below is written out); the terms of frequency 0
// (the leading constants, up to 6283 rad in the Earth's longitude) are taken out at the
// preparation as A cos B from the library; the cosine of the others is within 1e-16 of the
// library's for every argument the fast path admits.
//
// Machines without AVX2 and FMA, and dates so far out that an argument could pass 2^22 rad,
// take the library's cosine over the same arrays.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

constexpr size_t kHeader = 8, kIndex = 8 * 3 * 6 * 8, kTerm = 24;
constexpr int kBodies = 8, kCoordinates = 3, kPowers = 6;
constexpr double kFastLimit = 4194304.0; // 2^22 rad: the reduction below stays exact

template <typename T> T get(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct Series {
    size_t first = 0, count = 0; // into the term arrays; count is a multiple of 4
    double constant = 0.0;       // the sum of A cos B over the terms of frequency 0
};

struct Body {
    bool valid = false;
    double largest_phase = 0.0, largest_frequency = 0.0; // bound the arguments
    Series series[kCoordinates][kPowers];
};

// sum of a[i] cos(b[i] + c[i] tau) over n terms, with the library's cosine.
double plain_sum(const double* a, const double* b, const double* c, size_t n, double tau) {
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += a[i] * std::cos(b[i] + c[i] * tau);
    return sum;
}

#if defined(__x86_64__)
// cos x for |x| < 2^22: k = nearest integer to x / pi, r = x - k pi in two fused steps (pi as
// the double nearest it plus the remainder; the first step rounds once, within 1.1e-16),
// cos x = (-1)^k cos r, cos r a polynomial of degree 8 in r^2 from the Chebyshev economisation
// of the cosine's series on |r| <= pi/2 (error 4e-18). The parity of k is the lowest bit of
// x / pi + 1.5 x 2^52, shifted into the sign.
__attribute__((target("avx2,fma"))) inline __m256d cos4(__m256d x) {
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    const __m256d y = _mm256_fmadd_pd(x, _mm256_set1_pd(0.3183098861837907), magic);
    const __m256d k = _mm256_sub_pd(y, magic);
    __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(kPi), x);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(1.2246467991473532e-16), r);
    const __m256d z = _mm256_mul_pd(r, r);
    __m256d p = _mm256_set1_pd(4.608992183134293e-14);
    p = _mm256_fmadd_pd(p, z, _mm256_set1_pd(-1.1462903400143612e-11));
    p = _mm256_fmadd_pd(p, z, _mm256_set1_pd(2.0876561900018847e-09));
    p = _mm256_fmadd_pd(p, z, _mm256_set1_pd(-2.7557316392280397e-07));
    p = _mm256_fmadd_pd(p, z, _mm256_set1_pd(2.4801587277429437e-05));
    p = _mm256_fmadd_pd(p, z, _mm256_set1_pd(-0.0013888888888773081));
    p = _mm256_fmadd_pd(p, z, _mm256_set1_pd(0.04166666666666388));
    p = _mm256_fmadd_pd(p, z, _mm256_set1_pd(-0.4999999999999997));
    p = _mm256_fmadd_pd(p, z, _mm256_set1_pd(1.0));
    const __m256i sign = _mm256_slli_epi64(_mm256_castpd_si256(y), 63);
    return _mm256_xor_pd(p, _mm256_castsi256_pd(sign));
}

// The sum of plain_sum for n a multiple of 4, on two accumulators (the fused add of one
// group waits on the one before).
__attribute__((target("avx2,fma"))) double vector_sum(const double* a, const double* b,
                                                      const double* c, size_t n, double tau) {
    const __m256d t = _mm256_set1_pd(tau);
    __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256d x0 = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(c + i), t), _mm256_loadu_pd(b + i));
        const __m256d x1 =
            _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(c + i + 4), t), _mm256_loadu_pd(b + i + 4));
        s0 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i), cos4(x0), s0);
        s1 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i + 4), cos4(x1), s1);
    }
    if (i < n) {
        const __m256d x0 = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(c + i), t), _mm256_loadu_pd(b + i));
        s0 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i), cos4(x0), s0);
    }
    const __m256d s = _mm256_add_pd(s0, s1);
    const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
    return _mm_cvtsd_f64(_mm_add_sd(h, _mm_unpackhi_pd(h, h)));
}

bool has_avx2_fma() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return yes;
}
#endif

} // namespace

struct VsopFullSeries {
    Body bodies[kBodies];
    std::vector<double> a, b, c;
};

namespace {

VsopFullSeries* prepare(const void* block, size_t size) {
    if (!block || size < kHeader + kIndex) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(block);
    if (std::memcmp(bytes, "VSD1", 4) != 0) return nullptr;
    const uint64_t terms = get<uint32_t>(bytes + 4);
    if (terms > (size - kHeader - kIndex) / kTerm) return nullptr;
    auto s = std::make_unique<VsopFullSeries>();
    const unsigned char* base = bytes + kHeader + kIndex;
    for (int body = 0; body < kBodies; ++body) {
        Body& out = s->bodies[body];
        const unsigned char* index = bytes + kHeader + body * kCoordinates * kPowers * 8;
        out.valid = true;
        for (int i = 0; i < kCoordinates * kPowers; ++i) {
            const uint64_t first = get<uint32_t>(index + i * 8), count = get<uint32_t>(index + i * 8 + 4);
            if (first > terms || count > terms - first) out.valid = false;
        }
        if (!out.valid) continue;
        for (int cc = 0; cc < kCoordinates; ++cc)
            for (int p = 0; p < kPowers; ++p) {
                const unsigned char* entry = index + (cc * kPowers + p) * 8;
                const uint64_t first = get<uint32_t>(entry), count = get<uint32_t>(entry + 4);
                Series& series = out.series[cc][p];
                series.first = s->a.size();
                for (uint64_t k = 0; k < count; ++k) {
                    const unsigned char* t = base + (first + k) * kTerm;
                    const double a = get<double>(t), b = get<double>(t + 8), c = get<double>(t + 16);
                    if (c == 0.0) {
                        series.constant += a * std::cos(b);
                        continue;
                    }
                    s->a.push_back(a);
                    s->b.push_back(b);
                    s->c.push_back(c);
                    if (std::fabs(b) > out.largest_phase) out.largest_phase = std::fabs(b);
                    if (std::fabs(c) > out.largest_frequency) out.largest_frequency = std::fabs(c);
                }
                while ((s->a.size() - series.first) % 4 != 0) {
                    s->a.push_back(0.0); // a zero amplitude: adds nothing
                    s->b.push_back(0.0);
                    s->c.push_back(0.0);
                }
                series.count = s->a.size() - series.first;
            }
        if (!std::isfinite(out.largest_phase) || !std::isfinite(out.largest_frequency))
            out.largest_phase = out.largest_frequency = HUGE_VAL; // the library's cosine decides
    }
    return s.release();
}

} // namespace

VsopFullSeries* vsop_full_prepare(const void* block, size_t size) {
    try {
        return prepare(block, size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void vsop_full_release(VsopFullSeries* series) {
    delete series;
}

int vsop_full_evaluate(const VsopFullSeries* series, int body, double out[3], double t) {
    out[0] = out[1] = out[2] = 0.0;
    if (!series || body < 1 || body > kBodies || !std::isfinite(t)) return -1;
    const Body& b = series->bodies[body - 1];
    if (!b.valid) return -1;
    const double tau = t / 10.0;
    bool fast = false;
#if defined(__x86_64__)
    fast = has_avx2_fma() && b.largest_phase + b.largest_frequency * std::fabs(tau) < kFastLimit;
#endif
    const double *a = series->a.data(), *ph = series->b.data(), *fr = series->c.data();
    double periodic[kCoordinates][kPowers];
    for (int c = 0; c < kCoordinates; ++c)
        for (int p = 0; p < kPowers; ++p) {
            const Series& s = b.series[c][p];
#if defined(__x86_64__)
            if (fast) periodic[c][p] = vector_sum(a + s.first, ph + s.first, fr + s.first, s.count, tau);
            else
#endif
                periodic[c][p] = plain_sum(a + s.first, ph + s.first, fr + s.first, s.count, tau);
        }
    for (int c = 1; c < kCoordinates; ++c) {
        double total = 0.0, power = 1.0;
        for (int p = 0; p < kPowers; ++p) {
            total += (b.series[c][p].constant + periodic[c][p]) * power;
            power *= tau;
        }
        out[c] = total;
    }
    // The longitude grows by the mean motion (Mercury 26088 rad a millennium), so a double
    // sum of it would lose 1e-12 rad and more; its secular part L0 + L1 tau is kept as an
    // unevaluated pair, reduced by whole turns, and the small remainder added after.
    const double moved = b.series[0][1].constant * tau;
    const double moved_error = std::fma(b.series[0][1].constant, tau, -moved);
    const double start = b.series[0][0].constant;
    const double head = start + moved;
    const double head_error = (start - (head - (head - start))) + (moved - (head - start));
    const double turns = std::nearbyint(head / (2.0 * kPi));
    const double reduced = std::fma(-turns, 2.0 * kPi, head) - turns * 2.4492935982947064e-16;
    double small = periodic[0][0] + (moved_error + head_error) + periodic[0][1] * tau;
    double power = tau * tau;
    for (int p = 2; p < kPowers; ++p) {
        small += (b.series[0][p].constant + periodic[0][p]) * power;
        power *= tau;
    }
    small -= (5029.0966 - 5028.796195) * t * kPi / 648000.0;
    out[0] = std::fmod(reduced + small, 2.0 * kPi);
    if (out[0] < 0.0) out[0] += 2.0 * kPi;
    return 0;
}
