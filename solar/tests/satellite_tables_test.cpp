// The satellite-table reader on tables written here: samples of a cubic in the sample index,
// which an eight-point Lagrange window reproduces exactly anywhere inside the table, so every
// error of the window's place or of its argument shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "solar/satellite_tables.h"

namespace {

constexpr double kFirst = 2451545.0, kStep = 0.5, kScale = 1e-9;
constexpr int kSamples = 20;

double cubic(double i, int c) {
    return 1000.0 * (c + 1) + 50.0 * i - 3.0 * i * i + i * i * i;
}

// A table file in memory: header text padded to 128 bytes, then the samples.
FILE* table(int points, int bits, int samples = kSamples, const char* header = nullptr) {
    char text[129];
    std::memset(text, ' ', 128);
    char h[128];
    int n = header ? std::snprintf(h, sizeof h, "%s", header)
                   : std::snprintf(h, sizeof h, "128 5001 %.1f %.2f %d %d %g %d 0", kFirst, kStep,
                                   samples, points, kScale, bits);
    std::memcpy(text, h, n);
    FILE* f = std::tmpfile();
    std::fwrite(text, 1, 128, f);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < 3; ++c) {
            const int32_t v = static_cast<int32_t>(cubic(i, c));
            unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            std::fwrite(b, 1, bits / 8, f);
        }
    std::fflush(f);
    return f;
}

TEST(SatelliteTable, InterpolatesExactlyUpToBothEnds) {
    FILE* f = table(8, 32);
    double out[3];
    // Inside, at the first sample's own time, and in the last steps of the table.
    for (double s : {7.3, 0.0, 0.25, 2.6, 17.5, 18.75, 19.0}) {
        ASSERT_EQ(read_satellite_table(0, kFirst + s * kStep, 32, out, f), kTableOk) << s;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], cubic(s, c) * kScale, 1e-15) << s;
    }
    // Outside: delivered with status 5, extrapolated by at most one step.
    for (double s : {-0.5, -40.0, 19.5, 400.0}) {
        ASSERT_EQ(read_satellite_table(0, kFirst + s * kStep, 32, out, f), kTableExtrapolated) << s;
        const double edge = s < 0 ? 0.0 : 19.0, beyond = s < 0 ? -1.0 : 20.0;
        const double lo = std::min(cubic(edge, 0), cubic(beyond, 0)),
                     hi = std::max(cubic(edge, 0), cubic(beyond, 0));
        EXPECT_GE(out[0], lo * kScale - 1e-15) << s;
        EXPECT_LE(out[0], hi * kScale + 1e-15) << s;
    }
    std::fclose(f);
    f = table(2, 16); // the smallest window on 16-bit samples: a straight line between samples
    ASSERT_EQ(read_satellite_table(0, kFirst + 3.5 * kStep, 16, out, f), kTableOk);
    EXPECT_NEAR(out[1], (cubic(3, 1) + cubic(4, 1)) / 2 * kScale, 1e-15);
    std::fclose(f);
}

TEST(SatelliteTable, RefusesWhatItCannotReadSafely) {
    double out[3] = {1, 1, 1};
    struct Case {
        const char* what;
        int points, bits, samples, ask_bits;
        const char* header;
        int status;
    };
    const Case cases[] = {
        {"bits argument", 8, 32, kSamples, 24, nullptr, kTableBadBits},
        {"bits mismatch", 8, 32, kSamples, 16, nullptr, kTableBitsMismatch},
        {"31 points", 31, 32, 40, 32, nullptr, kTableTooManyPoints},
        {"odd points", 7, 32, kSamples, 32, nullptr, kTableBadHeader},
        {"more points than samples", 8, 32, 6, 32, nullptr, kTableBadHeader},
        {"header size", 8, 32, kSamples, 32, "127 5001 2451545 0.5 20 8 1e-9 32 0", kTableBadHeader},
        {"zero step", 8, 32, kSamples, 32, "128 5001 2451545 0 20 8 1e-9 32 0", kTableBadHeader},
        {"seven fields", 8, 32, kSamples, 32, "128 5001 2451545 0.5 20 8 1e-9", kTableBadHeader},
    };
    for (const Case& c : cases) {
        FILE* f = table(c.points, c.bits, c.samples, c.header);
        EXPECT_EQ(read_satellite_table(0, kFirst + 2.0, c.ask_bits, out, f), c.status) << c.what;
        EXPECT_EQ(out[0], 0.0) << c.what;
        std::fclose(f);
    }
    // A file whose samples stop early.
    FILE* f = table(8, 32, 10, "128 5001 2451545 0.5 20 8 1e-9 32 0");
    EXPECT_EQ(read_satellite_table(0, kFirst + 8.0, 32, out, f), kTableShortRead);
    std::fclose(f);
    f = std::tmpfile();
    std::fputs("128 5001", f);
    EXPECT_EQ(read_satellite_table(0, kFirst, 32, out, f), kTableShortRead);
    std::fclose(f);
}

TEST(SatelliteTable, LagrangeKeepsWholeArgumentsAndRefusesOddCounts) {
    const double y[6] = {3.0, -1.0, 4.0, 1.5, -5.0, 9.0}; // offsets -2 .. 3
    bool ok;
    for (int k = -2; k <= 3; ++k) EXPECT_EQ(lagrange_interpolate(k, y, 6, &ok), y[k + 2]);
    // A quintic through the six points is what the weights sum to between them.
    double u = 0.37, want = 0.0;
    for (int k = -2; k <= 3; ++k) {
        double w = 1.0;
        for (int j = -2; j <= 3; ++j)
            if (j != k) w *= (u - j) / (k - j);
        want += w * y[k + 2];
    }
    EXPECT_NEAR(lagrange_interpolate(u, y, 6, &ok), want, 1e-12);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(lagrange_interpolate(u, y, 4, &ok), lagrange_interpolate(u, y, 4, nullptr), 0.0);
    lagrange_interpolate(0.5, y, 5, &ok);
    EXPECT_FALSE(ok);
}

} // namespace
