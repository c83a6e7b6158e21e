// A catalogue download through the real menu lands on the chart: File > Download for this
// field > CMC14 stars (or USNO-A2.0 stars from the ESO archive) starts the downloader against
// a local stand-in for the service, whose tab-separated answer holds two stars placed on the
// chart; once the downloader's notice has come, both are drawn where they stand, without a
// restart.
#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/tests/dialog_driver.h"
#include "drive/chart_api.h"

extern char** environ;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The downloader tests' stand-in server over a fixture folder of this test's own.
struct StandInServer {
    pid_t pid = -1;
    int port = 0;
    StandInServer(const std::filesystem::path& fixtures, const std::filesystem::path& log) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string script = std::string(PORLA_SOURCE_DIR) + "/fetchsky/tests/fixtures/test_server.py";
        std::string folder = fixtures.string(), log_text = log.string();
        char* argv[] = {const_cast<char*>("python3"), script.data(), folder.data(), log_text.data(), nullptr};
        if (posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        FILE* from = ::fdopen(out[0], "r");
        if (from && std::fscanf(from, "%d", &port) != 1) port = 0;
        if (from) std::fclose(from);
    }
    ~StandInServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

class DownloadDrawingTest : public ChartWindowTest {
  protected:
    QAction* menu_item(int command) {
        std::function<QAction*(QMenu*)> walk = [&](QMenu* menu) -> QAction* {
            for (QAction* a : menu->actions()) {
                if (a->menu()) {
                    if (QAction* found = walk(a->menu())) return found;
                } else if (a->data().toInt() == command) {
                    return a;
                }
            }
            return nullptr;
        };
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu())
                if (QAction* found = walk(top->menu())) return found;
        return nullptr;
    }
    QImage fresh_chart() {
        view->drawn_once = 0;
        view->DispatchCommand(2999);
        EXPECT_TRUE(wait_until([&] { return view->drawn_once != 0; }));
        return view->window_image().copy();
    }
    // Starts the download of menu item `command` and waits until the downloader's notice
    // has redrawn the chart with `extract` listed among the user catalogues.
    void download_and_wait(int command, const char* menu_text, const char* extract) {
        QAction* item = menu_item(command);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text().remove('&').toStdString(), menu_text);
        view->drawn_once = 0;
        item->trigger();
        ASSERT_TRUE(wait_until(
            [&] {
                std::ifstream list(folder / "tdf_list.dat");
                std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
                return view->drawn_once != 0 && text.find(extract) != std::string::npos;
            },
            60000));
    }
    std::string requests() {
        std::ifstream in(folder / "requests.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A star changed the few pixels about each place, and nothing changed where none stands.
    void expect_stars_at(const QImage& before, const QImage& after, const QPoint* places, int n) {
        const int w = before.width(), h = before.height();
        for (int i = 0; i < n; ++i) {
            const QPoint& p = places[i];
            int changed = 0;
            for (int y = p.y() - 2; y <= p.y() + 2; ++y)
                for (int x = p.x() - 2; x <= p.x() + 2; ++x)
                    changed += after.pixel(x, y) != before.pixel(x, y);
            EXPECT_GE(changed, 5) << "no star at " << p.x() << "," << p.y();
        }
        int elsewhere = 0;
        for (int y = h / 2 - 2; y <= h / 2 + 2; ++y)
            for (int x = w / 2 + 200 - 2; x <= w / 2 + 200 + 2; ++x)
                elsewhere += after.pixel(x, y) != before.pixel(x, y);
        EXPECT_EQ(elsewhere, 0);
    }
    // The true right ascension and the declination, degrees, at a window pixel.
    void sky_at(double x, double y, double& ra, double& dec) {
        const double pixel[2] = {x, y};
        double sky[2] = {0, 0};
        api_screen_to_sky(0, sky, pixel);
        ra = std::fmod(-sky[0] * 180 / kPi + 720, 360);
        dec = sky[1] * 180 / kPi;
    }
};

} // namespace

