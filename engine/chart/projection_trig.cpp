// The sine/cosine and arc-tangent tables of the projection's inline trigonometry.
//
// Conventions: sine/cosine entry i holds sin and cos of i x pi/256 radians; arc tangent
// entry i holds atan(i / 32); logarithm entry i holds 1/c and ln c at c = 1 + i/256;
// exponential entry j holds 2^(j/256).
#include "engine/chart/projection_trig.h"
#include "ephemkit/constants.h"

namespace projection_trig {

SinCosEntry kSinCosTable[kSinCosSteps];
double kAtanTable[33];
LogEntry kLogTable[kLogSteps];
double kExpTable[kExpSteps];

namespace {

// Fills the tables during static initialisation, before any chart exists.
struct TableInit {
    TableInit() {
        for (int i = 0; i < kSinCosSteps; ++i) {
            const double a = i * (kPi / 256);
            kSinCosTable[i] = {std::sin(a), std::cos(a)};
        }
        // The quarter turns exactly.
        kSinCosTable[0] = {0.0, 1.0};
        kSinCosTable[kSinCosSteps / 4] = {1.0, 0.0};
        kSinCosTable[kSinCosSteps / 2] = {0.0, -1.0};
        kSinCosTable[3 * kSinCosSteps / 4] = {-1.0, 0.0};
        for (int i = 0; i <= 32; ++i)
            kAtanTable[i] = std::atan(i / 32.0);
        for (int i = 0; i < kLogSteps; ++i) {
            const long double c = 1.0L + static_cast<long double>(i) / kLogSteps;
            const long double log_c = std::log(c);
            kLogTable[i].inv_c = static_cast<double>(1.0L / c);
            kLogTable[i].log_c_hi = static_cast<double>(log_c);
            kLogTable[i].log_c_lo = static_cast<double>(log_c - kLogTable[i].log_c_hi);
        }
        for (int j = 0; j < kExpSteps; ++j)
            kExpTable[j] = static_cast<double>(std::exp2(static_cast<long double>(j) / kExpSteps));
    }
};

const TableInit kInit;

} // namespace

} // namespace projection_trig
