// The encoder box, the NexStar controller and the send-only controller against simulators of
// their published commands on pseudo-terminals.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "telescope/digit_coded.h"
#include "telescope/encoder_box.h"
#include "telescope/nexstar_link.h"
#include "telescope/scope_read.h"
#include "telescope/tests/pty_mount.h"
#include "telescope/tests/scope_fixture.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

class EncoderBox : public ScopeTest {
  protected:
    std::string answer = "+01234\t-00567"; // the box's reply to 'Q'
    char resolution_reply = 'R';
    std::string last_resolution;
    PtyMount box{[this](std::string& pending) {
        std::string out;
        while (!pending.empty()) {
            if (pending[0] == 'Q') {
                out += answer;
                pending.erase(0, 1);
            } else if (pending[0] == 'R') {
                const size_t end = pending.find('\r');
                if (end == std::string::npos) break;
                last_resolution = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                out += resolution_reply;
            } else {
                pending.erase(0, 1);
            }
        }
        return out;
    }};
    void SetUp() override {
        ScopeTest::SetUp();
        use_device(box.path());
        reset_encoder_state();
        write_texts({{557, "no port"}, {562, "no reply"}, {1337, "resolutions taken"}});
    }
    void TearDown() override {
        reset_encoder_state();
        ScopeTest::TearDown();
    }
};

TEST_F(EncoderBox, RepliesAreCheckedByteByByte) {
    struct Case {
        std::string reply;
        int status, first, second;
    } cases[] = {
        {"+01234\t-00567", 0, 1234, -567},
        {"-00001 +32767", 0, -1, 32767},
        {"+01234 x00567", -2, 0, 0}, // no sign at byte 7
        {"+01234-00567", -3, 0, 0},  // no separator at byte 6
        {"+01a34\t-00567", -4, 0, 0},
        {"+0123", -1, 0, 0}, // the deadline after some bytes
        {"", 562, 0, 0},
    };
    for (const Case& c : cases) {
        answer = c.reply;
        int counts[2] = {0, 0};
        EXPECT_EQ(get_mgiii_loc(1, counts), c.status) << c.reply;
        if (c.status == 0) {
            EXPECT_EQ(counts[0], c.first) << c.reply;
            EXPECT_EQ(counts[1], c.second) << c.reply;
        }
    }
}

TEST_F(EncoderBox, DataFileStandsInForTheBox) {
    set_config("SCOPE_DATA_FILE", "counts.txt");
    int counts[2] = {0, 0};
    EXPECT_EQ(get_mgiii_loc(1, counts), -1); // missing
    write_file("counts.txt", "  1234   -567 \n");
    EXPECT_EQ(get_mgiii_loc(1, counts), 0);
    EXPECT_EQ(counts[0], 1234);
    EXPECT_EQ(counts[1], -567);
    write_file("counts.txt", "12 34");
    EXPECT_EQ(get_mgiii_loc(1, counts), -2); // shorter than 14 bytes
    write_file("counts.txt", "  1234  abcdefgh");
    EXPECT_EQ(get_mgiii_loc(1, counts), -2); // one count only
}

TEST_F(EncoderBox, ResolutionsAndParkOffsets) {
    set_param_int(chart, kParamEncoderStepsAxis1, 8192);
    set_param_int(chart, kParamEncoderStepsAxis2, 8192);
    answer = "+00000\t+00000";
    set_config("PARK_LOCATION", "5000,-100");
    EXPECT_EQ(set_encoder_resolution(1, 8192, 8192), 0);
    EXPECT_EQ(last_resolution, "R8192\t8192\r");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "resolutions taken");
    int counts[2];
    ASSERT_EQ(get_mgiii_loc(1, counts), 0);
    EXPECT_EQ(counts[0], 5000 - 8192); // past half a turn: folded
    EXPECT_EQ(counts[1], -100);

    resolution_reply = 'x';
    EXPECT_EQ(set_encoder_resolution(1, 4000, 4000), -1);
    EXPECT_NE(boxes.back().text.find("got back"), std::string::npos);
    last_resolution.clear();
    EXPECT_EQ(set_encoder_resolution(1, 0, 4000), -1);
    EXPECT_EQ(last_resolution, ""); // nothing sent
}

TEST_F(EncoderBox, ConfiguredResolutionCommandIsNoFormat) {
    set_config("RESOLUTION_COMMAND", "R%d\\x09%d%s%n\\x0D");
    EXPECT_EQ(format_resolution_command(10, 20), "R10\t20%s%n\r");
}

