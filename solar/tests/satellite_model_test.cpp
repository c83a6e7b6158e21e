// The orbit models against python3-sgp4 on the verification sets of its makers, the model
// choice and the library binding, and the fixed-column parsing of element lines.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "solar/satellite_model.h"
#include "solar/tle_elements.h"
#include "ephemkit/constants.h"

namespace {

const char* kVerificationFile = "/usr/lib/python3/dist-packages/sgp4/SGP4-VER.TLE";

struct VerificationSet {
    std::string line1, line2;
};

std::string cut_line(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    // The verification lines carry the test times after the element columns.
    if (line.size() > 69) line.resize(69);
    return line;
}

std::map<int, VerificationSet> read_verification_sets(const std::string& path = kVerificationFile) {
    std::map<int, VerificationSet> sets;
    std::ifstream in(path);
    std::string line, held;
    while (std::getline(in, line)) {
        line = cut_line(line);
        if (line.rfind("1 ", 0) == 0) held = line;
        else if (line.rfind("2 ", 0) == 0 && !held.empty()) {
            sets[std::atoi(line.substr(2, 5).c_str())] = {held, line};
            held.clear();
        }
    }
    return sets;
}

struct Agreement {
    int compared = 0, refused = 0, deep = 0;
};

// Every set and time of a file in the verification file's form, propagated here and by
// python3-sgp4, to within a metre and a millimetre per second.
Agreement expect_agreement_with_python_sgp4(const std::string& path) {
    Agreement a;
    const std::string command =
        std::string("/usr/bin/python3 ") + PORLA_SOURCE_DIR + "/solar/tests/sgp4_reference.py " + path;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << command;
        return a;
    }
    const std::map<int, VerificationSet> sets = read_verification_sets(path);
    std::map<int, SatelliteModelState> states;
    std::map<int, TleElements> elements;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::istringstream row(buffer);
        int number = 0, error = 0;
        double t = 0, r[3], v[3];
        row >> number >> t >> error >> r[0] >> r[1] >> r[2] >> v[0] >> v[1] >> v[2];
        auto set = sets.find(number);
        if (set == sets.end()) {
            ADD_FAILURE() << number;
            break;
        }
        if (!states.count(number)) {
            TleElements e{};
            EXPECT_GE(parse_tle(set->second.line1.c_str(), set->second.line2.c_str(), &e), 0) << number;
            elements[number] = e;
            init_satellite_model(&states[number], e);
            if (states[number].model_marker > 0.5) ++a.deep;
        }
        double position[3], velocity[3];
        const int status = propagate_satellite(t, elements[number], &states[number], position, velocity);
        if (error >= 1 && error <= 4) {
            // The reference gives up on the orbit: so must we.
            EXPECT_NE(status, 0) << number << " at " << t;
            ++a.refused;
            continue;
        }
        if (status != 0 && status != -4) {
            ADD_FAILURE() << number << " at " << t << " status " << status;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(position[i], r[i], 0.001) << number << " at " << t << " axis " << i;
            EXPECT_NEAR(velocity[i] / 60.0, v[i], 1e-6) << number << " at " << t << " axis " << i;
        }
        ++a.compared;
    }
    EXPECT_EQ(pclose(pipe), 0);
    return a;
}

TEST(SatelliteModels, VerificationSetsAgreeWithPythonSgp4WithinOneMetre) {
    std::ifstream probe(kVerificationFile);
    if (!probe) ORACLE_MISSING() << "python3-sgp4 is not installed";
    const Agreement a = expect_agreement_with_python_sgp4(kVerificationFile);
    EXPECT_GT(a.compared, 800);
    EXPECT_GT(a.refused, 0);
    EXPECT_GT(a.deep, 10);
}

// None of the verification sets is a 12-hour orbit with an eccentricity between the
// resonance model's thresholds: made-up ones just each side of 0.65, 0.7 and 0.715, and three
// below 0.5, where the half-day resonance does not yet apply, over ten days.
TEST(SatelliteModels, HalfDayResonantOrbitsAgreeWithPythonSgp4) {
    std::ifstream probe(kVerificationFile);
    if (!probe) ORACLE_MISSING() << "python3-sgp4 is not installed";
    const Agreement a =
        expect_agreement_with_python_sgp4(std::string(PORLA_SOURCE_DIR) + "/solar/tests/fixtures/resonant_12h.tle");
    EXPECT_EQ(a.compared, 9 * 45);
    EXPECT_EQ(a.deep, 9);
}

