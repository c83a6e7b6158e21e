// The sine/cosine and arc-tangent tables of the projection's inline trigonometry.
//
// Conventions: sine/cosine entry i holds sin and cos of i x pi/256 radians; arc tangent
// entry i holds atan(i / 32).
#include "engine/chart/projection_trig.h"

namespace projection_trig {

SinCosEntry kSinCosTable[kSinCosSteps];
double kAtanTable[33];

namespace {

// Fills the tables during static initialisation, before any chart exists.
struct TableInit {
    TableInit() {
        for (int i = 0; i < kSinCosSteps; ++i) {
            const double a = i * (3.141592653589793238 / 256);
            kSinCosTable[i] = {std::sin(a), std::cos(a)};
        }
        // The quarter turns exactly.
        kSinCosTable[0] = {0.0, 1.0};
        kSinCosTable[kSinCosSteps / 4] = {1.0, 0.0};
        kSinCosTable[kSinCosSteps / 2] = {0.0, -1.0};
        kSinCosTable[3 * kSinCosSteps / 4] = {-1.0, 0.0};
        for (int i = 0; i <= 32; ++i)
            kAtanTable[i] = std::atan(i / 32.0);
    }
};

const TableInit kInit;

} // namespace

} // namespace projection_trig
