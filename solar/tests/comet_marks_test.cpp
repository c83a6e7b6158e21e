// Marks of the comet layer: the sizes of a comet's coma and tail from its magnitude law.
#include <gtest/gtest.h>

#include "solar/comet_layer.h"

namespace {

// Coma and tail in AU for (M1, K) at r AU, worked by hand from the size laws in millions and
// thousands of km (a bright comet near the Sun, a fainter one inside the Earth's orbit, and a
// faint one far out).
TEST(CometSizes, ComaAndTailFromTheMagnitudeLaw) {
    const struct { double m1, k, r, tail, coma; } cases[] = {
        {5, 10, 1.0, 0.0606968776710607, 0.003912481454962083},
        {8, 8, 0.5, 0.09402503811857887, 0.0033346833035826935},
        {10, 4, 2.5, 9.144761771914539e-05, 0.0003268041123407443},
    };
    for (const auto& c : cases) {
        double coma = 0.0;
        EXPECT_NEAR(coma_tail_size(c.m1, c.k, c.r, &coma), c.tail, c.tail * 1e-12) << c.r;
        EXPECT_NEAR(coma, c.coma, c.coma * 1e-12) << c.r;
        EXPECT_DOUBLE_EQ(coma_tail_size(c.m1, c.k, c.r, nullptr), c.tail);
    }
}

} // namespace
