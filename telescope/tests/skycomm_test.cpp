// The SkyComm controller against a simulator: the position read, the "L99" target with its
// slew or sync, the bus grant of a shared controller, and the user-object upload.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "telescope/scope_location.h"
#include "telescope/skycomm_link.h"
#include "telescope/tests/pty_mount.h"
#include "telescope/tests/scope_fixture.h"
#include "ephemkit/constants.h"

namespace {

// Plays the controller on a pseudo-terminal and checks the bytes and error boxes that position
// reads, slews, syncs and uploads produce. The simulator answers a target line with target_ack, a
// lone carriage return with position and a 'Q' with grant; other bytes are recorded without a
// reply. Tests change those three members to provoke failures and read the recorded traffic
// through seen(), which shares a mutex with the simulator.
class SkyComm : public ScopeTest {
  protected:
    std::mutex lock;
    std::string position = " 05.500 -05.250"; // the reply to a carriage return
    char grant = 'A', target_ack = 'A';
    std::vector<std::string> lines; // target lines and the bytes after them
    // Declared after the members its callback uses, so they are built before it and outlive it.
    PtyMount controller{[this](std::string& pending) {
        std::lock_guard<std::mutex> hold(lock);
        std::string out;
        while (!pending.empty()) {
            const char c = pending[0];
            if (c == 'L') {
                const size_t end = pending.find('\r');
                // An unfinished target line stays in pending until its carriage return arrives;
                // taken byte by byte, that return would be mistaken for a position request.
                if (end == std::string::npos) break;
                lines.push_back(pending.substr(0, end + 1));
                pending.erase(0, end + 1);
                out += target_ack;
            } else if (c == '\r') {
                out += position;
                pending.erase(0, 1);
            } else if (c == 'Q') {
                // A grant of 0 sends nothing, which is how a test brings about the timeout.
                if (grant) out += grant;
                pending.erase(0, 1);
            } else {
                lines.push_back(std::string(1, c));
                pending.erase(0, 1);
            }
        }
        return out;
    }};
    void SetUp() override {
        ScopeTest::SetUp();
        use_device(controller.path());
    }
    // The bytes after a target line draw no reply, so the call under test can return before they
    // are recorded. This waits about a second at most and then returns what there is, so callers
    // check the size before indexing.
    std::vector<std::string> seen(size_t at_least) {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (lines.size() >= at_least) return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }
};

TEST_F(SkyComm, ReadsTheFifteenByteReply) {
    double p[2];
    ASSERT_EQ(get_scope_loc(1, 1, p), 0);
    EXPECT_NEAR(p[0], -5.5 * kPi / 12, 1e-12);
    EXPECT_NEAR(p[1], -5.25 * kDegToRad, 1e-12);
    position = " 05.500 -05.25"; // 14 bytes
    boxes.clear();
    EXPECT_EQ(get_scope_loc(1, 1, p), 562);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error reading port 1!\n14 characters read:\n 05.500 -05.25");
    // The right length, 15 bytes, but with control bytes inside. The explicit length keeps the
    // zero byte, and the split literal stops \x01 from swallowing the digits after it.
    position = std::string(" 05.500 \0\x01" "05.25", 15);
    boxes.clear();
    EXPECT_EQ(get_scope_loc(1, 1, p), 562);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("<0><1>05.25"), std::string::npos);
}

TEST_F(SkyComm, SlewAndSyncSendTheTargetLine) {
    // The tiny offset makes the declination print as -05.250 whether the decimals are cut or
    // rounded.
    const double target[2] = {-5.5 * kPi / 12, -5.25 * kDegToRad - 1e-9};
    ASSERT_EQ(slew_scope_loc(1, kSkyCommSlew, target), 0);
    auto l = seen(3);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "L99 05.500 -05.250\r");
    EXPECT_EQ(l[1] + l[2], "qG");
    ASSERT_EQ(slew_scope_loc(1, kSkyCommSync, target), 0);
    l = seen(6);
    ASSERT_GE(l.size(), 6u);
    // Recording goes on from the slew's three entries, so l[3] is the second target line and the
    // sync's own bytes follow it.
    EXPECT_EQ(l[4] + l[5], "Nq");
    EXPECT_EQ(skycomm_target_line(100, 23.5, 89.0), "L100 23.500 +89.000\r");
}

TEST_F(SkyComm, RefusalsEndTheOperationAsFailures) {
    const double target[2] = {-1.0, 0.1};
    target_ack = 'N';
    boxes.clear();
    EXPECT_EQ(slew_scope_loc(1, kSkyCommSlew, target), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Reply on setting slew coords: 78 ('N')");
    // A shared controller that does not grant the bus: reads and slews fail alike.
    set_config("SKY_TRACKER", "1");
    target_ack = 'A';
    grant = 'B';
    boxes.clear();
    double p[2];
    EXPECT_EQ(get_scope_loc(1, 1, p), 562);
    EXPECT_EQ(slew_scope_loc(1, kSkyCommSlew, target), -1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Reply for bus grant: 66 ('B')");
    grant = 0;
    boxes.clear();
    EXPECT_EQ(get_scope_loc(1, 1, p), 562);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Timed out on bus grant");
}

TEST_F(SkyComm, UploadsUserObjectsPastNinetyNine) {
    // Columns 35 and 50 (from 1) hold the right ascension and the declination.
    std::string list = "101\n";
    for (int i = 0; i < 101; ++i)
        list += std::string(34, ' ') + "05 30 00" + std::string(6, ' ') + "-10 15 00\n";
    write_file("objects.txt", list);
    set_config("SC_TEST", "1");
    FILE* f = std::fopen((folder / "objects.txt").c_str(), "rb");
    ASSERT_EQ(upload_skycomm_objects(1, f), 1041);
    const std::string sent = read_file("sc_test");
    // Numbering starts at 0, so the 101st object is L100, the first with three digits.
    EXPECT_NE(sent.find("L00 05.5"), std::string::npos);
    EXPECT_NE(sent.find("L100 05.5"), std::string::npos); // its blanks filled as the others'
    EXPECT_EQ(sent.find("L100  "), std::string::npos);
    EXPECT_NE(sent.find(" -10.2"), std::string::npos);
    write_file("empty.txt", "0\n");
    EXPECT_EQ(upload_skycomm_objects(1, std::fopen((folder / "empty.txt").c_str(), "rb")), 63);
}

} // namespace