TEST_F(DownloadDrawingTest, TheCmc14DownloadIsDrawnWhereItsStarsStand) {
    const double centre[2] = {-12.5 * kPi / 180, -0.25 * kPi / 180};
    api_set_centre(0, centre, 1);
    api_set_zoom_level(0, 8, 0);
    const QImage before = fresh_chart();
    const int w = before.width(), h = before.height();
    // Two stars at chosen window pixels, in the layout the downloader's request asks for.
    const QPoint places[2] = {QPoint(w / 2 + 120, h / 2 - 70), QPoint(w / 2 - 150, h / 2 + 90)};
    std::string table = "#\n#Table\tI_304_out:\n_RAJ2000\t_DEJ2000\tCMC14\tRAJ2000\tr'mag\n"
                        "deg\tdeg\t\tdeg\tmag\n------\t------\t----\t------\t-----\n";
    for (int i = 0; i < 2; ++i) {
        double ra = 0, dec = 0;
        sky_at(places[i].x(), places[i].y(), ra, dec);
        char row[160];
        std::snprintf(row, sizeof row, "%.7f\t%+.7f\tSTAR%d\t%.5f\t%.3f\n", ra, dec, i, ra, 3.0 + i);
        table += row;
    }
    const auto fixtures = folder / "vizier";
    std::filesystem::create_directories(fixtures);
    std::ofstream(fixtures / "vizier_cmc14.tsv", std::ios::binary) << table;
    StandInServer server(fixtures, folder / "requests.log");
    ASSERT_GT(server.port, 0);
    std::ofstream(folder / "porla.dat", std::ios::app) << "\nVIZIER_HOST=127.0.0.1:" << server.port << "\n";

    ASSERT_NO_FATAL_FAILURE(download_and_wait(2791, "CMC14 stars...", "cmc14.txt"));
    const std::string request = requests();
    EXPECT_NE(request.find("GET /viz-bin/asu-tsv?"), std::string::npos) << request;
    EXPECT_NE(request.find("-source=I/304/out&-out.all=1&-out.add=_RAJ,_DEJ"), std::string::npos) << request;

    const QImage after = fresh_chart();
    save_png(view, "cmc14_download.png");
    expect_stars_at(before, after, places, 2);
}

// The ESO archive's USNO-A2.0 answer, a tab-separated table with sexagesimal positions,
// lands on the chart the same way.
TEST_F(DownloadDrawingTest, TheEsoUsnoA2DownloadIsDrawnWhereItsStarsStand) {
    const double centre[2] = {-187.5 * kPi / 180, 12.4 * kPi / 180};
    api_set_centre(0, centre, 1);
    api_set_zoom_level(0, 8, 0);
    const QImage before = fresh_chart();
    const int w = before.width(), h = before.height();
    const QPoint places[2] = {QPoint(w / 2 - 110, h / 2 + 60), QPoint(w / 2 + 140, h / 2 - 80)};
    std::string table = "QueryResult\n\n# stars placed on the chart\nequinox: J2000\n\n"
                        "Id\tra\tdec\tr_mag\tb_mag\tgsc\td'\tpa\n"
                        "--\t--\t---\t-----\t-----\t---\t--\t--\n";
    for (int i = 0; i < 2; ++i) {
        double ra = 0, dec = 0;
        sky_at(places[i].x(), places[i].y(), ra, dec);
        // hh:mm:ss.sss and -dd:mm:ss.ss, as the archive writes them.
        const long ms = std::lround(ra / 15 * 3600000), cs = std::lround(std::fabs(dec) * 360000);
        char row[160];
        std::snprintf(row, sizeof row, "0975-0000%04d\t%02ld:%02ld:%02ld.%03ld\t%c%02ld:%02ld:%02ld.%02ld\t%.1f\t%.1f\t-\t%.2f\t%d\n",
                      17 + i, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, dec < 0 ? '-' : '+',
                      cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100, 3.0 + i, 4.0 + i, 1.5 + i, 90 * i);
        table += row;
    }
    const auto fixtures = folder / "eso";
    std::filesystem::create_directories(fixtures);
    std::ofstream(fixtures / "eso_usnoa.txt", std::ios::binary) << table;
    StandInServer server(fixtures, folder / "requests.log");
    ASSERT_GT(server.port, 0);
    std::ofstream(folder / "porla.dat", std::ios::app) << "\nESO_HOST=http://127.0.0.1:" << server.port << "\n";

    ASSERT_NO_FATAL_FAILURE(download_and_wait(2411, "USNO-A2.0 stars from the ESO archive...", "eso_a2.dat"));
    const std::string request = requests();
    EXPECT_NE(request.find("GET /skycat/servers/usnoa_res?catalogue=usnoa&epoch=2000.0&chart=0&ra=12+30+00"),
              std::string::npos)
        << request;

    const QImage after = fresh_chart();
    save_png(view, "eso_usnoa_download.png");
    expect_stars_at(before, after, places, 2);
}