// Set 29141 decays within a day; far from its epoch the drag polynomial changes sign, which the
// published model squares away. On a fine grid of two days either side of the epoch every time
// the reference propagates is propagated to within a metre; where the reference calls the
// satellite decayed the position is still given, and where it gives up so do we.
TEST(SatelliteModels, DecayingSetPropagatesWhereverTheReferenceDoes) {
    std::ifstream probe(kVerificationFile);
    if (!probe) ORACLE_MISSING() << "python3-sgp4 is not installed";
    const std::string command = std::string("/usr/bin/python3 ") + PORLA_SOURCE_DIR +
                                "/solar/tests/sgp4_reference.py " + kVerificationFile +
                                " 29141 -3000 6000 5";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const VerificationSet set = read_verification_sets().at(29141);
    TleElements e{};
    ASSERT_GE(parse_tle(set.line1.c_str(), set.line2.c_str(), &e), 0);
    SatelliteModelState state{};
    init_satellite_model(&state, e);
    int propagated = 0, decayed = 0;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::istringstream row(buffer);
        int number = 0, error = 0;
        double t = 0, r[3], v[3];
        row >> number >> t >> error >> r[0] >> r[1] >> r[2] >> v[0] >> v[1] >> v[2];
        double position[3], velocity[3];
        const int status = propagate_satellite(t, e, &state, position, velocity);
        if (error >= 1 && error <= 4) {
            EXPECT_NE(status, 0) << t;
            continue;
        }
        ASSERT_TRUE(status == 0 || status == -4) << "at " << t << " status " << status;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(position[i], r[i], 0.001) << t << " axis " << i;
        ++(error == 6 ? decayed : propagated);
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_GT(propagated, 1000);
    EXPECT_GT(decayed, 100);
}

} // namespace

namespace {

// An ISS-like set of 2018 January 21 (test fixture; its checksum digits are correct).
const char* kIss1 = "1 25544U 98067A   18021.55090856  .00001693  00000-0  32550-4 0  9998";
const char* kIss2 = "2 25544  51.6424 300.4283 0003347  76.1932  44.0950 15.54225247 96430";

std::string with_checksum(std::string line) {
    int sum = 0;
    for (int i = 0; i < 68; ++i) {
        if (line[i] >= '1' && line[i] <= '9') sum += line[i] - '0';
        if (line[i] == '-') sum += 1;
    }
    line[68] = char('0' + sum % 10);
    return line;
}

TEST(TleParsing, FieldsAreReadWithinTheirColumns) {
    TleElements e{};
    ASSERT_EQ(parse_tle(kIss1, kIss2, &e), 0);
    EXPECT_EQ(e.norad_number, 25544);
    EXPECT_EQ(e.classification, 'U');
    EXPECT_STREQ(e.designator, "98067A  ");
    // The set and revolution numbers stand against the checksum digit.
    EXPECT_EQ(e.element_number, 999);
    EXPECT_EQ(e.revolution_number, 9643);
    EXPECT_NEAR(e.epoch, 2458118.5 + 21.55090856, 1e-9); // 2018 January 0.0 + day
    EXPECT_NEAR(e.inclination, 51.6424 * kPi / 180, 1e-12);
    EXPECT_NEAR(e.eccentricity, 0.0003347, 1e-15);
    EXPECT_NEAR(e.mean_motion, 15.54225247 * 2 * kPi / 1440, 1e-15);
    EXPECT_NEAR(e.ndot, 0.00001693 * 2 * kPi / (1440.0 * 1440.0), 1e-20);
    EXPECT_NEAR(e.bstar, 0.3255e-4, 1e-15);
}

TEST(TleParsing, EpochYearsAndDays) {
    // Year digits 56 are 2056, 57 is 1957; day 1.0 of year 00 is JD 2451544.5.
    const struct {
        const char* year_and_day;
        double jd;
    } cases[] = {
        {"00001.00000000", 2451544.5},
        {"56001.00000000", 2451544.5 + 56 * 365 + 14},
        {"57001.00000000", 2435839.5},
        {" 5001.00000000", 2453371.5},
    };
    for (const auto& c : cases) {
        std::string l1 = kIss1;
        l1.replace(18, 14, c.year_and_day);
        TleElements e{};
        ASSERT_GE(parse_tle(with_checksum(l1).c_str(), kIss2, &e), 0) << c.year_and_day;
        EXPECT_DOUBLE_EQ(e.epoch, c.jd) << c.year_and_day;
    }
}

TEST(TleParsing, ChecksumsAndRefusedLines) {
    std::string bad_digit = kIss1;
    bad_digit[68] = '4';
    std::string letter_after = std::string(kIss1) + "X";
    std::string bad_char = kIss2;
    bad_char[40] = '~';
    std::string no_blank = kIss1;
    no_blank[1] = 'x';
    TleElements e{};
    const struct {
        std::string l1, l2;
        int result;
    } cases[] = {
        {kIss1, kIss2, 0},
        {bad_digit, kIss2, 1},      // a digit mismatch still parses, by bit
        {letter_after, kIss2, -103}, // text after the last column
        {no_blank, kIss2, -101},
        {kIss1, bad_char, -2},
        {kIss2, kIss2, -104},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_tle(c.l1.c_str(), c.l2.c_str(), &e), c.result) << c.l1 << " / " << c.l2;
    EXPECT_EQ(tle_line_checksum(bad_digit.c_str()), 4);
}

// A set whose values no element set holds is refused, not propagated into passes.
TEST(TleParsing, ValuesNoSetHoldsAreRefused) {
    TleElements e{};
    const struct {
        const char* what;
        int line;
        size_t column;
        const char* field;
    } cases[] = {
        {"inclination 999.9999", 2, 8, "999.9999"},
        {"day of year 999", 1, 20, "999.00000000"},
        {"day of year 0", 1, 20, "000.50000000"},
        {"B* 9.9999e8", 1, 53, " 99999+9"},
        {"mean motion 0", 2, 52, " 0.00000000"},
    };
    for (const auto& c : cases) {
        std::string l1 = kIss1, l2 = kIss2;
        (c.line == 1 ? l1 : l2).replace(c.column, std::strlen(c.field), c.field);
        EXPECT_EQ(parse_tle(with_checksum(l1).c_str(), with_checksum(l2).c_str(), &e), -105) << c.what;
    }
    EXPECT_EQ(parse_tle(kIss1, kIss2, &e), 0);
}

TEST(TleParsing, ExponentFields) {
    EXPECT_DOUBLE_EQ(parse_tle_exponent(" 12345-4"), 0.12345e-4);
    EXPECT_DOUBLE_EQ(parse_tle_exponent("-12345-4"), -0.12345e-4);
    EXPECT_DOUBLE_EQ(parse_tle_exponent(" 12345+1"), 1.2345);
    EXPECT_DOUBLE_EQ(parse_tle_exponent(" 00000-0"), 0.0);
    EXPECT_DOUBLE_EQ(parse_tle_exponent("        "), 0.0);
}

TEST(SatelliteModels, DeepSpaceTestAndOrbitsThatDoNotExist) {
    TleElements e{};
    ASSERT_EQ(parse_tle(kIss1, kIss2, &e), 0);
    EXPECT_EQ(is_deep_space(e), 0);
    // The un-Kozai'd period of exactly 225 minutes counts as deep space.
    double n = 0, a = 0;
    TleElements probe = e;
    probe.mean_motion = 2 * kPi / 225.0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(brouwer_mean_motion(probe, &n, &a));
        probe.mean_motion *= (2 * kPi / 225.0) / n;
    }
    ASSERT_TRUE(brouwer_mean_motion(probe, &n, &a));
    EXPECT_NEAR(2 * kPi / n, 225.0, 1e-9);
    probe.mean_motion *= 1.0 - 1e-12;
    EXPECT_EQ(is_deep_space(probe), 1);
    probe.mean_motion *= 1.0 + 1e-10;
    EXPECT_EQ(is_deep_space(probe), 0);

