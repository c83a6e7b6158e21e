// The modem time-service call against a modem and time service on a pseudo-terminal.
#include <gtest/gtest.h>

#include "telescope/tests/pty_mount.h"
#include "telescope/tests/scope_fixture.h"
#include "telescope/time_service.h"

namespace {

class TimeService : public ScopeTest {
  protected:
    // Answers a dial with CONNECT, then sends time lines each closed by an on-time mark.
    PtyMount modem{[](std::string& pending) {
        std::string out;
        const size_t end = pending.find('\r');
        if (pending.rfind("ATDT", 0) == 0 && end != std::string::npos) {
            pending.erase(0, end + 1);
            out = "\r\nCONNECT 1200\r\n";
            for (int i = 0; i < 31; ++i) out += "61041 26-01-01 12:00:0" + std::to_string(i % 10) + " 00 0 UTC(NIST) *\r\n";
        }
        return out;
    }};
    void SetUp() override {
        ScopeTest::SetUp();
        use_device(modem.path());
    }
};

TEST_F(TimeService, DialsLogsTheTimeAndHangsUp) {
    EXPECT_EQ(dial_time_service(1), -1); // no number set
    set_config("TIME_SERVICE_NUMBER", "1-303-494-4774;ATH0&W");
    EXPECT_EQ(dial_time_service(1), 0);
    std::string got;
    for (int i = 0; i < 200 && (got = modem.received()).find("ATH\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(got.rfind("ATDT1-303-494-4774\r", 0), 0u) << got; // the rest is not a command
    EXPECT_NE(got.find("UTC(NIST) *"), std::string::npos);     // echoed after the first mark
    EXPECT_NE(got.find("~~+++~~ATH\n"), std::string::npos);
    const std::string log = read_file("scope.log");
    EXPECT_NE(log.find("Got acknowledgment"), std::string::npos);
    EXPECT_NE(log.find("61041 26-01-01 12:00:05 00 0 UTC(NIST) *"), std::string::npos);
}

} // namespace
