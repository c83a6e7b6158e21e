// Help links: every command letter of a link target, the separators, the errors that stop a
// command string, the position reader with proper motion, the sorting of a help table, the
// commands a loaded settings file may not run, and the programs the 'r', 'd' and 'x'
// commands start (argv items, no shell).
#include "commands/help_links.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/chart/chart_state.h"
#include "commands/outside_programs.h"
#include "engine/testing/recording_program.h"
#include "engine/testing/work_folder_fixture.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

class HelpLinksTest : public WorkFolderTest {
  protected:
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    std::string saved_path;

    void SetUp() override {
        WorkFolderTest::SetUp();
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        chart->chart_jd = 2451545.0;
        chart->projection.centre_ra = 1.0;
        chart->projection.centre_dec = 0.5;
        help_link_line = 0;
        last_sorted_column = -999;
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        set_companion_folder("");
        WorkFolderTest::TearDown();
    }
    int run(const std::string& commands) { return run_help_link(chart.get(), commands.c_str()); }
};

TEST_F(HelpLinksTest, CommandsRunInOrderAndTheFirstFailureStopsTheRest) {
    struct Case {
        const char* commands;
        int result;
        double jd; // chart_jd afterwards
    } cases[] = {
        {"j2451600.25", 0, 2451600.25},
        {"j2451600.25;;;j2451700", 0, 2451700}, // runs of ';' are one separator
        {";j2451600;", 0, 2451600},
        {"ccolour;j2451600", 0, 2451600}, // 'c' does nothing
        {"gx;j2451600", -2, 2451545},     // unknown letter after 'g'
        {"g;j2451600", -2, 2451545},
        {"q;j2451600", -1, 2451545}, // unknown command letter
        {"j2451600;?", -1, 2451600}, // earlier commands keep their effect
        {"t2001-03-21 12:00", 0, 2451990.0},
        {"tnot a date;j2451600", -3, 2451545},
        {"", 0, 2451545},
    };
    for (const Case& c : cases) {
        chart->chart_jd = 2451545.0;
        EXPECT_EQ(run(c.commands), c.result) << c.commands;
        EXPECT_NEAR(chart->chart_jd, c.jd, 1e-9) << c.commands;
    }
}

TEST_F(HelpLinksTest, DynamicalTimeIsTurnedIntoUniversalTime) {
    ASSERT_EQ(run("td2000-01-01 12:00"), 0);
    EXPECT_NEAR(chart->chart_jd, 2451545.0 - delta_t(2451545.0) / 86400.0, 1e-7);
    EXPECT_LT(chart->chart_jd, 2451545.0);
}

TEST_F(HelpLinksTest, ActionCommandsReachTheDispatcher) {
    // 'a': the action number from the second character, its text from the seventh.
    ASSERT_EQ(run("a2038 45"), 0);
    EXPECT_NEAR(chart->user_rotation, 45 * kDegToRad, 1e-12);
    // 2006 sets the time to the clock; the object search after it runs as well.
    ASSERT_EQ(run("j2400000;a2006 ;;gg M 31;ga Ceres;gp 5;gs ISS"), 0);
    EXPECT_GT(chart->chart_jd, 2460000.0);
}

