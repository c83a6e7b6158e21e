// porla8 started where no display can be opened: one line that says so, exit status 1 (Qt's
// own abort would give 134 and a page of messages).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

TEST(NoDisplay, Porla8SaysInOneLineThatADisplayIsNeeded) {
    const std::string err = std::string(PORLA_BINARY_DIR) + "/porla8_no_display.txt";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "
                                "PORLA8_HOME=" PORLA_BINARY_DIR "/porla8_no_display_home '" PORLA_BINARY_DIR
                                "/bin/porla8' >/dev/null 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1) << s;
    EXPECT_NE(s.find("porla8: a display is needed"), std::string::npos) << s;
    std::remove(err.c_str());
}
