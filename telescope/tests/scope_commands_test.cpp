// Raw commands, the numbered command list and the status reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui.h"
#include "telescope/scope_commands.h"
#include "telescope/tests/pty_mount.h"
#include "telescope/tests/scope_fixture.h"
#include "engine/chart/param_numbers.h"

namespace {

class ScopeCommands : public ScopeTest {
  protected:
    // Answers every command that ends in '#' with "<command>ok#", but for the focuser's
    // (":F...#"), which a mount carries out without a word; binary bytes are kept.
    PtyMount line{[](std::string& pending) {
        std::string out;
        for (size_t at; (at = pending.find('#')) != std::string::npos;) {
            if (pending.rfind(":F", 0) != 0) out += pending.substr(0, at) + "ok#";
            pending.erase(0, at + 1);
        }
        return out;
    }};
    void SetUp() override {
        ScopeTest::SetUp();
        use_device(line.path());
    }
    // What the mount received, once it holds at_least bytes (at most 20 s).
    std::string received(size_t at_least) {
        for (int i = 0; i < 4000 && line.received().size() < at_least; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return line.received();
    }
};

TEST_F(ScopeCommands, SendsTextOrBinaryAndCollectsTheReply) {
    char reply[kScopeReplySize];
    EXPECT_EQ(send_scope_command(chart, ":GVP#", reply, -1), 0);
    EXPECT_STREQ(reply, ":GVPok#");
    // The reply is cut at the caller's capacity, NUL-terminated.
    char small[5];
    EXPECT_EQ(send_scope_command(chart, ":LONGER#", small, -1, sizeof small), 0);
    EXPECT_STREQ(small, ":LON");
    line.clear_received();
    // Eight binary bytes with NUL, XON and XOFF go out as they are, in raw mode.
    const char binary[8] = {'\x50', 0, '\x11', '\x13', '\r', '\n', 0x7f, '\xff'};
    EXPECT_EQ(send_scope_command(chart, binary, nullptr, 8), 0);
    EXPECT_EQ(received(8), std::string(binary, 8));
    // A text command stops at its first NUL.
    line.clear_received();
    EXPECT_EQ(send_scope_command(chart, "AB\0CD", nullptr, -1), 0);
    EXPECT_EQ(received(2), "AB");
}

TEST_F(ScopeCommands, NoHashBeforeTheDeadlineAndNoPort) {
    char reply[kScopeReplySize];
    // No '#' in the command, so the mount's reply never comes: -1 with nothing collected.
    EXPECT_EQ(send_scope_command(chart, ":GVP", reply, -1), -1);
    EXPECT_STREQ(reply, "");
    set_param_int(chart, kParamComPort, 0);
    EXPECT_EQ(send_scope_command(chart, ":GVP#", reply, -1), -2);
    set_param_int(chart, kParamComPort, 1);
    use_device((folder / "missing").string());
    EXPECT_EQ(send_scope_command(chart, ":GVP#", reply, -1), -2);
}

TEST_F(ScopeCommands, TheWaitCursorCoversTheWholeExchange) {
    std::string shown; // '+' the wait cursor shown, '-' the arrow back; 'r' what the mount had
    set_busy_cursor_handler([&](bool busy) {
        if (!busy) shown += line.received().empty() ? "" : "r";
        shown += busy ? '+' : '-';
    });
    char reply[kScopeReplySize];
    EXPECT_EQ(send_scope_command(chart, ":GVP#", reply, -1), 0);
    EXPECT_EQ(shown, "+r-");
    // A port that cannot be opened ends before the wait begins.
    shown.clear();
    set_param_int(chart, kParamComPort, 0);
    EXPECT_EQ(send_scope_command(chart, ":GVP#", reply, -1), -2);
    EXPECT_EQ(shown, "");
    set_busy_cursor_handler({});
}

TEST_F(ScopeCommands, CommandListSendsEveryLineOfTheNumberInFileOrder) {
    write_texts({{557, "no port"}, {562, "no reply"}});
    char out[256];
    EXPECT_EQ(send_command_from_list(3, out), -1);
    EXPECT_STREQ(out, "INTERNAL ERROR");
    write_file("meadecom.txt",
               "1    :Q#\r\n"
               "3    :FQ#      \r\n"
               "3    :GVP#      s\r\n"
               "30   :CM#\r\n"
               "3    :F+\r\n"
               "4\r\n");
    EXPECT_EQ(send_command_from_list(3, out), 0);
    EXPECT_EQ(received(12), ":FQ#:GVP#:F+");
    EXPECT_STREQ(out, ":GVPok#");
    // A line as short as its number sends nothing but the (empty) command.
    EXPECT_EQ(send_command_from_list(4, out), 0);
    EXPECT_STREQ(out, "");
    write_file("meadecom.txt", "7    :GVP       s\r\n");
    EXPECT_EQ(send_command_from_list(7, out), 0);
    EXPECT_STREQ(out, "no reply");
    set_param_int(chart, kParamComPort, 0);
    EXPECT_EQ(send_command_from_list(7, out), 0);
    EXPECT_STREQ(out, "no port");
}

TEST_F(ScopeCommands, StatusReports) {
    write_texts({{557, "Port %s cannot be opened"}, {799, "Refused with '%c' (%d%%)"}});
    struct Case {
        int status;
        const char* text;
    } cases[] = {
        {557, "Port %s cannot be opened"},       // a text is never a format
        {('1' << 12) + 799, "Refused with '1' (%d%%)"}, // only %c is filled
        {('Z' << 12) + 799, "Refused with 'Z' (%d%%)"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_STREQ(report_scope_error(c.status), c.text);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, "PORLA");
    }
    set_config("NUISANCE_SCOPE", "1");
    boxes.clear();
    report_scope_error(557);
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(read_file("scope.log").find("Err Port %s cannot be opened"), std::string::npos);
}

} // namespace

// The installed command list: the LX200 commands of the published protocol, each with the
// reply shown where the mount answers with a text ended by '#'.
TEST_F(ScopeCommands, TheInstalledListSendsTheLx200Commands) {
    const std::filesystem::path installed = std::filesystem::path(PORLA_DATA_DIR) / "text" / "meadecom.txt";
    if (!std::filesystem::exists(installed)) GTEST_SKIP() << "the data tree is not staged";
    std::filesystem::copy_file(installed, folder / "meadecom.txt");
    struct Case {
        int line;
        const char* sent;
        const char* shown;
    } cases[] = {
        {0, ":GR#", ":GRok#"},   // the telescope's right ascension
        {14, ":GVP#", ":GVPok#"}, // the product name
        {22, ":Q#", ""},          // stop every slew: no reply
        {35, ":TQ#", ""},         // sidereal tracking
    };
    for (const Case& c : cases) {
        line.clear_received();
        char out[256];
        EXPECT_EQ(send_command_from_list(c.line, out), 0);
        EXPECT_EQ(received(std::strlen(c.sent)), c.sent) << c.line;
        EXPECT_STREQ(out, c.shown) << c.line;
    }
    // Every numbered line holds one command of ':' ... '#' within columns 6 to 15, numbered
    // from 0 without a gap, so that menu command 2710 + n reaches line n.
    std::ifstream in(installed);
    std::string text;
    int expected = 0;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == ';') continue;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        EXPECT_EQ(std::atoi(text.c_str()), expected) << text;
        ++expected;
        const std::string command = text.substr(5, 10);
        EXPECT_EQ(command[0], ':') << text;
        EXPECT_NE(command.find('#'), std::string::npos) << text;
        EXPECT_TRUE(text.size() <= 16 || text[16] == 's' || text[16] == ' ') << text;
    }
    EXPECT_GT(expected, 40);
    EXPECT_LE(expected, 76);
}
