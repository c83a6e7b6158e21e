// porla8 on a real X server: the program is started under Xvfb, a screenshot of the screen is
// taken by this test program (in a child of its own, on the same display), and the chart is
// found in it: a window whose pixels are not all of one colour. Skipped without Xvfb.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <cstdlib>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/tests/dialog_driver.h"
#include "app/tests/shell_fixture.h"
#include "platform/testing/oracle.h"

extern char** environ;

namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const auto& e : extra_env) {
        const std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& x) { return x.rfind(key, 0) == 0; });
        env.push_back(e);
    }
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
    return pid;
}

int wait_exit(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -2;
}

// An X server of the test's own: its process and the display it took ("" when it did not start).
struct XServer {
    pid_t pid = -1;
    std::string display;
};

// Starts Xvfb with a screen of `size` and waits until it takes connections: Xvfb writes its
// display number into the pipe named by -displayfd only then (a socket file can be there
// before that, or be another server's). The number is drawn at random from a wide range and
// another is tried when it is taken: a server still shutting down on a number removes the
// socket of a new one there, and the lowest free number (which -displayfd alone would take)
// is the one most likely just given up. -noreset: an X server resets when its last client
// leaves, and refuses the connections that come meanwhile, so that xdotool asking for the
// window before porla8 has connected would shut porla8 out. At most 60 s for each start.
XServer start_x_server(const std::string& size = "1024x768x24") {
    XServer server;
    std::mt19937 pick(std::random_device{}());
    for (int attempt = 0; attempt < 10 && server.display.empty(); ++attempt) {
        const std::string display = ":" + std::to_string(2000 + pick() % 30000);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return server;
        fcntl(ends[1], F_SETFD, 0); // the write end goes to Xvfb
        server.pid = spawn({"/usr/bin/Xvfb", display, "-displayfd", std::to_string(ends[1]), "-screen",
                            "0", size, "-nolisten", "tcp", "-noreset"},
                           {});
        close(ends[1]);
        std::string number;
        for (char c = 0; server.pid > 0 && c != '\n';) {
            pollfd p{ends[0], POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0 || read(ends[0], &c, 1) != 1) break; // it ended
            if (std::isdigit(static_cast<unsigned char>(c))) number += c;
        }
        close(ends[0]);
        if (server.pid > 0 && !number.empty()) {
            server.display = ":" + number;
        } else if (server.pid > 0) {
            kill(server.pid, SIGTERM);
            wait_exit(server.pid, 10);
            server.pid = -1;
        }
    }
    return server;
}

void stop_x_server(const XServer& server) {
    kill(server.pid, SIGTERM);
    wait_exit(server.pid, 10);
}

// The number of colours of every other pixel of every other row of a screenshot (0 when it
// cannot be read).
size_t screen_colours(const std::string& file) {
    QImage screen(QString::fromStdString(file));
    std::map<QRgb, int> colours;
    for (int y = 0; y < screen.height(); y += 2)
        for (int x = 0; x < screen.width(); x += 2)
            ++colours[screen.pixel(x, y) & 0xFFFFFF];
    return colours.size();
}

// Run in the child: the whole screen into the PNG file named by PORLA_SCREENSHOT.
TEST(ScreenshotHelper, GrabTheScreen) {
    const char* out = std::getenv("PORLA_SCREENSHOT");
    if (!out) GTEST_SKIP() << "only run as the screenshot child";
    shell_test_application();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->grabWindow(0).toImage().save(out, "PNG"));
}

using ScreenTest = ShellFolderTest;