    // A set without an orbit is refused at initialisation and every propagation fails.
    const struct {
        double eccentricity, mean_motion;
    } cases[] = {{1.5, e.mean_motion}, {1.0, e.mean_motion}, {-0.1, e.mean_motion}, {0.001, 0.0}, {0.001, -0.01}};
    for (const auto& c : cases) {
        TleElements bad = e;
        bad.eccentricity = c.eccentricity;
        bad.mean_motion = c.mean_motion;
        EXPECT_EQ(is_deep_space(bad), -1);
        SatelliteModelState state{};
        init_satellite_model(&state, bad);
        double r[3] = {1, 1, 1}, v[3] = {1, 1, 1};
        EXPECT_LT(propagate_satellite(10.0, bad, &state, r, v), 0);
        EXPECT_EQ(r[0], 0.0);
        EXPECT_TRUE(std::isfinite(v[2]));
    }
}

TEST(SatelliteModels, WithoutTheLibraryDeepSetsUseTheOwnModelForTheRestOfTheRun) {
    const std::map<int, VerificationSet> sets = read_verification_sets();
    if (sets.empty()) ORACLE_MISSING() << "python3-sgp4 is not installed";
    TleElements molniya{};
    ASSERT_GE(parse_tle(sets.at(8195).line1.c_str(), sets.at(8195).line2.c_str(), &molniya), 0);
    ASSERT_EQ(is_deep_space(molniya), 1);

    SatelliteModelState with_library{}, without{};
    set_orbkit_path(nullptr);
    init_satellite_model(&with_library, molniya);
    EXPECT_EQ(with_library.model_marker, 1.0);
    EXPECT_EQ(orbkit_failed(), 0);

    set_orbkit_path("/nonexistent/liborbkit.so");
    init_satellite_model(&without, molniya);
    EXPECT_EQ(without.model_marker, 0.0);
    EXPECT_EQ(orbkit_failed(), 1);
    // The own model still gives an orbit, near the deep-space one at the epoch.
    double r1[3], v1[3], r2[3], v2[3];
    EXPECT_EQ(propagate_satellite(0.0, molniya, &without, r2, v2), 0);
    set_orbkit_path(nullptr);
    init_satellite_model(&with_library, molniya);
    EXPECT_EQ(propagate_satellite(0.0, molniya, &with_library, r1, v1), 0);
    // (the lunar and solar periodics alone move a Molniya orbit by tens of km at its epoch)
    EXPECT_NEAR(std::hypot(r1[0] - r2[0], r1[1] - r2[1], r1[2] - r2[2]), 0.0, 200.0);
    // A relative path is never loaded.
    set_orbkit_path("liborbkit.so");
    init_satellite_model(&without, molniya);
    EXPECT_EQ(without.model_marker, 0.0);
    set_orbkit_path(nullptr);
}

} // namespace