TEST(HelpLinkGoto, EachLetterRunsItsOwnAction) {
    // The object-centring commands: 'ga' asteroid or comet, 'gg' object by name, 'gp' body
    // by number, 'gs' artificial satellite by name.
    const struct {
        char letter;
        int action;
    } cases[] = {{'a', 2048}, {'g', 2019}, {'p', 2788}, {'s', 2792}, {'r', 0}, {'x', 0}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(help_link_goto_action(c.letter), c.action) << c.letter;
}

TEST_F(HelpLinksTest, PositionCommandCentresTheChart) {
    // Degrees with proper motion, one Julian century after J2000.
    chart->chart_jd = 2451545.0 + 36525.0;
    ASSERT_EQ(run("gr10.5,20,100,-50"), 0);
    const double dec = 20 - 50.0 / 36000;
    EXPECT_NEAR(chart->projection.centre_dec / kDegToRad, dec, 1e-10);
    EXPECT_NEAR(dec, 19.9986111, 1e-7);
    EXPECT_NEAR(-chart->projection.centre_ra / kDegToRad, 10.5 + 100 / (36000 * std::cos(dec * kDegToRad)),
                1e-10);

    // Hours and a signed declination in the sexagesimal forms.
    double ra = 0, dec2 = 0;
    ASSERT_EQ(goto_position_text("gr12h30m,-45 30", &ra, &dec2, 2451545.0), 0);
    EXPECT_NEAR(-ra / kDegToRad, 187.5, 1e-9);
    EXPECT_NEAR(dec2 / kDegToRad, -45.5, 1e-9);
    ASSERT_EQ(goto_position_text("gr6 0 0,+10", &ra, &dec2, 2451545.0), 0);
    EXPECT_NEAR(-ra / kDegToRad, 90, 1e-9);

    // No comma: -9999, and the chart stays where it was.
    EXPECT_EQ(goto_position_text("gr12h30m", &ra, &dec2, 2451545.0), -9999);
    EXPECT_EQ(goto_position_text("g", &ra, &dec2, 2451545.0), -9999);
    EXPECT_NE(goto_position_text("grxyz,abc", &ra, &dec2, 2451545.0), 0);
    chart->projection.centre_ra = 1.0;
    EXPECT_EQ(run("gr12h30m;j2451600"), 0);
    EXPECT_EQ(chart->projection.centre_ra, 1.0);
    EXPECT_EQ(chart->chart_jd, 2451600);
}

TEST_F(HelpLinksTest, SortLinksAlternateTheOrderOfAColumn) {
    const std::string header = "Name  Mag\n";
    write_file("temphelp.txt", header + "b     10\n" + "c     9\n" + "a     2\n");
    run("s1");
    EXPECT_EQ(read_file("temphelp.txt"), header + "a     2\n" + "b     10\n" + "c     9\n");
    EXPECT_EQ(last_sorted_column, 1);
    run("s1"); // the same column again: backwards
    EXPECT_EQ(read_file("temphelp.txt"), header + "c     9\n" + "b     10\n" + "a     2\n");
    EXPECT_EQ(last_sorted_column, -999);
    run("s1"); // and forward again
    EXPECT_EQ(read_file("temphelp.txt"), header + "a     2\n" + "b     10\n" + "c     9\n");
    // 'S' compares numbers: 2 < 9 < 10.
    run("S7");
    EXPECT_EQ(read_file("temphelp.txt"), header + "a     2\n" + "c     9\n" + "b     10\n");
    // Header lines count from the line of the link that was hit; a count limits the lines.
    write_file("temphelp.txt", "intro\n" + header + "z 1\ny 2\nx 3\n");
    help_link_line = 1;
    last_sorted_column = -999;
    run("s1,2,1");
    EXPECT_EQ(read_file("temphelp.txt"), "intro\n" + header + "y 2\nz 1\nx 3\n");
    // No page: nothing happens.
    std::filesystem::remove(folder / "temphelp.txt");
    EXPECT_EQ(run("s1"), 0);
    EXPECT_FALSE(exists("temphelp.txt"));
}

TEST_F(HelpLinksTest, ProgramCommandsStartArgvItemsWithoutAShell) {
    // 'r' with flag 4 waits; the quoted name is one item and ';' ends the command.
    const std::string target = (folder / "a b$(id)").string();
    ASSERT_EQ(run("r4touch \"" + target + "\";j2451600"), 0);
    EXPECT_TRUE(exists("a b$(id)"));
    EXPECT_EQ(chart->chart_jd, 2451600);

    // 'u' deletes the file named by the rest.
    write_file("old.txt", "x");
    ASSERT_EQ(run("uold.txt"), 0);
    EXPECT_FALSE(exists("old.txt"));

    // 'd' runs the downloader with the rest as its arguments and waits for it.
    write_file("porla.dat", "DEBUG_FILENAME=debug.log\n");
    release_config_store();
    const auto record = folder / "record.bin";
    set_companion_folder((folder / "beside").string());
    install_recording_program(folder / "beside", "fetchsky2", record);
    ASSERT_EQ(run("d12.5 -0.25 10.000 \"-cI/304/out&-out.all=1\" cmc14.txt"), 0);
    auto runs = recorded_runs(record, 1, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"12.5", "-0.25", "10.000",
                                                      "-cI/304/out&-out.all=1", "cmc14.txt"}));
    EXPECT_NE(read_file("debug.log")
                  .find("'fetchsky2 12.5 -0.25 10.000 -cI/304/out&-out.all=1 cmc14.txt'\n"),
              std::string::npos);

    // 'x' hands the document to the desktop's opener, as one item.
    const auto bin = folder / "bin";
    install_recording_program(bin, "xdg-open", folder / "open.bin");
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    write_file("docs/read me.txt", "x");
    ASSERT_EQ(run("xdocs\\read me.txt"), 0);
    // The opener is not waited for: let the first one finish before the second starts, so
    // that the two never write the record at once.
    ASSERT_EQ(recorded_runs(folder / "open.bin", 1).size(), 1u);
    ASSERT_EQ(run("xhttps://example.org/a;ccolour"), 0); // ';' ends the command
    runs = recorded_runs(folder / "open.bin", 2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].argv, (std::vector<std::string>{(folder / "docs" / "read me.txt").string()}));
    EXPECT_EQ(runs[1].argv, (std::vector<std::string>{"https://example.org/a"}));
}

TEST_F(HelpLinksTest, LoadedSettingsFilesRunOnlyCommandsThatChangeTheChart) {
    write_file("old.txt", "x");
    write_file("porla.dat", "DEBUG_FILENAME=debug.log\n");
    release_config_store();
    for (HelpLinkSource source : {LINK_FROM_SETTINGS_FILE, LINK_FROM_DATA})
        for (const char* refused : {"uold.txt", "r4touch made", "xold.txt", "d1 2 3"}) {
            chart->chart_jd = 2451545;
            EXPECT_EQ(run_help_link_from(chart.get(),
                                         (std::string("j2451600;") + refused + ";j2451700").c_str(),
                                         source),
                      -1)
                << refused;
            EXPECT_EQ(chart->chart_jd, 2451600) << refused;
        }
    EXPECT_TRUE(exists("old.txt"));
    EXPECT_FALSE(exists("made"));
    EXPECT_NE(read_file("debug.log").find("'uold.txt'"), std::string::npos);
    EXPECT_EQ(run_help_link_from(chart.get(), "a2038 30;gr10,20;j2451800", LINK_FROM_SETTINGS_FILE),
              0);
    EXPECT_NEAR(chart->user_rotation, 30 * kDegToRad, 1e-12);
    EXPECT_NEAR(chart->projection.centre_dec, 20 * kDegToRad, 1e-12);
    EXPECT_EQ(chart->chart_jd, 2451800);
}

} // namespace
