// Fixed data of the 173 bodies of the body table: satellite codes, primaries, equatorial
// radii, flattenings, the extent of each planet's satellite system, and the JPL-style numbers
// of the satellite codes.
#include <cstdint>

#include "solar/body_table.h"

namespace {

// Satellite codes of bodies 11..172: planet x 1000 + satellite number, or for provisional
// designations planet x 10000 + two-digit year x 100 + number (50302 is S/2003 J 2).
constexpr int kCodes[kBodyTableSize - 11] = {
    5001, 5002, 5003, 5004, 6001, 6002, 6003, 6004, 6005, 6006, 6007, 6008, 7001, 7002, 7003,
    7004, 7005, 4001, 4002, 8001, 9001, 5006, 5007, 5008, 5009, 5010, 5011, 5012, 5013, 6009,
    7016, 7017, 8002, 7019, 7020, 7018, 5005, 5014, 5015, 5016, 6015, 6016, 6017, 6018, 7006,
    7007, 7008, 7009, 7010, 7011, 7012, 7013, 7014, 7015, 7025, 8008, 8007, 8005, 8006, 8004,
    8003, 5017, 6019, 6020, 6029, 6021, 6024, 6022, 6030, 6027, 6025, 6028, 6026, 6023, 5018,
    5023, 5024, 5025, 5022, 5026, 5027, 5019, 5020, 5021, 50011, 5028, 5029, 5030, 5032, 5036,
    5038, 5033, 5037, 5035, 5034, 5031, 7021, 9003, 9002, 5039, 5040, 5041, 5042, 5043, 5044,
    5045, 5046, 5047, 5048, 5049, 5050, 50302, 50303, 50304, 50305, 50309, 50310, 50312, 50315,
    50316, 50318, 50319, 50323, 6031, 6032, 6033, 6034, 6035, 6036, 6037, 6038, 6039, 6040,
    6041, 6042, 6043, 6044, 6045, 6046, 6047, 6048, 6049, 6050, 6051, 6052, 6053, 60407, 60412,
    60413, 60417, 60601, 60603, 60702, 60703, 7022, 7023, 7024, 8009, 8010, 8011, 8012, 8013};

// Equatorial radii in km of bodies 0..172 (kept in metres as 32-bit integers).
constexpr double kRadiusKm[kBodyTableSize] = {
    695992, 2439, 6051, 6378.14, 3393, 71492, 60268, 25559, 24764, 1195, 1737.4, 1821.3, 1565,
    2634, 2403, 198.6, 249.4, 525, 560, 765, 2575, 170, 718, 580, 595, 800, 775, 240, 10, 7,
    1352.6, 593, 90, 40, 15, 15, 10, 15, 10, 8, 110, 40, 80, 170, 30, 18, 30, 86.2, 50, 10, 20,
    16, 50.1, 41.9, 10, 13, 15, 21, 31, 27, 42, 54, 27, 33, 77, 13, 208, 96, 74, 79, 40, 29, 15,
    10, 12.5, 22.5, 8, 8.5, 7, 3.5, 4, 3.5, 5, 15, 3.5, 15, 12, 12, 8, 10, 8, 1.4, 12, 12, 10, 8,
    6, 5, 6, 4, 4, 3, 4, 4, 4, 4, 5, 10, 100, 80, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2,
    1, 2, 1, 1, 2, 2, 2, 1, 4, 0.001, 0.001, 0.001, 0.001, 3, 3, 3, 4, 2, 2, 3, 3, 5, 4, 3, 3, 2,
    0.001, 3, 3, 3, 0.001, 3, 2, 2, 2, 3, 3, 3, 2, 9, 10, 10, 36, 24, 21, 24, 27};

// Turns the kilometre list into whole metres during compilation. Adding 0.5 before the cast rounds
// to the nearest metre, so 6378.14 km becomes 6378140 and the 0.001 km entries become 1 rather
// than 0. The largest entry, 695992000 m, still fits in 32 bits.
struct RadiusTable {
    int32_t metres[kBodyTableSize];
    constexpr RadiusTable() : metres() {
        for (int i = 0; i < kBodyTableSize; ++i)
            metres[i] = static_cast<int32_t>(kRadiusKm[i] * 1000.0 + 0.5);
    }
};
constexpr RadiusTable kRadius;

// Indexed by body 0..8; 0 means a sphere. The polar radius is the equatorial one times (1 - f):
// for body 6, 60268 km x (1 - 0.0979624) is about 54364 km.
constexpr double kFlattening[9] = {0, 0, 0, 0.00335364, 0.0064763, 0.064763, 0.0979624,
                                   0.0229273, 0.0171};
// Kilometres, indexed by body 0..9, one body further than the flattenings.
constexpr double kExtentKm[10] = {0, 10000, 10000, 500000, 40000, 35000000, 35000000,
                                  35000000, 35000000, 500000};

// JPL-style numbers that differ from code % 1000 + code / 1000 x 100.
constexpr int kJplPairs[][2] = {
    {5019, 525}, {5028, 529}, {5037, 536}, {6026, 629}, {5020, 526}, {5029, 530}, {5038, 534},
    {6027, 626}, {5021, 527}, {5030, 531}, {6028, 628}, {5023, 519}, {5031, 539}, {6021, 622},
    {6029, 621}, {5024, 520}, {5033, 535}, {6022, 624}, {6030, 625}, {5025, 521}, {5034, 538},
    {6023, 630}, {7018, 720}, {5026, 523}, {5035, 537}, {6024, 623}, {7019, 718}, {5027, 524},
    {5036, 533}, {6025, 627}, {7020, 719}};

} // namespace

// Gives 0 for bodies 0..10 and for numbers outside the table; jpl_satellite_id turns that 0 into 0
// again, so the two can be chained without a check.
int body_satellite_code(int body) {
    return body >= 11 && body < kBodyTableSize ? kCodes[body - 11] : 0;
}

// The result is itself a body number, or -1 outside the table. Body 0 gives 0, itself, so a walk
// up the primaries must stop there.
int body_primary(int body) {
    if (body < 0 || body >= kBodyTableSize) return -1;
    // Has to precede the test below, which would hand the Moon to the Sun.
    if (body == kMoonBody) return 3;
    if (body < 11) return 0;
    const int code = kCodes[body - 11];
    // Both code forms lead with the planet: 5001 / 1000 and 50302 / 10000 each give 5.
    return code >= 10000 ? code / 10000 : code / 1000;
}

// Provisional designations have no number here and give 0, as do codes of 0 or less.
int jpl_satellite_id(int code) {
    if (code >= 10000 || code <= 0) return 0;
    // The exceptions must be searched first: 5019 is listed as 525, while the rule below would
    // make it 519, the number listed for 5023.
    for (const auto& p : kJplPairs)
        if (p[0] == code) return p[1];
    // The integer division runs before the multiplication, which drops the satellite digits: 5001
    // gives 1 + 5 x 100 = 501.
    return code % 1000 + code / 1000 * 100;
}

// Gives 0 for a number outside the table, so a caller that divides by the radius must check first.
double body_equatorial_radius_m(int body) {
    return body >= 0 && body < kBodyTableSize ? kRadius.metres[body] : 0.0;
}

// Bodies from 9 up count as spheres.
double body_flattening(int body) {
    return body >= 0 && body < 9 ? kFlattening[body] : 0.0;
}

double satellite_system_extent_km(int body) {
    return body >= 0 && body < 10 ? kExtentKm[body] : 0.0;
}
