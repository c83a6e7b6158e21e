// Log-coded errors, colour bins, the Tycho colour table, fixed-point rotation, 24-bit angles.
#include "catalogs/star_codecs.h"

#include <cmath>
#include "ephemkit/constants.h"

namespace {

// BT-VT = -0.25, -0.20, ..., 2.00: V - VT, (B - V) - (BT - VT), Hp - VT in 0.001 mag.
constexpr int16_t TYCHO_COLOUR_TABLE[46][3] = {
    {38, 31, 66},       {30, 21, 51},       {22, 11, 36},       {15, 5, 21},
    {8, 2, 6},          {1, -5, -11},       {-5, -10, -25},     {-12, -17, -38},
    {-18, -20, -48},    {-24, -21, -58},    {-29, -23, -69},    {-35, -25, -79},
    {-40, -25, -87},    {-45, -26, -94},    {-50, -30, -101},   {-54, -35, -108},
    {-59, -45, -114},   {-64, -51, -120},   {-68, -60, -127},   {-72, -68, -131},
    {-77, -76, -134},   {-81, -85, -137},   {-85, -94, -142},   {-89, -104, -147},
    {-93, -113, -151},  {-98, -122, -155},  {-102, -131, -158}, {-106, -142, -157},
    {-110, -154, -160}, {-115, -166, -162}, {-119, -178, -164}, {-124, -189, -166},
    {-128, -199, -166}, {-133, -210, -165}, {-138, -222, -164}, {-143, -234, -161},
    {-148, -245, -157}, {-154, -256, -153}, {-160, -266, -148}, {-165, -277, -143},
    {-172, -288, -137}, {-178, -299, -131}, {-185, -309, -125}, {-191, -320, -119},
    {-199, -331, -112}, {-206, -342, -106}};

}  // namespace

// Bins are 20 units wide up to 500 and 75 wide beyond, clamped to 0 and 59 at the ends. A colour
// of 650 gives (650 - 500) / 75 + 40 = 42.
int colour_bin(int a) {
    if (a <= -300) return 0;
    if (a <= 100) return (a + 300) / 20;
    if (a <= 500) return (a - 100) / 20 + 20;
    if (a <= 1999) return (a - 500) / 75 + 40;
    return 59;
}

int tycho_colour_values(double x, double out[3]) {
    // Written as a negated range test so that NaN is turned away too.
    if (!(x >= -0.25 && x <= 2.0)) return -1;
    double a = x + 0.25;
    // Rows are 0.05 mag apart: x = 0.62 makes 20 a = 17.4, so c = 17, t = 0.4 and rows 17 to 20
    // are used. The upper clamp keeps c + 3 on the last row; at x = 2.0, t reaches 3.
    int c = static_cast<int>(std::ceil(20.0 * a)) - 1;
    if (c < 0) c = 0;
    if (c > 42) c = 42;
    double t = 20.0 * a - c;
    // Four-point Lagrange weights at nodes 0, 1, 2, 3.
    double w[4] = {-(t - 1) * (t - 2) * (t - 3) / 6.0, t * (t - 2) * (t - 3) / 2.0,
                   -t * (t - 1) * (t - 3) / 2.0, t * (t - 1) * (t - 2) / 6.0};
    for (int k = 0; k < 3; ++k) {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += w[i] * TYCHO_COLOUR_TABLE[c + i][k];
        out[k] = sum * 0.001;
    }
    // The table's second column is relative to BT - VT, so x is added back.
    out[1] += x;
    return 0;
}

void rotate_vector_fixed(const int16_t m[9], int16_t out[3], const int16_t v[3]) {
    for (int row = 0; row < 3; ++row) {
        // Each row reads the whole of v again, so writing out over v would spoil the later rows.
        int32_t sum = static_cast<int32_t>(m[3 * row]) * v[0] +
                      static_cast<int32_t>(m[3 * row + 1]) * v[1] +
                      static_cast<int32_t>(m[3 * row + 2]) * v[2];
        out[row] = static_cast<int16_t>(sum >> 16);
    }
}

void encode_angle24(uint8_t out[3], double angle) {
    double turned = std::fmod(angle + kPi, 2.0 * kPi);
    int32_t steps = static_cast<int32_t>(turned * 2670176.857720436);
    // Angles below -pi leave a negative remainder, which the mask wraps into range. An angle of 1
    // gives step 11058784, stored as 60 BE A8 hex.
    uint32_t bits = static_cast<uint32_t>(steps) & 0xFFFFFFu;
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
}

double decode_angle24(const uint8_t b[3]) {
    uint32_t bits = b[0] | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16);
    // Gives the lower edge of the step, so code 0 is -pi and the highest code falls one step short
    // of pi.
    return bits * 3.7450702829239286e-7 - kPi;
}