// A NexStar GPS-family controller: "E" answers "RRRR,DDDD#", "Rrrrr,dddd" goes there and
// answers '#'; the 8-byte pass-through rate commands answer '#'.
class NexStar : public ScopeTest {
  protected:
    std::atomic<unsigned> ra{0x4000}, dec{0xF000};
    std::vector<std::string> rates;
    PtyMount hand{[this](std::string& pending) {
        std::string out;
        while (!pending.empty()) {
            const unsigned char c = static_cast<unsigned char>(pending[0]);
            if (c == 'E') {
                char b[16];
                std::snprintf(b, sizeof b, "%04X,%04X#", ra.load(), dec.load());
                out += b;
                pending.erase(0, 1);
            } else if (c == 'R') {
                if (pending.size() < 10) break;
                unsigned a = 0, d = 0;
                std::sscanf(pending.c_str() + 1, "%4x,%4x", &a, &d);
                ra = a;
                dec = d;
                pending.erase(0, 10);
                out += '#';
            } else if (c == 'P') {
                if (pending.size() < 8) break;
                rates.push_back(pending.substr(0, 8));
                pending.erase(0, 8);
                out += '#';
            } else {
                pending.erase(0, 1);
            }
        }
        return out;
    }};
    void SetUp() override {
        ScopeTest::SetUp();
        use_device(hand.path());
        set_nexstar_flavor(0);
        reset_nexstar_pad();
        set_param_int(chart, kParamScopeType, 8);
    }
    void TearDown() override {
        set_nexstar_flavor(0);
        ScopeTest::TearDown();
    }
};

TEST_F(NexStar, DetectsReadsAndGoesTo) {
    uint16_t v[2];
    ASSERT_EQ(get_nexstar_loc(1, v), 0);
    EXPECT_EQ(nexstar_flavor(), kNexStarGps);
    EXPECT_EQ(v[0], 0x4000);
    EXPECT_EQ(v[1], 0xF000);
    // As the chart reads it: 6 hours, and the declination as a signed fraction of a turn.
    double p[2];
    ASSERT_EQ(read_telescope_position(chart, p), 0);
    EXPECT_NEAR(p[0], -kPi / 2, 1e-12);
    EXPECT_NEAR(p[1], -kPi / 8, 1e-12);

    const uint16_t target[2] = {turn_fraction16(kPi), turn_fraction16(-kPi / 4)};
    EXPECT_EQ(target[1], 0xE000); // a negative angle wraps through 32 bits
    ASSERT_EQ(slew_nexstar_loc(1, target), 0);
    for (int i = 0; i < 200 && ra != 0x8000u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ra, 0x8000u);
    EXPECT_EQ(dec, 0xE000u);
}

// The other flavours' position replies. The NexStar 5/8 answers "?E" with the '#' of the
// echo check and then four binary bytes, right ascension high and low, declination high and
// low; the Ultima answers "E\r" as the GPS family answers "E". A value whose bytes differ
// both ways shows a swapped axis or byte order.
TEST_F(NexStar, ThePositionRepliesOfTheOtherFlavours) {
    const struct {
        int flavor;
        const char* command;
        std::string reply;
    } cases[] = {
        {kNexStar58, "?E", std::string("#\x12\xAB\xF0\x34", 5)},
        {kNexStarUltima, "E\r", "12AB,F034#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flavor);
        std::atomic<int> answered{0};
        PtyMount controller([&](std::string& pending) {
            const size_t at = pending.find(c.command);
            if (at == std::string::npos) return std::string();
            pending.erase(0, at + std::strlen(c.command));
            ++answered;
            return c.reply;
        });
        use_device(controller.path());
        set_nexstar_flavor(0);
        set_config("NEXSTAR", std::to_string(c.flavor).c_str());
        uint16_t v[2] = {0, 0};
        EXPECT_EQ(get_nexstar_loc(1, v), 0);
        EXPECT_EQ(nexstar_flavor(), c.flavor);
        EXPECT_EQ(answered.load(), 1);
        EXPECT_EQ(v[0], 0x12AB);
        EXPECT_EQ(v[1], 0xF034);
    }
    set_config("NEXSTAR", "");
}

// The GPS family's reply to "E" is two four-digit hexadecimal numbers and a comma. Every
// misshapen one below still gives "%x,%x" two numbers (a sign, a space, an "0x", a short
// field): only the shape check refuses them, with -90.
TEST_F(NexStar, MisshapenGpsPositionRepliesAreRefused) {
    const struct {
        const char* reply;
        int status;
    } cases[] = {
        {"12AB,F034#", 0},   {"-2AB,F034#", -90}, {"12AB,+034#", -90},
        {" 2AB,F034#", -90}, {"0x1A,F034#", -90}, {"12A,F0345#", -90},
    };
    set_config("NEXSTAR", std::to_string(kNexStarGps).c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        std::atomic<int> answered{0};
        PtyMount controller([&](std::string& pending) {
            const size_t at = pending.find('E');
            if (at == std::string::npos) return std::string();
            pending.erase(0, at + 1);
            ++answered;
            return std::string(c.reply);
        });
        use_device(controller.path());
        set_nexstar_flavor(0);
        uint16_t v[2] = {0, 0};
        EXPECT_EQ(get_nexstar_loc(1, v), c.status);
        EXPECT_EQ(answered.load(), 1);
        if (c.status == 0) {
            EXPECT_EQ(v[0], 0x12AB);
            EXPECT_EQ(v[1], 0xF034);
        }
    }
    set_config("NEXSTAR", "");
}

// The flavour from the first byte that answers "?E": the 5/8's '#', the original GT's 1, the
// GPS family's first hexadecimal digit of its position.
TEST_F(NexStar, TheFlavourByItsFirstAnswerAndMisshapenReplies) {
    const struct {
        char first;
        int flavor;
    } cases[] = {{'#', kNexStar58}, {'\x01', kNexStarOldGt}, {'4', kNexStarGps}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flavor);
        bool asked = false;
        PtyMount controller([&](std::string& pending) {
            // "?E" may come in two pieces: what is not yet the whole of it is kept.
            if (!asked && pending.find("?E") == std::string::npos) return std::string();
            pending.clear();
            if (asked) return std::string();
            asked = true;
            return std::string(1, c.first);
        });
        use_device(controller.path());
        set_nexstar_flavor(0);
        uint16_t v[2];
        get_nexstar_loc(1, v);
        EXPECT_EQ(nexstar_flavor(), c.flavor);
    }
}