TEST_F(ScreenTest, Porla8ShowsTheChartUnderXvfb) {
    if (std::getenv("PORLA_SCREENSHOT")) GTEST_SKIP();
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no Xvfb";
    const XServer server = start_x_server();
    ASSERT_GT(server.pid, 0);
    const std::vector<std::string> env = {
        "DISPLAY=" + server.display, "QT_QPA_PLATFORM=xcb", "PORLA8_HOME=" + folder.string(),
        "PORLA8_DATA=" PORLA_DATA_DIR,
        "LSAN_OPTIONS=suppressions=" PORLA_FIXTURES "/lsan_x11.supp"};
    pid_t program = spawn({PORLA_BINARY_DIR "/bin/porla8"}, env);
    ASSERT_GT(program, 0);

    // Screenshots until the chart shows (the window is up and drawn), at most 30 s.
    const std::string shot = (folder / "screen.png").string();
    std::vector<std::string> child_env = env;
    child_env.push_back("PORLA_SCREENSHOT=" + shot);
    char self[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    wait_until(
        [&] {
            pid_t grabber = spawn({self, "--gtest_filter=ScreenshotHelper.GrabTheScreen"}, child_env);
            EXPECT_EQ(wait_exit(grabber, 30), 0);
            return screen_colours(shot) > 3;
        },
        30000);

    kill(program, SIGTERM); // closes the window the ordinary way
    EXPECT_EQ(wait_exit(program, 20), 0);
    stop_x_server(server);

    if (const char* keep = std::getenv("PORLA_KEEP_SCREENSHOT"))
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
    ASSERT_FALSE(QImage(QString::fromStdString(shot)).isNull());
    // The chart: many pixels that are neither the empty screen's black nor one flat colour.
    EXPECT_GT(screen_colours(shot), 3u);
    // The shutdown ran: the window state and the start-up settings are in the working folder.
    EXPECT_EQ(read_bytes(folder / "maximum.dat").size(), 179u);
    EXPECT_TRUE(std::filesystem::exists(folder / "startup.mar"));
}

// The height of the tallest window named "PORLA..." on the display, from xdotool; 0 when none.
int porla_window_height(const std::vector<std::string>& env) {
    const std::string out = "/tmp/porla_geometry_" + std::to_string(getpid());
    std::string command;
    for (const std::string& e : env)
        if (e.rfind("DISPLAY=", 0) == 0) command = e + " ";
    command += "xdotool search --name '^PORLA' getwindowgeometry %@ > " + out + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return 0;
    std::ifstream in(out);
    std::string word;
    int tallest = 0;
    while (in >> word)
        if (word == "Geometry:" && in >> word) {
            const size_t x = word.find('x');
            if (x != std::string::npos) tallest = std::max(tallest, std::atoi(word.c_str() + x + 1));
        }
    std::filesystem::remove(out);
    return tallest;
}

// On a screen of 700 rows the first window (1024 x 720) ran off the bottom and took the
// legend's last line with it; it is made to fit the screen instead.
TEST_F(ScreenTest, TheFirstWindowFitsAScreenSmallerThanIt) {
    if (std::getenv("PORLA_SCREENSHOT")) GTEST_SKIP();
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no Xvfb";
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no xdotool";
    const XServer server = start_x_server("1024x700x24");
    ASSERT_GT(server.pid, 0);
    const std::vector<std::string> env = {
        "DISPLAY=" + server.display, "QT_QPA_PLATFORM=xcb", "PORLA8_HOME=" + folder.string(),
        "PORLA8_DATA=" PORLA_DATA_DIR,
        "LSAN_OPTIONS=suppressions=" PORLA_FIXTURES "/lsan_x11.supp"};
    pid_t program = spawn({PORLA_BINARY_DIR "/bin/porla8"}, env);
    ASSERT_GT(program, 0);
    // The window is up once it has a height; it is given time to settle after that.
    wait_until([&] { return porla_window_height(env) > 100; }, 60000);
    wait_until([&] { return porla_window_height(env) <= 700; }, 5000);
    const int height = porla_window_height(env);
    kill(program, SIGTERM);
    EXPECT_EQ(wait_exit(program, 20), 0);
    stop_x_server(server);
    EXPECT_GT(height, 100);
    EXPECT_LE(height, 700);
}

// A render that cannot write into "cache" (a plain file here) says so in a message box; each
// box that closes makes X expose the window, which paints while the render is still running.
// The window must come through every box whole. Keys come from xdotool; skipped without it.
TEST_F(ScreenTest, MessageBoxesDuringARenderDoNotBreakTheWindow) {
    if (std::getenv("PORLA_SCREENSHOT")) GTEST_SKIP();
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no Xvfb";
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no xdotool";
    std::filesystem::remove_all(folder / "cache");
    write_bytes(folder / "cache", "not a folder");
    const XServer server = start_x_server();
    ASSERT_GT(server.pid, 0);
    const std::vector<std::string> env = {
        "DISPLAY=" + server.display, "QT_QPA_PLATFORM=xcb", "PORLA8_HOME=" + folder.string(),
        "PORLA8_DATA=" PORLA_DATA_DIR,
        "LSAN_OPTIONS=suppressions=" PORLA_FIXTURES "/lsan_x11.supp"};
    pid_t program = spawn({PORLA_BINARY_DIR "/bin/porla8"}, env);
    ASSERT_GT(program, 0);
    // Answer the boxes as they come, for a while after the first render has had time to start.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 40 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (i >= 6) {
            pid_t key = spawn({"/usr/bin/env", "xdotool", "key", "Return"}, env);
            if (key > 0) wait_exit(key, 10);
        }
        ended = waitpid(program, &status, WNOHANG) == program;
    }
    EXPECT_FALSE(ended) << "porla8 ended with status " << status;
    if (!ended) {
        kill(program, SIGTERM);
        EXPECT_EQ(wait_exit(program, 20), 0);
    }
    stop_x_server(server);
}

} // namespace
