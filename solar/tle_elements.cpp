// Two-line element sets: checksum, fixed-column parsing and the deep-space period test.
// Fields are read within their own columns: the element-set and revolution numbers stand
// against the checksum digit, so a conversion that ran on would swallow it.
#include "solar/tle_elements.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include "ephemkit/constants.h"

namespace {

constexpr double kRevPerDay = 0.004363323129985824;            // 2 pi / 1440
constexpr double kRevPerDay2 = 3.0300855069346e-6;             // 2 pi / 1440^2
constexpr double kRevPerDay3 = 2.104226046482361e-9;           // 2 pi / 1440^3
constexpr double kXke = 0.07436691613317341;                   // sqrt(GM) in Earth radii^1.5 per minute
constexpr double kHalfJ2x3 = 0.000811962;                      // 1.5 CK2

// Copies columns [from, from + count) of a line into a zero-terminated buffer, stopping at
// the line's end.
void field(const char* line, int from, int count, char* out) {
    const int length = static_cast<int>(std::strlen(line));
    int n = 0;
    for (int i = from; i < from + count && i < length; ++i)
        out[n++] = line[i];
    out[n] = 0;
}

double number_at(const char* line, int from, int count) {
    char buffer[32];
    field(line, from, count, buffer);
    return std::strtod(buffer, nullptr);
}

int integer_at(const char* line, int from, int count) {
    char buffer[32];
    field(line, from, count, buffer);
    return static_cast<int>(std::strtol(buffer, nullptr, 10));
}

} // namespace

int tle_line_checksum(const char* line) {
    if ((line[0] != '1' && line[0] != '2') || line[1] != ' ') return -1;
    int sum = 0;
    for (int i = 0; i < 68; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < ' ' || c > 'z') return -2;
        if (c >= '1' && c <= '9') sum += c - '0';
        else if (c == '-') sum += 1;
    }
    const unsigned char digit = static_cast<unsigned char>(line[68]);
    if (digit < '0' || digit > '9') return -2;
    if (line[69] != 0 && static_cast<unsigned char>(line[69]) > ' ') return -3;
    int r = (sum - (digit - '0')) % 10;
    if (r < 0) r += 10;
    return r;
}

double parse_tle_exponent(const char* field_text) {
    char s[8];
    const size_t n = strnlen(field_text, 8);
    for (size_t i = 0; i < 8; ++i)
        s[i] = i < n ? field_text[i] : ' ';
    if (s[1] == ' ') return 0.0;
    char text[16];
    int k = 0;
    if (s[0] == '-') text[k++] = '-';
    text[k++] = '.';
    for (int i = 1; i <= 5; ++i)
        text[k++] = s[i];
    text[k++] = 'E';
    if (s[6] == '-') text[k++] = '-';
    text[k++] = s[7];
    text[k] = 0;
    return std::strtod(text, nullptr);
}

int parse_tle(const char* line1, const char* line2, TleElements* out) {
    if (line1[0] != '1' || line2[0] != '2') return -104;
    int result = 0;
    const int c1 = tle_line_checksum(line1);
    if (c1 < 0) return c1 - 100;
    if (c1 > 0) result |= 1;
    const int c2 = tle_line_checksum(line2);
    if (c2 < 0) return c2;
    if (c2 > 0) result |= 2;

    TleElements e{};
    e.inclination = number_at(line2, 8, 8) * kDegToRad;
    e.raan = number_at(line2, 17, 8) * kDegToRad;
    char ecc[16] = ".";
    field(line2, 26, 7, ecc + 1);
    e.eccentricity = std::strtod(ecc, nullptr);
    e.arg_perigee = number_at(line2, 34, 8) * kDegToRad;
    e.mean_anomaly = number_at(line2, 43, 8) * kDegToRad;
    e.mean_motion = number_at(line2, 52, 11) * kRevPerDay;
    e.ndot = number_at(line1, 33, 10) * kRevPerDay2;
    e.nddot = parse_tle_exponent(line1 + 44) * kRevPerDay3;
    e.bstar = parse_tle_exponent(line1 + 53);

    int c = line1[18] == ' ' ? line1[19] - '0' : (line1[18] - '0') * 10 + (line1[19] - '0');
    if (c < 57) c += 100;
    e.epoch = 2415019.5 + 365.0 * c + (c - 1) / 4 + number_at(line1, 20, 12);

    // Values no element set holds: an inclination outside 0..180 degrees, a day of the year
    // outside 1..366.99999999, a drag term past 1 per Earth radius (the object would have come
    // down within its first revolution), a mean motion that is not above zero.
    const double day = number_at(line1, 20, 12);
    if (!(e.inclination >= 0 && e.inclination <= 180.0 * kDegToRad) || !(day >= 1 && day < 367) ||
        !(std::fabs(e.bstar) <= 1.0) || !(e.mean_motion > 0) || !std::isfinite(e.nddot) || !std::isfinite(e.ndot))
        return -105;

    e.norad_number = integer_at(line1, 2, 5);
    e.element_number = integer_at(line1, 64, 4);
    e.revolution_number = integer_at(line2, 63, 5);
    e.classification = line1[7];
    e.ephemeris_type = line1[62];
    std::memcpy(e.designator, line1 + 9, 8);
    e.designator[8] = 0;
    *out = e;
    return result;
}

bool brouwer_mean_motion(const TleElements& e, double* mean_motion, double* semi_major) {
    if (!(e.mean_motion > 0.0) || !(e.eccentricity >= 0.0 && e.eccentricity < 1.0)) return false;
    const double a1 = std::pow(kXke / e.mean_motion, 2.0 / 3.0);
    const double cosi = std::cos(e.inclination);
    const double d = kHalfJ2x3 * (3.0 * cosi * cosi - 1.0) / std::pow(1.0 - e.eccentricity * e.eccentricity, 1.5);
    const double d1 = d / (a1 * a1);
    const double a0 = a1 * (1.0 - d1 * (1.0 / 3.0 + d1 * (1.0 + 134.0 / 81.0 * d1)));
    const double d0 = d / (a0 * a0);
    *mean_motion = e.mean_motion / (1.0 + d0);
    *semi_major = a0 / (1.0 - d0);
    return true;
}

int is_deep_space(const TleElements& e) {
    double n, a;
    if (!brouwer_mean_motion(e, &n, &a)) return -1;
    return 2.0 * kPi / (1440.0 * n) >= 0.15625 ? 1 : 0;
}