// A silent controller: one box, and the failed detection (some 10 s each) is not run again
// until the port or the set-up changes.
TEST_F(NexStar, AFailedDetectionIsShownOnce) {
    std::atomic<int> asked{0};
    PtyMount silent([&](std::string& pending) {
        if (!pending.empty()) ++asked;
        pending.clear();
        return std::string();
    });
    use_device(silent.path());
    set_param_int(chart, kParamReplyWait, 0);
    uint16_t v[2];
    boxes.clear();
    EXPECT_EQ(get_nexstar_loc(1, v), -1);
    const int after_first = asked.load();
    EXPECT_GT(after_first, 0);
    EXPECT_EQ(get_nexstar_loc(1, v), -1);
    EXPECT_EQ(asked.load(), after_first); // remembered: nothing sent to the silent port
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unknown detected");
    // A forced flavour is a new set-up: it is tried again.
    set_config("NEXSTAR", "2");
    EXPECT_NE(get_nexstar_loc(1, v), -1);
    set_config("NEXSTAR", "");
}

TEST_F(NexStar, PadRatesAddUpAndStop) {
    set_config("NEXSTAR", "2");
    nexstar_axis_move(1, +1, 1);
    nexstar_axis_move(1, +1, 1); // north twice: twice the rate
    nexstar_axis_move(1, 2, 1);  // stop
    nexstar_axis_move(0, -1, 0); // east at the fastest rate
    for (int i = 0; i < 200 && rates.size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(rates.size(), 4u);
    const std::string expect[4] = {
        std::string("\x50\x03\x11\x06\x07\xd0\0\0", 8),  // +2000
        std::string("\x50\x03\x11\x06\x0f\xa0\0\0", 8),  // +4000
        std::string("\x50\x03\x11\x07\x00\x00\0\0", 8),  // stopped: direction byte 7
        std::string("\x50\x03\x10\x07\x3e\x80\0\0", 8),  // -16000 on the other axis
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rates[static_cast<size_t>(i)], expect[i]) << i;
    unsigned char big[8];
    build_nexstar_rate_command(big, 0, 100000);
    EXPECT_EQ(big[4], 0xFF);
    EXPECT_EQ(big[5], 0xFF);
}

TEST(DigitCoded, DigitsAreRecoded) {
    const double position[2] = {-12.5 * kPi / 180, -12.34 * kPi / 180 - 1e-9};
    const std::string coded = format_digit_coded_altaz(position);
    // 12, 3, "1250", 1, "-1234", 1 with the digits recoded.
    const std::string expect("\x0c\x03\x04\x05\x0b\x03\x01\x0a\x04\x05\x06\x07\x01", 13);
    EXPECT_EQ(coded, expect);
}

} // namespace
