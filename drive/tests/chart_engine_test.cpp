// Engine start-up, chart creation and freeing, the slot table, the entry points' failure
// values and the engine parameter table.
#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <utility>

#include "commands/action_numbers.h"
#include "commands/actions.h"
#include "drive/back_history.h"
#include "drive/chart_api.h"
#include "drive/chart_settings.h"
#include "drive/redraw.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "engine/core/engine_state.h"
#include "solar/almanac.h"
#include "solar/great_red_spot.h"
#include "engine/core/engine_tables.h"
#include "engine/draw/palette.h"
#include "engine/core/heap.h"
#include "engine/core/hotkeys.h"
#include "engine/chart/params.h"
#include "engine/testing/recording_dc.h"
#include "platform/gdi.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"

namespace {

// A working folder with "startup.mar" and a data root (root/) that holds the comet file.
class ChartEngineTest : public WorkFolderTest {
  protected:
    // Path of the data root without a closing separator. Tests that look at data_roots() compare
    // with this path plus a backslash, because a start adds one.
    std::string root;

    // The base fixture goes first, since the paths below are built on its folder. Clearing the
    // data roots makes the next start take them from "startup.mar" and the environment rather than
    // from whatever an earlier test in the same process left behind.
    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        root = (folder / "root").string();
        write_file("root/asteroid/cometg.dat", "0000 Comet\n");
        // An empty installed tree: no fresh-install copy unless a test asks for one.
        write_file("installed/readme", "");
        // The environment belongs to the whole process, so TearDown has to unset this again. The
        // last argument, 1, overwrites a value inherited from the shell, which keeps the tests
        // independent of an installation on the machine. Tests that want the build's real data
        // replace the value in their own body.
        setenv("PORLA8_DATA", (folder / "installed").c_str(), 1);
        set_language_letter('e');
        get_text_string(-1);
    }
    // Undoes SetUp and whatever the test left open, also when an assertion ended the test early.
    // The loop runs over the whole slot table, so it also frees slots that are empty or were freed
    // by the test; a test may therefore stop anywhere without a clean-up of its own.
    void TearDown() override {
        for (int slot = 0; slot < kChartSlotCount; ++slot)
            api_free_chart(slot);
        // Shutdown comes after the charts are freed, the same order the tests use themselves when
        // they restart the engine. It drops what the run read, so the next test starts from its
        // own files.
        api_shutdown();
        set_drawing_palette(nullptr, 0); // other suites expect the built-in one
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
    void write_startup(const std::string& extra_lines, bool with_root = true) {
        std::string text = "998 created 2461000.5 702 [test]\n";
        if (with_root) text += "18 drive    " + root + "\n";
        write_file("startup.mar", text + extra_lines);
    }
};

// Walks through the results of a start: -1 when there is no settings file, 0 on success, -2 when
// the settings are there but no data is found. Creating a chart needs a started engine, and it
// gives -1 for both kinds of failed start, so the caller has to ask engine_startup() itself to
// tell them apart.
TEST_F(ChartEngineTest, StartupResultsFollowTheFilesFound) {
    EXPECT_EQ(engine_startup(), -1); // no "startup.mar" anywhere
    EXPECT_EQ(api_create_chart(), -1);

    // The four lines show how values are read: "51 language d 3" carries a letter and the number
    // 3, "19 julian 2 0" puts its first number in the time format, and the comet checksum is
    // hexadecimal without a prefix, so "1a2b" becomes 6699.
    write_startup("51 language d 3\n19 julian   2 0\n57 video    5\n65 cometsum 1a2b\n");
    EXPECT_EQ(engine_startup(), 0);
    EXPECT_EQ(std::string(data_roots()), root + "\\");
    EXPECT_EQ(engine_state.language_number, 3);
    EXPECT_EQ(engine_state.time_format, 2);
    EXPECT_EQ(engine_state.video_mode, 5);
    EXPECT_EQ(engine_state.comet_checksum, 0x1a2bu);
    EXPECT_NE(engine_state.body_table, nullptr);
    EXPECT_TRUE(exists("cache"));

    // The root is gone: the disc scan finds nothing either.
    std::filesystem::remove_all(folder / "root");
    set_data_roots("");
    EXPECT_EQ(engine_startup(), -2);
    EXPECT_EQ(api_create_chart(), -1);
}

// A shutdown ends what the run read: a new start from a plainer "startup.mar" and a data root
// without asteroid counts keeps none of the earlier language, time format, comet checksum,
// asteroid counts, settings-line values or back-history count, and gives again the messages
// given once a run.
TEST_F(ChartEngineTest, ANewStartKeepsNothingOfTheRunBefore) {
    write_startup("51 language d 3\n19 julian   2 0\n65 cometsum 1a2b\n");
    // The first number is the total. 42239 is above the cap of 32760, so the total checked below
    // is the capped one; what matters here is that it is not zero before the shutdown.
    write_file("root/asteroid/astnum", "42239 9259 11 12 7\n");
    forget_language_letter();
    int slot = api_create_chart();
    ASSERT_GE(slot, 0);
    ASSERT_EQ(language_letter(), 'd');
    ASSERT_EQ(engine_state.asteroid_total, 32760);
    // These values are changed in memory and not through a file. If they are back at their
    // defaults after the restart, the shutdown or the new start must have reset them, since no
    // file ever held them.
    settings_engine_values().asteroid_number_limit = 500000;
    settings_engine_values().body_styles[5] = 3;
    set_back_history_counter(5);
    boxes.clear();
    // The second report of the same name adds no box: a refused file is announced once per run.
    // The count of 1 proves that the name was remembered, which gives the repeat after the restart
    // its meaning.
    report_refused_file("fifo.dat");
    report_refused_file("fifo.dat");
    ASSERT_EQ(boxes.size(), 1u);
    api_free_chart(slot);
    api_shutdown();

    // This file has no language, time format or checksum line, so a value other than the default
    // found below could only be a leftover of the first run. The asteroid file is removed next for
    // the same reason.
    write_startup("");
    std::filesystem::remove(folder / "root/asteroid/astnum");
    slot = api_create_chart();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(language_letter(), 'e');
    EXPECT_EQ(engine_state.language_number, 0);
    EXPECT_EQ(engine_state.time_format, 0);
    EXPECT_EQ(engine_state.comet_checksum, 0u);
    EXPECT_EQ(engine_state.asteroid_total, 0);
    EXPECT_EQ(engine_state.asteroid_count_3, 0);
    EXPECT_EQ(engine_state.data_edition, 0);
    // Compared with a freshly constructed SettingsEngineValues instead of a literal, so the test
    // stays right when the default limit is changed.
    EXPECT_EQ(settings_engine_values().asteroid_number_limit, SettingsEngineValues{}.asteroid_number_limit);
    EXPECT_EQ(settings_engine_values().body_styles[5], 0);
    EXPECT_EQ(back_history_counter(), 0);
    boxes.clear();
    // The same name as before the shutdown shows a box again, so the list of names already
    // reported does not outlive the run.
    report_refused_file("fifo.dat");
    EXPECT_EQ(boxes.size(), 1u);
}

// What a run read of the data files once is read again after a restart: the lunation table
// the first start did not find, and another table of the Great Red Spot's longitude.
TEST_F(ChartEngineTest, ANewStartReadsTheDataFilesAgain) {
    write_startup("");
    // The table has a single row, dated years before the Julian date asked for, and its longitude
    // comes back unchanged. The exact comparison with 300.0, and later with 100.0, therefore tells
    // which version of the file was read.
    write_file("root/text/grs_lon.txt", "2020 1 1 300.0\n");
    int slot = api_create_chart();
    ASSERT_GE(slot, 0);
    double phases[12];
    // There is no lunation file yet, so the call gives -2. This matters for the second half: a
    // missing file must not be remembered as missing after a restart.
    EXPECT_EQ(moon_phase_times(2461000.5, phases), -2);
    EXPECT_EQ(great_red_spot_longitude(2461000.5), 300.0);
    api_free_chart(slot);
    api_shutdown();

    write_file("root/text/grs_lon.txt", "2020 1 1 100.0\n");
    // resize_file needs an existing file, so an empty one is written first and then extended. The
    // added bytes read as zeros, which is enough here because the test checks the result code and
    // not the phase times.
    write_file("root/vsop/phases.dat", "");
    std::filesystem::resize_file(folder / "root/vsop/phases.dat", 1738068 + 48); // lunations of zeros
    // Both files changed while no run was active. The new values can appear only because the
    // shutdown dropped what the first run had kept.
    slot = api_create_chart();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(moon_phase_times(2461000.5, phases), 0);
    EXPECT_EQ(great_red_spot_longitude(2461000.5), 100.0);
}

TEST_F(ChartEngineTest, DataPathsAreNormalized) {
    // One letter is a drive; with no such disc "q:\\" maps to the working folder.
    write_startup("18 drive    q\n", false);
    // The start finds its data in the working folder in this case, so the comet file goes there
    // and not under root/. The stored path still reads "q:\" although no such disc exists.
    write_file("asteroid/cometg.dat", "0000 Comet\n");
    EXPECT_EQ(engine_startup(), 0);
    EXPECT_EQ(std::string(data_roots()), "q:\\");

    // A copy of the shipped file in the working folder still names the installed tree, alone
    // or in a list.
    const std::string installed = (folder / "installed").string() + "\\";
    struct Case {
        const char* line;
        std::string roots;
    } cases[] = {{"*", installed}, {"*\\", installed}, {"q;*", "q;" + installed}};
    for (const Case& c : cases) {
        write_startup(std::string("18 drive    ") + c.line + "\n", false);
        // The roots are cleared in each pass, so that a pass cannot succeed on the list found by
        // the pass before it.
        set_data_roots("");
        EXPECT_EQ(engine_startup(), 0) << c.line;
        EXPECT_EQ(std::string(data_roots()), c.roots) << c.line;
    }
}

// Line 18 as a start reads it and as the session writes it back: the installed tree of this
// start is "*" in the file, also where an older start wrote the folder of its own installed
// tree (a build folder since moved, or a tree PORLA8_DATA named then); a root the user added
// stays as written.
TEST_F(ChartEngineTest, TheInstalledTreeIsKeptAsAStarAndFoundAtEachStart) {
    // Together with the comet file written below, this gives the installed tree real content. That
    // matters for the last case, where the tree is put in front of the user's root; in tests where
    // it holds nothing but a readme, a start leaves it out of the list.
    write_file("installed/text/readme", "");
    const std::string installed = (folder / "installed").string() + "\\";
    // A tree an older start named: it holds the shipped settings (line 18 "*").
    write_file("old_tree/startup.mar", "18 drive    *\n");
    write_file("old_tree/asteroid/cometg.dat", "0000 Comet\n");
    write_file("installed/asteroid/cometg.dat", "0000 Comet\n");
    const std::string moved = (folder / "moved/build/share/porla8").string() + "\\";
    struct Case {
        const char* name;
        std::string line, roots, written;
    } cases[] = {
        {"the shipped star", "*", installed, "*"},
        {"a moved build's tree", moved, installed, "*"},
        {"a tree of the shipped settings", (folder / "old_tree").string() + "\\", installed, "*"},
        {"a user's root and the tree", root + "\\;" + moved, root + "\\;" + installed, root + "\\;*"},
        {"the tree twice", "*;" + moved, installed, "*"},
        // PORLA8_DATA names a whole tree that the file does not list: it comes first.
        {"a user's root alone", root, installed + ";" + root + "\\", "*;" + root + "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_startup("18 drive    " + c.line + "\n", false);
        set_data_roots("");
        ASSERT_EQ(engine_startup(), 0);
        EXPECT_EQ(std::string(data_roots()), c.roots);
        const int slot = api_create_chart();
        ASSERT_GE(slot, 0);
        ASSERT_EQ(api_save_settings(slot, "startup.mar", nullptr), 0);
        api_free_chart(slot);
        const std::string saved = read_file("startup.mar");
        // The line breaks at both ends of the searched text make this a match of the whole line.
        // Without the closing one, an expected "*" would also be found at the start of a longer
        // list such as "*;" plus a root.
        EXPECT_NE(saved.find("\n18 drive    " + c.written + "\n"), std::string::npos) << saved;
    }
}

TEST_F(ChartEngineTest, CometFileInTheWorkingFolderStillSucceedsWithoutPaths) {
    write_startup("", false);
    write_file("asteroid/cometg.dat", "0000 Comet\n");
    EXPECT_EQ(engine_startup(), 0);
}

// A "startup.mar" that names a device or a FIFO would never end: it is refused with one box
// naming it, the engine and the chart start from the installed settings, and the user's name
// is left as it is.
TEST_F(ChartEngineTest, StartupFileThatIsNoRegularFileGivesTheInstalledSettings) {
    // The installed copy names the test's data root. Finding that root in data_roots() afterwards
    // proves that the settings came from here, since the user's own file could not be read.
    write_file("installed/startup.mar", "998 created 2461000.5 702 [test]\n18 drive    " + root + "\n");
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "/dev/zero");
        // Removes the symbolic link of the first pass and not the device it points to, so the FIFO
        // can be made under the same name. On the first pass there is nothing to remove, which is
        // no error.
        std::filesystem::remove(folder / "startup.mar");
        if (fifo)
            ASSERT_EQ(::mkfifo((folder / "startup.mar").c_str(), 0600), 0);
        else
            std::filesystem::create_symlink("/dev/zero", folder / "startup.mar");
        // The boxes are cleared per pass, but the engine is not shut down in between, so it still
        // remembers which names it reported. That is why the second pass expects none.
        boxes.clear();
        set_data_roots("");
        EXPECT_EQ(engine_startup(), 0);
        EXPECT_EQ(std::string(data_roots()), root + "\\");
        const int slot = api_create_chart();
        ASSERT_GE(slot, 0);
        // The chart's own loading takes the name without its extension and meets the same refused
        // file. It has to fall back to the installed settings too, and report success, instead of
        // blocking on the FIFO or reading the device without end.
        EXPECT_EQ(api_load_settings(slot, "startup"), 0);
        api_free_chart(slot);
        // symlink_status looks at the link itself. With status the first pass would follow the
        // link and report a character device, and the test could not tell whether the user's name
        // had been left in place.
        EXPECT_EQ(std::filesystem::symlink_status(folder / "startup.mar").type(),
                  fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink);
        EXPECT_FALSE(exists("startup.tmp"));
        // A box counts when it names either the settings file or the link's target, so the test
        // does not depend on which of the two the message uses. Other boxes of the start are left
        // out of the count.
        const auto naming = std::count_if(boxes.begin(), boxes.end(), [](const ShownBox& b) {
            return b.text.find("startup.mar") != std::string::npos || b.text.find("/dev/zero") != std::string::npos;
        });
        // Once per name in a session: the second kind under the same name shows none.
        EXPECT_EQ(naming, fifo ? 0 : 1);
    }
}

TEST_F(ChartEngineTest, TruncatedOrJunkStartupFileDoesNotCrash) {
    write_file("startup.mar", "18 drive    " + root + "\n51 lang"); // cut mid-line
    EXPECT_EQ(engine_startup(), 0);
    write_file("startup.mar", std::string("\x01\xff garbage\n18\n51\n65 zz\n", 22) +
                                  std::string(5000, 'x') + "\n18 drive    " + root + "\n");
    EXPECT_EQ(engine_startup(), 0);
    EXPECT_EQ(std::string(data_roots()), root + "\\");
}

TEST_F(ChartEngineTest, FreshInstallCopiesTheInstalledStartupFile) {
    // The working folder has no settings file in this test, so the start takes this one over. The
    // installed tree also needs a comet file, because its star is the only data root named.
    write_file("installed/startup.mar", "51 language e 0\n18 drive    *\n");
    write_file("installed/asteroid/cometg.dat", "0000 Comet\n");
    EXPECT_EQ(engine_startup(), 0);
    // The copy names the installed tree as the shipped file does: it is found again at each
    // start, wherever the build then is.
    std::string copied = read_file("startup.mar");
    EXPECT_NE(copied.find("18 drive    *\n"), std::string::npos) << copied;
    // The folder's real path must not appear in the copy. A written path would tie the user's
    // settings to this one place, while the star is resolved again at each start.
    EXPECT_EQ(copied.find((folder / "installed").string()), std::string::npos) << copied;
    EXPECT_EQ(std::string(data_roots()), (folder / "installed").string() + "\\");
    EXPECT_FALSE(exists("startup.tmp"));

    // A chart on the fresh install lists both fixed marks.
    write_file("installed/default.mar", "999 name    Default chart\n");
    // The list opens with a four-digit count, here 0002, followed by one line per mark. The check
    // further down reads just those four characters.
    write_file("installed/marks.nam", "0002                                               !\n"
                                      "startup.mar    Start-up chart                      !\n"
                                      "default.mar    Default chart                       !\n");
    // Removing the copy and clearing the roots makes the folder count as fresh again. This time
    // the start comes from creating a chart, which has to bring in the default chart and the list
    // of marks as well.
    std::filesystem::remove(folder / "startup.mar");
    set_data_roots("");
    int slot = api_create_chart();
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(exists("default.mar"));
    EXPECT_EQ(read_file("marks.nam").substr(0, 4), "0002");
}

// The installed tree of the build: a fresh working folder starts with no further set-up.
TEST_F(ChartEngineTest, InstalledDataStartsAFreshInstall) {
    // Replaces the small tree from SetUp by the data the build really ships, so this test also
    // fails when a shipped file is missing or its layout no longer fits the code that reads it.
    setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
    int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    EXPECT_TRUE(exists("startup.mar"));
    EXPECT_TRUE(exists("default.mar"));
    EXPECT_EQ(read_file("marks.nam").substr(0, 4), "0002");
    EXPECT_EQ(read_file("overlays.nam").substr(0, 4), "0004");
    EXPECT_STREQ(loaded_month_name(1), "January");
    EXPECT_STREQ(body_name(10), "Moon");
    EXPECT_STREQ(body_name(31), "Charon");
    int left = 0, right = 0;
    // The look-up answers through its pointers, and a null is accepted for one that is not wanted.
    // Entry 2562 has 2563 as its right-hand partner.
    EXPECT_EQ(legend_table_lookup(2562, &left, &right, nullptr), 0);
    EXPECT_EQ(right, 2563);
    // The table alternates between a key and its action, so the even index 20 is the key of the
    // eleventh pair. A key is packed as kind times 256 plus the Windows virtual-key code, with 2
    // for kind 'B' and 3 for 'C': PageUp is 2 * 256 + 33 = 545, and Shift+F5 is 3 * 256 + 116 =
    // 884.
    const int16_t* keys = load_hotkeys();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys[0], 2 * 256 + 33);   // PageUp, a key ('B')
    EXPECT_EQ(keys[1], 2276);           // zoom in
    EXPECT_EQ(keys[20], 3 * 256 + 116); // Shift+F5 ('C')
    EXPECT_NE(read_file("hotkey.dat").find("\nb  "), std::string::npos);
    free_hotkeys();
}

// Times on a fresh install: a zone abbreviation from the installed "timezone.nam", and local
// apparent solar time with its equation of time, against ERFA's apparent Sun and sidereal
// time (apparent solar time = Greenwich hour angle of the true Sun + 12 h).
TEST_F(ChartEngineTest, AFreshInstallReadsZoneNamesAndApparentSolarTime) {
    setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
    const int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    ChartState* c = chart_at(slot);
    // Julian days begin at noon, so a whole number is 12:00 UT. Both texts name this instant:
    // 14:00 CEST is two hours ahead of UTC, 08:00 EDT four hours behind. Using one zone on each
    // side of Greenwich catches an offset applied with the wrong sign.
    const double noon = 2460507.0;  // 2024-07-15 12:00 UT
    c->zone_code = 0;
    EXPECT_EQ(api_do_action(slot, 2037, "2024-07-15 14:00 CEST"), 1);
    EXPECT_NEAR(c->chart_jd, noon, 1e-6);  // zone times are UTC, the chart keeps UT
    EXPECT_EQ(api_do_action(slot, 2037, "2024-07-15 08:00 EDT"), 1);
    EXPECT_NEAR(c->chart_jd, noon, 1e-6);  // zone times are UTC, the chart keeps UT

    ASSERT_NE(vsop_table(), nullptr) << "the series block is loaded at start-up";
    // Apparent solar time differs from clock time by roughly -14, -6 and +16 minutes on these
    // dates. With both signs and different sizes, a wrong sign or a missing term cannot slip
    // through the tolerance of two seconds.
    for (double jd : {2460355.0, 2460507.0, 2460615.0}) {  // February, July and November 2024
        // Apparent geocentric Sun of date: the Earth's heliocentric place turned round,
        // aberration, then bias, precession and nutation to the true equator and equinox.
        const double tt = jd + 69.2 / 86400.0;
        double pvh[2][3], pvb[2][3];
        eraEpv00(tt, 0.0, pvh, pvb);
        double to_sun[3], direction[3], aberrated[3], rnpb[3][3], of_date[3];
        const double distance = eraPm(pvh[0]);
        // The Earth's heliocentric vector points from the Sun to the Earth. Negated and divided by
        // its length, it is the unit direction from the Earth to the Sun that eraAb needs.
        for (int k = 0; k < 3; ++k) to_sun[k] = -pvh[0][k] / distance;
        double v[3];
        // The barycentric velocity comes in au per day. Light takes 499.004782 seconds for one au,
        // so multiplying by that and dividing by the seconds of a day gives a fraction of the
        // speed of light, about 0.0001 for the Earth.
        for (int k = 0; k < 3; ++k) v[k] = pvb[1][k] * 499.004782 / 86400.0;  // in units of c
        eraCp(to_sun, direction);
        // Besides the direction and the velocity, eraAb takes the distance to the Sun in au and
        // the square root of 1 - v * v, the reciprocal of the Lorentz factor. The velocity has to
        // be in units of c here, or both the aberration and this factor would be wrong.
        eraAb(direction, v, distance, std::sqrt(1.0 - eraPm(v) * eraPm(v)), aberrated);
        eraPnm06a(tt, 0.0, rnpb);
        eraRxp(rnpb, aberrated, of_date);
        const double sun_ra = eraAnp(std::atan2(of_date[1], of_date[0]));
        // Sidereal time minus right ascension is the Sun's hour angle at Greenwich, which is zero
        // at noon. Adding half a turn moves the zero to midnight, eraAnp brings the angle into one
        // turn, and dividing by a full turn gives the fraction of the day.
        const double apparent_solar = eraAnp(eraGst06a(jd, 0.0, tt, 0.0) - sun_ra + kPi) / (2 * kPi);
        c->site_longitude = 0.0;
        // This code selects local apparent solar time. With the site at longitude 0, local time is
        // Greenwich time, so the result can be compared with the ERFA value without a longitude
        // term.
        c->zone_code = 0.106;
        c->chart_jd = jd;
        // The result is a Julian date in the chosen zone. Taking 0.5 off before the floor finds
        // the midnight before it: for 2460506.996 the floor of 2460506.496 is 2460506, and 0.996
        // less 0.5 leaves 0.496 of a day, shortly before noon.
        const double local = time_to_zone(c, jd);
        // The fraction of the day past midnight, apparent solar time.
        EXPECT_NEAR((local - std::floor(local - 0.5) - 0.5) * 86400.0, apparent_solar * 86400.0, 2.0) << jd;
    }
}

TEST_F(ChartEngineTest, CreationFillsDefaultsAndZoomWidths) {
    write_startup("");
    int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    ChartState* c = chart_at(slot);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->surface, nullptr);
    // The width halves with each zoom level, in whole numbers. Level 20 is 1296000000 / 1048576 =
    // 1235.96, cut to 1235, so a table filled with rounding would fail here.
    EXPECT_EQ(c->zoom_widths[0], 1296000000);
    EXPECT_EQ(c->zoom_widths[1], 648000000);
    EXPECT_EQ(c->zoom_widths[20], 1235); // 1296000000 >> 20
    EXPECT_EQ(c->surface->colour_count, 16);
    EXPECT_EQ(c->surface->tint, 0x0000FF);
    EXPECT_EQ(c->surface->glyph_width, 8);
    EXPECT_EQ(c->surface->glyph_height, 16);
    EXPECT_EQ(c->surface->drawing, 1);
    EXPECT_EQ(c->surface->preferred_label_slot, -1);
    // The engine's own abort test is the default. Other tests put a function of their own in this
    // field to run code in the middle of a redraw.
    EXPECT_EQ(c->abort_callback, &abort_requested);
    EXPECT_STREQ(c->tle_file_name, "bright.tle");
    EXPECT_EQ(c->grids[3].pixel_spacing, 130.0);
    EXPECT_EQ(c->stored_position_body, 3);
    EXPECT_EQ(c->pan_fraction, 0.5);
    EXPECT_GT(c->chart_jd, 2451545.0);
    EXPECT_EQ(c->map_detail, 7);
    EXPECT_EQ(c->image_cache_entries, 10);
    EXPECT_EQ(c->eclipse_cell_divisor, 50);
    EXPECT_EQ(c->planet_parallel_spacing, 30.0);

    // The internal call and the entry point are both checked. One size has to reach three places
    // that must agree: the chart, its drawing surface, and the projection, whose centre lies at
    // half the width, 800 / 2 = 400.
    set_chart_size(c, 800, 600);
    EXPECT_EQ(c->surface->width, 800);
    EXPECT_EQ(c->projection.centre_x, 400.0);
    EXPECT_EQ(c->projection.view_y1, 600.0);
    EXPECT_EQ(api_set_chart_size(slot, 640, 480), 0);
    EXPECT_EQ(api_get_param_int(slot, kParamHeightPx), 480);
}

TEST_F(ChartEngineTest, SlotTableFillsUpAndRestoresTheNewHandler) {
    write_startup("");
    // The new-handler is one setting for the whole process. Creating a chart has to put the
    // caller's handler back however it ends, so the test looks at it after a success, with a full
    // table (-2) and after a failed start (-1).
    auto mine = [] {};
    std::set_new_handler(mine);
    for (int i = 0; i < kChartSlotCount; ++i)
        ASSERT_EQ(api_create_chart(), i);
    EXPECT_EQ(std::get_new_handler(), mine);
    EXPECT_EQ(api_create_chart(), -2);
    EXPECT_EQ(std::get_new_handler(), mine);
    // Frees one slot in the middle of a full table. Its index is refused at once, and the next
    // chart takes that same number, so callers must not keep an index after freeing its chart.
    api_free_chart(7);
    EXPECT_EQ(check_chart_index(7), -1);
    EXPECT_EQ(api_create_chart(), 7);
    for (int i = 0; i < kChartSlotCount; ++i)
        api_free_chart(i);
    // Without the shutdown the engine would still count as started and the missing settings file
    // would not be noticed. It takes both steps to make the next creation go through a start that
    // fails.
    api_shutdown();
    std::filesystem::remove(folder / "startup.mar");
    EXPECT_EQ(api_create_chart(), -1); // start-up failed
    EXPECT_EQ(std::get_new_handler(), mine);
    std::set_new_handler(nullptr);
}

TEST_F(ChartEngineTest, CreateFreeShutdownLeavesNoBlocks) {
    write_startup("");
    set_heap_report(heap_report_line);
    // The counts are taken before the engine starts, so they must be the same again once the chart
    // is freed and the engine is shut down. Setting a size and adding a caption in between gives
    // the chart blocks that its freeing has to find and release.
    long before = heap_live_blocks();
    long long bytes = heap_live_bytes();
    int slot = api_create_chart();
    ASSERT_GE(slot, 0);
    api_set_chart_size(slot, 320, 200);
    api_add_caption(slot, "first");
    api_free_chart(slot);
    api_shutdown();
    EXPECT_EQ(check_heap_counts(), 0);
    EXPECT_EQ(heap_live_blocks(), before);
    EXPECT_EQ(heap_live_bytes(), bytes);
}

TEST_F(ChartEngineTest, EveryEntryPointRefusesABadSlot) {
    write_startup("");
    // A chart is created and freed first, so the engine is running. The calls below are then
    // refused because of the slot and not because no start took place.
    int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    api_free_chart(slot);
    double d2[2] = {0, 0};
    int i4[4] = {0, 0, 0, 0}, i2[2] = {0, 0};
    short s4[4] = {0, 0, 0, 0};
    char text[512];
    ApiGridRecord grid{};
    // Three kinds of bad index: a slot that held a chart until just now, one that has no chart,
    // and a negative one. The freed slot matters most, as it passes a plain range check.
    for (int bad : {0, 20, -1}) {
        SCOPED_TRACE(bad);
        // Wrapping the calls as functions that return double lets entry points with int and double
        // results share one comparison with -1.0. The name beside each call appears in the failure
        // message, since the calls cannot be told apart otherwise.
        const std::vector<std::pair<const char*, std::function<double()>>> calls = {
            {"set_chart_size", [&] { return api_set_chart_size(bad, 1, 1); }},
            {"load_settings", [&] { return api_load_settings(bad, "x"); }},
            {"save_settings", [&] { return api_save_settings(bad, "x", nullptr); }},
            {"redraw", [&] { return api_redraw(bad, nullptr); }},
            {"set_font_size", [&] { return api_set_font_size(bad, 0); }},
            {"draw_legend", [&] { return api_draw_legend(bad, nullptr, nullptr, -1.0); }},
            {"draw_text", [&] { return api_draw_text(bad, nullptr, "a", 0, 0, 0, 0); }},
            {"draw_text_palette",
             [&] { return api_draw_text_palette(bad, nullptr, "a", 0, 0, 1, 0); }},
            {"animate_step", [&] { return api_animate_step(bad, nullptr); }},
            {"draw_ccd_frames", [&] { return api_draw_ccd_frames(bad, nullptr); }},
            {"toggle_crosshair", [&] { return api_toggle_crosshair(bad, nullptr, 0); }},
            {"draw_scope_marker", [&] { return api_draw_scope_marker(bad, nullptr, 0); }},
            {"add_drawing", [&] { return api_add_drawing(bad, s4, nullptr, nullptr); }},
            {"reload_palette", [&] { return api_reload_palette(bad); }},
            {"sky_to_screen", [&] { return api_sky_to_screen(bad, d2, d2); }},
            {"screen_to_sky", [&] { return api_screen_to_sky(bad, d2, d2); }},
            {"set_centre", [&] { return api_set_centre(bad, d2, 0); }},
            {"get_centre", [&] { return api_get_centre(bad, d2, 0); }},
            {"zoom_box", [&] { return api_zoom_box(bad, i4, i4); }},
            {"set_zoom_level", [&] { return api_set_zoom_level(bad, 3, 0); }},
            {"legend_item_at", [&] { return api_legend_item_at(bad, 0, 0, nullptr); }},
            {"time_step", [&] { return api_time_step(bad); }},
            {"clock_jd", [&] { return api_clock_jd(bad); }},
            {"time_to_scale", [&] { return api_time_to_scale(bad, 2451545, 0); }},
            {"time_from_scale", [&] { return api_time_from_scale(bad, 2451545, 0); }},
            {"epoch_year", [&] { return api_get_epoch_year(bad); }},
            {"mean_from_apparent", [&] { return api_mean_from_apparent(bad, d2, d2, 0); }},
            {"apparent_place", [&] { return api_apparent_place(bad, d2, d2, 0); }},
            {"separation", [&] { return api_separation(bad, 2451545.0); }},
            {"distance_text", [&] { return api_distance_text(bad, d2, d2, text); }},
            {"body_at_cursor", [&] { return api_body_at_cursor(bad); }},
            {"chart_caption", [&] { return api_chart_caption(bad, text); }},
            {"set_grid", [&] { return api_set_grid(bad, &grid, 2000); }},
            {"set_grid_step", [&] { return api_set_grid_step(bad, 0, i2); }},
            {"grid_spacing", [&] { return api_grid_spacing(bad, 0, i2); }},
            {"grid_spacing_px", [&] { return api_grid_spacing_px(bad, 0); }},
            {"feature_enabled", [&] { return api_feature_enabled(bad, 0); }},
            {"identify_object", [&] { return api_identify_object(bad, d2, 0, text, 0); }},
            {"write_object_info", [&] { return api_write_object_info(bad); }},
            {"find_object", [&] { return api_find_object(bad, -1, "M31", d2); }},
            {"list_comets", [&] { return api_list_comets(bad); }},
            {"make_ephemeris", [&] { return api_make_ephemeris(bad, 0, 0); }},
            {"pass_list", [&] { return api_satellite_pass_list(bad, "*", 1, 10, -6, 4, 1); }},
            {"rebuild_asteroids", [&] { return api_rebuild_asteroids(bad); }},
            {"set_home_body", [&] { return api_set_home_body(bad, 3); }},
            {"edit_overlay_item", [&] { return api_edit_overlay_item(bad, 0); }},
            {"do_action", [&] { return api_do_action(bad, 2001, "x"); }},
            {"menu_item_text", [&] { return api_menu_item_text(bad, text, 5); }},
            {"run_link", [&] { return api_run_link(bad, "x"); }},
            {"add_caption", [&] { return api_add_caption(bad, "x"); }},
            {"scope_read", [&] { return api_scope_program_read(bad, 0, d2); }},
            {"scope_slew", [&] { return api_scope_program_slew(bad, d2, 0); }},
            {"write_scope_position", [&] { return api_write_scope_position(bad, d2); }},
            {"add_alignment_star", [&] { return api_add_alignment_star(bad, 0, 0); }},
            {"encoder_to_sky", [&] { return api_encoder_to_sky(bad, 0, 0, d2); }},
            {"lx200_time", [&] { return api_lx200_time_commands(bad, text); }},
            {"get_param_int", [&] { return api_get_param_int(bad, kParamWidthPx); }},
            {"get_param_double", [&] { return api_get_param_double(bad, kParamChartJd); }},
            {"xor_param", [&] { return api_xor_param(bad, kParamFeatureBits, 1); }},
            {"set_param_text", [&] { return api_set_param_text(bad, "22,1"); }},
        };
        for (const auto& [name, call] : calls)
            EXPECT_EQ(call(), -1.0) << name;
        // These entry points do not use -1. The grid reader gives 0 for the epoch, the PostScript
        // writer gives 0, and those that return an address give null, so callers have to test for
        // the value that belongs to the call.
        EXPECT_EQ(api_get_grid(bad, 0, &grid), 0.0);
        EXPECT_EQ(api_write_postscript(bad, "x.ps"), 0);
        EXPECT_EQ(api_param_address(bad, kParamWidthPx), nullptr);
        EXPECT_EQ(api_set_param_int(bad, kParamWidthPx, 1), nullptr);
        EXPECT_EQ(api_set_param_double(bad, kParamChartJd, 1.0), nullptr);
    }
}

// Every parameter number: its type, count and the value it has after creation.
struct ParamCase {
    int n;
    ParamType type;
    double value; // integer or double default; NAN for those not checked by value
};

TEST_F(ChartEngineTest, ParameterTableCoversEveryNumber) {
    write_startup("");
    int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    const ParamType I = PARAM_INT, U = PARAM_UNSIGNED, D = PARAM_DOUBLE, S = PARAM_INT16,
                    T = PARAM_TEXT;
    // Marks a row whose value is not compared, for instance one that depends on the clock or holds
    // a text. NAN equals nothing, not even itself, so the loop has to ask std::isnan.
    const double X = NAN;
    const ParamCase cases[] = {
        {kParamColourCount, I, 16},
        {kParamChartJd, D, X},
        {kParamWidthPx, I, 0},
        {kParamHeightPx, I, 0},
        {kParamZoomLevel, D, 0},
        {kParamFaintLimitX10, I, 0},
        {kParamCursorReadout, I, 0},
        {kParamPositionFormat, I, 0},
        {kParamProjectionScale, D, X},
        {kParamEpochLetter, I, 0},
        {kParamEpoch, D, 0},
        {kParamWholeZoomLevels, I, 1},
        {kParamColourScheme, I, 0},
        {kParamStarOutline, I, 0},
        {kParamAnimationStep, D, 0},
        {kParamListKind, I, 0},
        {kParamFeatureBits, U, 0},
        {kParamAutomarkBits, U, 0},
        {kParamMiscBits, U, 0},
        {kParamMagText, I, 0},
        {kParamStarSizeA, I, 0},
        {kParamStarSizeB, I, 0},
        {kParamAsteroidLeastAphelion, U, 0},
        {kParamAsteroidMostPerihelion, U, 0},
        {kParamAsteroidLabelMode, I, 0},
        {kParamSiteLatitude, D, 0},
        {kParamSiteLongitude, D, 0},
        {kParamSiteHeight, D, 0},
        {kParamScopeType, I, 0},
        {kParamUserRotation, D, 0},
        {kParamFieldCircleDiameters, D, 0},
        {kParamReplyWait, I, 0},
        {kParamCatalogueBits, U, 0},
        {kParamLegendBits, U, 0},
        {kParamOverlayColour, I, 0xFF00FF},
        {kParamDrawingTool, I, 0},
        {kParamDrawnTextStyle, I, 0},
        {kParamCurrentOverlay, I, 0},
        {kParamCircleToolRadius, D, 0},
        {kParamCcdFrameFlags, I, 0},
        {kParamCcdRotation, D, 0},
        {kParamViewOffset, D, 0},
        {kParamComPort, I, 0},
        {kParamDrawnCentre, D, 0},
        {kParamTrackTickRows, I, 0},
        {kParamClassBits, I, 0},
        {kParamClassFaintLimits, I, 0},
        {kParamClockBits, U, 0},
        {kParamFlipBits, U, 0},
        {kParamZoomFreeze, I, 0},
        {kParamObserverBody, I, 0},
        {kParamTimeFormat, I, 0},
        {kParamZoneCode, D, 0},
        {kParamFrame, I, 0},
        {kParamZoomWidths, I, 1296000000},
        {kParamStarSizeCount, I, 0},
        {kParamDisplayMode, I, 0},
        {kParamFoundKind, I, 0},
        {kParamPalette, I, X},
        {kParamExtraRgbs, I, 0x00FFFF},
        {kParamFoundText, T, X},
        {kParamFoundSubKind, I, 0},
        {kParamCcdFieldSize, D, 0},
        {kParamCcdFramePosition, D, 0},
        {kParamLinearScale, D, X},
        {kParamOutputKind, I, 0},
        {kParamMargins, I, 0},
        {kParamClassColours, I, 0},
        {kParamClassColoursAlternate, I, 0},
        {kParamRgbDirect, I, 0},
        {kParamDpiAcross, I, 0},
        {kParamDpiDown, I, 0},
        {kParamFoundExtra, I, 0},
        {kParamProjectionType, I, 4},
        {kParamLegendLayout, I, 0},
        {kParamPlanetBits, I, 0},
        {kParamTextMode, I, 1},
        {kParamCommandDelay, I, 0},
        {kParamFoundPosition, D, 0},
        {kParamLastSelectionPosition, D, 0},
        {kParamFollowedObject, I, -3},
        {kParamFoundNumber, I, 0},
        {kParamEncoderStepsAxis1, I, 2000},
        {kParamEncoderStepsAxis2, I, 2000},
        {kParamEphemerisBits, I, 31},
        {kParamEphemerisSunLimit, I, 0},
        {kParamSurfaceBackground, I, X},
        {kParamHorizonBits, I, 0},
        {kParamBesselian, PARAM_RECORD_REF, X},
        {kParamEarthMap, I, 0},
        {kParamInverseBackground, I, 0xFFFFFF},
        {kParamBackgroundColour, I, 0},
        {kParamBaudRate, I, 9600},
        {kParamGeocentric, I, 0},
        {kParamTemperature, D, 0},
        {kParamHumidity, D, 0},
        {kParamPressure, D, 0},
        {kParamPlaceFormat, I, 0},
        {kParamHorizonColour, I, 0x000080},
        {kParamAzimuthConvention, I, 0},
        {kParamTleFileName, PARAM_TEXT_REF, X},
        {kParamMpcorbEpoch, I, 0},
        {kParamStoredSetting, I, 0},
        {kParamOutlineShadeLow, I, 31},
        {kParamOutlineShadeHigh, I, 247},
        {kParamClockTolerance, D, 0},
        {kParamViewVelocity, D, 0},
        {kParamViewAcceleration, D, 0},
        {kParamViewAccelerationExtra, D, 0},
        {kParamEdgeLabelBits, I, 31},
        {kParamProperMotionYears, I, 0},
        {kParamPlanetMeridianSpacing, D, 30.0},
        {kParamMapStretchLow, I, 0},
        {kParamMapStretchHigh, I, 0},
        {kParamFoundId1, I, 0},
        {kParamFoundDetail, I, 0},
        {kParamMotionLineDays, D, 0},
        {kParamCcdColumns, I, 0},
        {kParamCcdRows, I, 0},
        {kParamCcdCamera, I, 0},
        {kParamFocalLength, D, 0},
        {kParamLayerWidthWindows, D, 19},
        {kParamZoneName, T, X},
        {kParamSiteText, T, X},
        {kParamPlanetContrast, D, 10.0},
        {kParamClassHigh, S, X},
        {kParamClassLow, S, X},
        {kParamColourWords, I, 0},
        {kParamEphemerisRows, I, 10},
        {kParamTrackPoints, I, 10},
        {kParamStartupFlags, I, 0},
        {kParamTrackLabelRows, I, 0},
        {kParamFieldCircleCount, I, 0},
        {kParamImageIndexLow, I, 1500},
        {kParamImageIndexHigh, I, 10000},
        {kParamImageNegative, I, 0},
        {kParamNightPlanetPercent, I, 30},
        {kParamDeepSkyBits, U, 0},
        {kParamTrackDays, D, 0},
        {kParamCcdGridColumns, I, 1},
        {kParamCcdGridRows, I, 1},
        {kParamHelpColours, I, 0},
        {kParamSmallVarWidth, D, 7.0},
        {kParamUserCatalogueBand, I, 0},
        {kParamStarColourSaturation, I, 100},
        {kParamFieldCircleColours, I, 0},
        {kParamNightTint, I, 0x0000FF},
        {kParamSecondZoneCode, D, 0},
        {kParamSecondZoneName, T, X},
        {kParamSecondTimeFormat, I, 0},
        {kParamCurrentOverlayFile, T, X},
        {kParamPrintScale, D, 1.0},
        {kParamEphemerisWholeStep, I, 0},
        {kParamFoundId2, I, 0},
        {kParamFoundId3, I, 0},
        {kParamFoundId0, I, 0},
        {kParamRefraction, I, 0},
        {kParamAsteroidLabelForm, I, 0},
        {kParamStarRings, I, 0},
        {kParamEclipseMarksPerLabel, I, 0},
        {kParamCaptionLines, PARAM_TEXT_LIST, X},
        {kParamPrinterSetting, I, 0},
    };
    // Two more than the number of parameters, so that indices 0 to kParamCount + 1 exist. It
    // records which numbers the rows cover, and the second loop takes the rest as numbers that
    // must name nothing.
    bool named[kParamCount + 2] = {};
    for (const ParamCase& p : cases) {
        SCOPED_TRACE(p.n);
        named[p.n] = true;
        EXPECT_EQ(param_info(p.n).type, p.type);
        // A record reference has no address until its record exists, and a new chart has no
        // eclipse elements. Each other parameter must give an address straight after creation.
        if (p.type != PARAM_RECORD_REF) {
            EXPECT_NE(api_param_address(slot, p.n), nullptr);
        }
        if (std::isnan(p.value)) continue;
        if (p.type == D)
            EXPECT_EQ(api_get_param_double(slot, p.n), p.value);
        else
            EXPECT_EQ(api_get_param_int(slot, p.n), int(p.value));
    }
    // The numbers that name nothing, and those outside the table.
    for (int n = -1; n <= kParamCount + 1; ++n) {
        if (n >= 1 && n <= kParamCount && named[n]) continue;
        SCOPED_TRACE(n);
        EXPECT_EQ(param_info(n).type, PARAM_NONE);
        EXPECT_EQ(api_param_address(slot, n), nullptr);
        // For a number that names nothing, -1 is the answer of the readers and of the xor call. A
        // stored -1 looks the same, so a caller that needs certainty has to look at the type or
        // the address.
        EXPECT_EQ(api_get_param_int(slot, n), -1);
        EXPECT_EQ(api_get_param_double(slot, n), -1.0);
        EXPECT_EQ(api_xor_param(slot, n, 1), -1);
        EXPECT_EQ(api_set_param_int(slot, n, 1), nullptr);
    }
    EXPECT_EQ(param_info(kParamZoomWidths).count, 21);
    EXPECT_EQ(param_info(kParamLayerWidthWindows).count, 8);
    EXPECT_EQ(param_info(kParamSiteText).count, 52);
    ChartState* c = chart_at(slot);
    EXPECT_EQ(reinterpret_cast<int*>(api_param_address(slot, kParamZoomWidths))[20], 1235);
    EXPECT_EQ(reinterpret_cast<int16_t*>(api_param_address(slot, kParamClassHigh))[14], 18000);
    // For a text held by pointer the address is that of the characters, not of the pointer field.
    // A caller that kept this address would hold the old text after the name is replaced.
    EXPECT_EQ(api_param_address(slot, kParamTleFileName), c->tle_file_name);
    EXPECT_EQ(api_param_address(slot, kParamColourCount), &c->surface->colour_count);
    EXPECT_EQ(api_param_address(slot, kParamProjectionType), &c->projection.type);
    EXPECT_EQ(api_param_address(slot, kParamFoundId0), &c->found.ids[0]);
    EXPECT_EQ(api_param_address(slot, kParamFoundId1), &c->found.ids[1]);
    // The palette belongs to the engine and not to the chart: palette_entries() takes no chart. A
    // colour set through one chart's slot is therefore seen by the others.
    EXPECT_EQ(api_param_address(slot, kParamPalette), palette_entries());
}

TEST_F(ChartEngineTest, ParameterAccessorsAndTextCommands) {
    write_startup("");
    int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    ChartState* c = chart_at(slot);
    // The call returns the field after the change: 0 xor 1 gives 1, and the same mask again gives
    // 0. The feature bits start at 0 in a new chart, which the first result depends on.
    EXPECT_EQ(api_xor_param(slot, kParamFeatureBits, 1), 1);
    EXPECT_EQ(api_xor_param(slot, kParamFeatureBits, 1), 0);
    EXPECT_EQ(api_set_param_double(slot, kParamChartJd, 2451545.25), &c->chart_jd);
    EXPECT_EQ(api_get_param_double(slot, kParamChartJd), 2451545.25);
    // A double does not fit a single 32-bit field; it would overwrite the next one.
    EXPECT_EQ(api_set_param_double(slot, kParamWidthPx, 1.0), nullptr);
    // The file name is held by pointer, so storing a number there would destroy the pointer. The
    // call refuses with null and leaves the field alone.
    EXPECT_EQ(api_set_param_int(slot, kParamTleFileName, 5), nullptr);

    // 97: the eclipse elements' own storage, null without them.
    EXPECT_EQ(api_param_address(slot, kParamBesselian), nullptr);
    EXPECT_EQ(api_get_param_int(slot, kParamBesselian), -1);
    // A zeroed block stands in for the eclipse elements, with 77 in its first 32 bits. Reading the
    // parameter gives that number, so it looks through the pointer into the record.
    c->besselian = static_cast<BesselianElements*>(TRACKED_CALLOC(64));
    *reinterpret_cast<int*>(c->besselian) = 77;
    EXPECT_EQ(api_get_param_int(slot, kParamBesselian), 77);

    struct TextCase {
        const char* text;
        int result;
    };
    // Number, comma, value; 0 means stored and -2 refused. The order matters, as refused commands
    // follow accepted ones for the same field: "22,5" stores 5, and "22,1.5", "22" and "22," must
    // not disturb it. In the same way "139,-7" is kept when "139,40000" is refused, because 40000
    // is above the 32767 a 16-bit field can hold.
    const TextCase commands[] = {
        {"22,5", 0},   {"2,2461000.5", 0}, {"139,-7", 0}, {"22,1.5", -2},
        {"2,abc", -2}, {"136,5", -2},      {"110,1", -2}, {"97,1", -2},
        {"174,1", -2}, {"13,1", -2},       {"176,1", -2}, {"22", -2},
        {"22,", -2},   {"139,40000", -2},  {"65,3", 0},   {"5,3", 0},
    };
    for (const TextCase& t : commands)
        EXPECT_EQ(api_set_param_text(slot, t.text), t.result) << t.text;
    EXPECT_EQ(c->feature_bits, 5u);
    EXPECT_EQ(c->chart_jd, 2461000.5);
    EXPECT_EQ(c->class_low[0], -7);
    EXPECT_EQ(c->zoom_level, 3.0);
    // Entry 0 is cleared first, so the white found below must have been written by load_palette.
    // With two colours, entry 0 is white and the rest are black.
    palette_entries()[0] = 0;

    // Parameter 1 at 2 makes the next palette two-coloured.
    api_set_param_int(slot, kParamColourCount, 2);
    load_palette(c);
    EXPECT_EQ(palette_entries()[0], 0xFFFFFF);
    for (int i = 1; i < kPaletteSize; ++i)
        EXPECT_EQ(palette_entries()[i], 0) << i;
}

// Every parameter, set through the chart API, lands in the field it names and reads back:
// the rows name the fields themselves, so a parameter stored as another type than its field
// (a 32-bit store into a double), at another field or over a neighbour shows here.
enum class Holds { Int, Unsigned, Double, Int16, Text, TextList };

// Works out from a field's declared type how a parameter should store it. References and array
// bounds are stripped first, so an array counts as its element type, and found.ids[1], whose type
// is a reference, counts as a plain int. A char array is a text while an array of char pointers is
// a list of texts. Whatever matches none of the tests is taken as a 32-bit integer.
template <typename Field>
constexpr Holds holds_of() {
    using E = std::remove_all_extents_t<std::remove_cvref_t<Field>>;
    if constexpr (std::is_same_v<E, double>) return Holds::Double;
    else if constexpr (std::is_same_v<E, unsigned>) return Holds::Unsigned;
    else if constexpr (std::is_same_v<E, int16_t>) return Holds::Int16;
    else if constexpr (std::is_same_v<E, char>) return Holds::Text;
    else if constexpr (std::is_same_v<E, char*>) return Holds::TextList;
    else return Holds::Int;
}

struct FieldRow {
    int n;
    const char* field;
    Holds holds;
    // Gives the field's address in a chart. It is a plain function pointer, so the lambdas in the
    // rows cannot capture anything and have to find the field through the chart they are given.
    void* (*at)(ChartState*);
};

// Takes the name, the kind and the address from the same member, so a row cannot claim a type its
// field does not have. Changing a field's type in ChartState changes the expected kind with it,
// and the test then fails until the parameter table follows.
#define CHART_ROW(n, f)                                                                            \
    FieldRow{n, #f, holds_of<decltype(std::declval<ChartState&>().f)>(),                          \
             [](ChartState* c) -> void* { return &c->f; }}
#define SURFACE_ROW(n, f)                                                                          \
    FieldRow{n, "surface " #f, holds_of<decltype(std::declval<DrawSurface&>().f)>(),             \
             [](ChartState* c) -> void* { return &c->surface->f; }}

TEST_F(ChartEngineTest, EveryParameterSetsTheFieldItNames) {
    write_startup("");
    const int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    ChartState* c = chart_at(slot);
    c->besselian = static_cast<BesselianElements*>(TRACKED_CALLOC(64));
    // Most rows come from the two macros. The palette, the eclipse elements and the TLE file name
    // are written out by hand because the parameter leads to what a pointer or function gives, not
    // to a member: the macro would yield the address of the pointer itself.
    const FieldRow rows[] = {
        SURFACE_ROW(kParamColourCount, colour_count),
        CHART_ROW(kParamChartJd, chart_jd),
        CHART_ROW(kParamWidthPx, width_px),
        CHART_ROW(kParamHeightPx, height_px),
        CHART_ROW(kParamZoomLevel, zoom_level),
        CHART_ROW(kParamFaintLimitX10, faint_limit_x10),
        CHART_ROW(kParamCursorReadout, cursor_readout),
        CHART_ROW(kParamPositionFormat, position_format),
        CHART_ROW(kParamProjectionScale, projection.scale),
        CHART_ROW(kParamEpochLetter, epoch_letter),
        CHART_ROW(kParamEpoch, epoch),
        CHART_ROW(kParamWholeZoomLevels, whole_zoom_levels),
        CHART_ROW(kParamColourScheme, colour_scheme),
        SURFACE_ROW(kParamStarOutline, star_outline),
        CHART_ROW(kParamAnimationStep, animation_step),
        CHART_ROW(kParamListKind, list_kind),
        CHART_ROW(kParamFeatureBits, feature_bits),
        CHART_ROW(kParamAutomarkBits, automark_bits),
        CHART_ROW(kParamMiscBits, misc_bits),
        CHART_ROW(kParamMagText, mag_text),
        SURFACE_ROW(kParamStarSizeA, star_size_a),
        SURFACE_ROW(kParamStarSizeB, star_size_b),
        CHART_ROW(kParamAsteroidLeastAphelion, asteroid_least_aphelion),
        CHART_ROW(kParamAsteroidMostPerihelion, asteroid_most_perihelion),
        CHART_ROW(kParamAsteroidLabelMode, asteroid_label_mode),
        CHART_ROW(kParamSiteLatitude, site_latitude),
        CHART_ROW(kParamSiteLongitude, site_longitude),
        CHART_ROW(kParamSiteHeight, site_height),
        CHART_ROW(kParamScopeType, scope_type),
        CHART_ROW(kParamUserRotation, user_rotation),
        CHART_ROW(kParamFieldCircleDiameters, field_circle_diameters),
        CHART_ROW(kParamReplyWait, reply_wait_s),
        CHART_ROW(kParamCatalogueBits, catalogue_bits),
        CHART_ROW(kParamLegendBits, legend_bits),
        CHART_ROW(kParamOverlayColour, overlay_colour),
        CHART_ROW(kParamDrawingTool, drawing_tool),
        CHART_ROW(kParamDrawnTextStyle, drawn_text_style),
        CHART_ROW(kParamCurrentOverlay, current_overlay),
        CHART_ROW(kParamCircleToolRadius, circle_tool_radius),
        CHART_ROW(kParamCcdFrameFlags, ccd_frame_flags),
        CHART_ROW(kParamCcdRotation, ccd_rotation),
        CHART_ROW(kParamViewOffset, view_offset),
        CHART_ROW(kParamComPort, com_port),
        CHART_ROW(kParamDrawnCentre, drawn_centre),
        CHART_ROW(kParamTrackTickRows, track_tick_rows),
        CHART_ROW(kParamClassBits, class_bits),
        CHART_ROW(kParamClassFaintLimits, class_faint_limits),
        CHART_ROW(kParamClockBits, clock_bits),
        CHART_ROW(kParamFlipBits, flip_bits),
        CHART_ROW(kParamZoomFreeze, zoom_freeze),
        CHART_ROW(kParamObserverBody, observer_body),
        CHART_ROW(kParamTimeFormat, time_format),
        CHART_ROW(kParamZoneCode, zone_code),
        CHART_ROW(kParamFrame, frame),
        CHART_ROW(kParamZoomWidths, zoom_widths),
        SURFACE_ROW(kParamStarSizeCount, star_size_count),
        SURFACE_ROW(kParamDisplayMode, display_mode),
        CHART_ROW(kParamFoundKind, found.kind),
        {kParamPalette, "palette", Holds::Int, [](ChartState*) -> void* { return palette_entries(); }},
        CHART_ROW(kParamExtraRgbs, extra_rgbs),
        CHART_ROW(kParamFoundText, found.text),
        CHART_ROW(kParamFoundSubKind, found.sub_kind),
        CHART_ROW(kParamCcdFieldSize, ccd_field_size),
        CHART_ROW(kParamCcdFramePosition, ccd_frame_position),
        CHART_ROW(kParamLinearScale, projection.linear_scale),
        SURFACE_ROW(kParamOutputKind, output_kind),
        CHART_ROW(kParamMargins, margins),
        CHART_ROW(kParamClassColours, class_colours),
        CHART_ROW(kParamClassColoursAlternate, class_colours_alternate),
        SURFACE_ROW(kParamRgbDirect, rgb_direct),
        CHART_ROW(kParamDpiAcross, dpi_across),
        CHART_ROW(kParamDpiDown, dpi_down),
        CHART_ROW(kParamFoundExtra, found.extra),
        CHART_ROW(kParamProjectionType, projection.type),
        CHART_ROW(kParamLegendLayout, legend_layout),
        CHART_ROW(kParamPlanetBits, planet_bits),
        SURFACE_ROW(kParamTextMode, text_mode),
        CHART_ROW(kParamCommandDelay, command_delay_ms),
        CHART_ROW(kParamFoundPosition, found.ra),
        CHART_ROW(kParamLastSelectionPosition, last_selection_position),
        CHART_ROW(kParamFollowedObject, followed_object),
        CHART_ROW(kParamFoundNumber, found.number),
        CHART_ROW(kParamEncoderStepsAxis1, encoder_steps_axis1),
        CHART_ROW(kParamEncoderStepsAxis2, encoder_steps_axis2),
        CHART_ROW(kParamEphemerisBits, ephemeris_bits),
        CHART_ROW(kParamEphemerisSunLimit, ephemeris_sun_limit),
        SURFACE_ROW(kParamSurfaceBackground, background),
        CHART_ROW(kParamHorizonBits, horizon_bits),
        // The eclipse elements' own first 32 bits.
        {kParamBesselian, "besselian", Holds::Int, [](ChartState* chart) -> void* { return chart->besselian; }},
        CHART_ROW(kParamEarthMap, earth_map),
        CHART_ROW(kParamInverseBackground, inverse_background),
        CHART_ROW(kParamBackgroundColour, background_colour),
        CHART_ROW(kParamBaudRate, baud_rate),
        CHART_ROW(kParamGeocentric, geocentric),
        CHART_ROW(kParamTemperature, temperature),
        CHART_ROW(kParamHumidity, humidity),
        CHART_ROW(kParamPressure, pressure),
        CHART_ROW(kParamPlaceFormat, place_format),
        CHART_ROW(kParamHorizonColour, horizon_colour),
        CHART_ROW(kParamAzimuthConvention, azimuth_convention),
        {kParamTleFileName, "tle_file_name", Holds::Text,
         [](ChartState* chart) -> void* { return chart->tle_file_name; }},
        CHART_ROW(kParamMpcorbEpoch, mpcorb_epoch),
        SURFACE_ROW(kParamStoredSetting, stored_setting),
        CHART_ROW(kParamOutlineShadeLow, outline_shade_low),
        CHART_ROW(kParamOutlineShadeHigh, outline_shade_high),
        CHART_ROW(kParamClockTolerance, clock_tolerance),
        CHART_ROW(kParamViewVelocity, view_velocity),
        CHART_ROW(kParamViewAcceleration, view_acceleration),
        CHART_ROW(kParamViewAccelerationExtra, view_acceleration_extra),
        CHART_ROW(kParamEdgeLabelBits, edge_label_bits),
        CHART_ROW(kParamProperMotionYears, proper_motion_years),
        CHART_ROW(kParamPlanetMeridianSpacing, planet_meridian_spacing),
        CHART_ROW(kParamMapStretchLow, map_stretch_low),
        CHART_ROW(kParamMapStretchHigh, map_stretch_high),
        CHART_ROW(kParamFoundId1, found.ids[1]),
        CHART_ROW(kParamFoundDetail, found.detail),
        CHART_ROW(kParamMotionLineDays, motion_line_days),
        CHART_ROW(kParamCcdColumns, ccd_columns),
        CHART_ROW(kParamCcdRows, ccd_rows),
        CHART_ROW(kParamCcdCamera, ccd_camera),
        CHART_ROW(kParamFocalLength, focal_length),
        CHART_ROW(kParamLayerWidthWindows, layer_width_windows),
        CHART_ROW(kParamZoneName, zone_name),
        CHART_ROW(kParamSiteText, site_text),
        CHART_ROW(kParamPlanetContrast, planet_contrast),
        CHART_ROW(kParamClassHigh, class_high),
        CHART_ROW(kParamClassLow, class_low),
        CHART_ROW(kParamColourWords, colour_words),
        CHART_ROW(kParamEphemerisRows, ephemeris_rows),
        CHART_ROW(kParamTrackPoints, track_points),
        CHART_ROW(kParamStartupFlags, startup_flags),
        CHART_ROW(kParamTrackLabelRows, track_label_rows),
        CHART_ROW(kParamFieldCircleCount, field_circle_count),
        CHART_ROW(kParamImageIndexLow, image_index_low),
        CHART_ROW(kParamImageIndexHigh, image_index_high),
        CHART_ROW(kParamImageNegative, image_negative),
        CHART_ROW(kParamNightPlanetPercent, night_planet_percent),
        CHART_ROW(kParamDeepSkyBits, deep_sky_bits),
        CHART_ROW(kParamTrackDays, track_days),
        CHART_ROW(kParamCcdGridColumns, ccd_grid_columns),
        CHART_ROW(kParamCcdGridRows, ccd_grid_rows),
        CHART_ROW(kParamHelpColours, help_colours),
        CHART_ROW(kParamSmallVarWidth, small_var_width),
        CHART_ROW(kParamUserCatalogueBand, user_catalogue_band),
        CHART_ROW(kParamStarColourSaturation, star_colour_saturation),
        CHART_ROW(kParamFieldCircleColours, field_circle_colours),
        SURFACE_ROW(kParamNightTint, tint),
        CHART_ROW(kParamSecondZoneCode, second_zone_code),
        CHART_ROW(kParamSecondZoneName, second_zone_name),
        CHART_ROW(kParamSecondTimeFormat, second_time_format),
        CHART_ROW(kParamCurrentOverlayFile, current_overlay_file),
        CHART_ROW(kParamPrintScale, print_scale),
        CHART_ROW(kParamEphemerisWholeStep, ephemeris_whole_step),
        CHART_ROW(kParamFoundId2, found.ids[2]),
        CHART_ROW(kParamFoundId3, found.ids[3]),
        CHART_ROW(kParamFoundId0, found.ids[0]),
        CHART_ROW(kParamRefraction, refraction_on),
        CHART_ROW(kParamAsteroidLabelForm, asteroid_label_form),
        SURFACE_ROW(kParamStarRings, star_rings),
        CHART_ROW(kParamEclipseMarksPerLabel, eclipse_marks_per_label),
        CHART_ROW(kParamCaptionLines, caption_lines),
        CHART_ROW(kParamPrinterSetting, printer_setting),
    };
    // The loops below write to the engine's shared palette, so its first entry is kept here and
    // put back at the end. Freeing the chart would not restore it.
    const int palette_first = palette_entries()[0];
    // Indexed by the value of Holds, so the order here has to be the order of that enum. A new
    // kind has to be added at the same place in both.
    const ParamType stored_as[] = {PARAM_INT,   PARAM_UNSIGNED, PARAM_DOUBLE,
                                   PARAM_INT16, PARAM_TEXT,     PARAM_TEXT_LIST};
    bool has_row[kParamCount + 1] = {};
    // First every parameter is set, then every field read: a store that spills into a
    // neighbour's field shows in the neighbour's row.
    for (const FieldRow& r : rows) {
        SCOPED_TRACE(r.field);
        has_row[r.n] = true;
        const ParamType type = param_info(r.n).type;
        // These two are reached through pointers and have reference types of their own in the
        // parameter table, so their types cannot follow from the kind of data behind them.
        if (r.n != kParamBesselian && r.n != kParamTleFileName) {
            EXPECT_EQ(type, stored_as[int(r.holds)]) << r.n;
        }
        EXPECT_EQ(api_param_address(slot, r.n), r.at(c)) << r.n;
        switch (r.holds) {
        case Holds::Int:
        case Holds::Unsigned:
            // The value is different for each parameter, so a store at the wrong field is noticed.
            // Being above 65535 it also shows a field that keeps no more than 16 bits.
            EXPECT_EQ(api_set_param_int(slot, r.n, 100000 + r.n), r.at(c)) << r.n;
            break;
        case Holds::Double:
            // A quarter is exact in binary, so the values can be compared with == later. The
            // fraction also shows a double that went through an integer on its way.
            EXPECT_EQ(api_set_param_double(slot, r.n, r.n + 0.25), r.at(c)) << r.n;
            break;
        case Holds::Int16: {
            // A 16-bit field is set with the text command here, for example "139,-139". The
            // negative number fits the field and is distinct for each parameter, and reading it
            // back also proves that the sign is kept.
            const std::string command = std::to_string(r.n) + "," + std::to_string(-r.n);
            EXPECT_EQ(api_set_param_text(slot, command.c_str()), 0) << r.n;
            break;
        }
        case Holds::Text:
            // The text is written straight through the parameter's address, which is what a caller
            // holding that address would do. Five bytes are enough for the letter, three digits
            // and the closing zero, as in "t176".
            std::snprintf(static_cast<char*>(api_param_address(slot, r.n)), 5, "t%d", r.n);
            break;
        case Holds::TextList: // owned texts: neither stored nor read as numbers
            EXPECT_EQ(api_set_param_int(slot, r.n, 1), nullptr) << r.n;
            EXPECT_EQ(api_get_param_int(slot, r.n), -1) << r.n;
            break;
        }
    }
    for (const FieldRow& r : rows) {
        SCOPED_TRACE(r.field);
        const void* field = r.at(c);
        switch (r.holds) {
        case Holds::Int:
        case Holds::Unsigned: {
            int32_t v;
            // Copying the raw 32 bits lets signed and unsigned fields share one check. The value
            // is then read a second time through the entry point, so the field and the accessor
            // must both agree with what was set.
            std::memcpy(&v, field, sizeof v);
            EXPECT_EQ(v, 100000 + r.n) << r.n;
            EXPECT_EQ(api_get_param_int(slot, r.n), 100000 + r.n) << r.n;
            break;
        }
        case Holds::Double:
            EXPECT_EQ(*static_cast<const double*>(field), r.n + 0.25) << r.n;
            EXPECT_EQ(api_get_param_double(slot, r.n), r.n + 0.25) << r.n;
            break;
        case Holds::Int16:
            EXPECT_EQ(*static_cast<const int16_t*>(field), -r.n) << r.n;
            break;
        case Holds::Text:
            EXPECT_STREQ(static_cast<const char*>(field), ("t" + std::to_string(r.n)).c_str()) << r.n;
            break;
        case Holds::TextList:
            break;
        }
    }
    // The shell's text command: an integer for an integer field, a number for a double one
    // (the eclipse elements are not set from a number).
    for (const FieldRow& r : rows) {
        if (r.n == kParamBesselian) continue;
        if (r.holds != Holds::Int && r.holds != Holds::Unsigned && r.holds != Holds::Double) continue;
        SCOPED_TRACE(r.field);
        // A third round over the numeric rows, now with text. The value 30 differs from what the
        // first round stored, so a command that reports 0 without storing anything is caught.
        const std::string command = std::to_string(r.n) + ",30";
        EXPECT_EQ(api_set_param_text(slot, command.c_str()), 0) << r.n;
        if (r.holds == Holds::Double) {
            EXPECT_EQ(*static_cast<const double*>(r.at(c)), 30.0) << r.n;
        } else {
            EXPECT_EQ(*static_cast<const int32_t*>(r.at(c)), 30) << r.n;
        }
    }
    // Checks the table in both directions: a parameter with a type but no row fails, and so does a
    // row for a number that names nothing. Adding a parameter therefore means adding a row above.
    for (int n = 1; n <= kParamCount; ++n)
        EXPECT_EQ(has_row[n], param_info(n).type != PARAM_NONE) << "parameter " << n;
    palette_entries()[0] = palette_first;
}

TEST_F(ChartEngineTest, PaletteSetsTheDialogColoursOfTheDisplayMode) {
    write_startup("");
    const int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    ChartState* c = chart_at(slot);
    // Differs from the tint a new chart has, 0x0000FF. The text colour found for modes 2 and 3
    // must therefore come from the surface and not from a constant.
    c->surface->tint = 0x0000C0;
    // Modes 2 and 3 are night vision: black dialogs with text in the tint; the others grey.
    const struct {
        int mode, background, text;
    } cases[] = {{2, 0x000000, 0x0000C0}, {3, 0x000000, 0x0000C0}, {0, 0xC0C0C0, 0}, {1, 0xC0C0C0, 0},
                 {4, 0xC0C0C0, 0}};
    for (const auto& k : cases) {
        // Colours that no case expects are set first, so a reload that leaves the dialog colours
        // alone fails in each mode instead of passing on the result of the previous one.
        gdi_set_dialog_colours(0x123456, 0x654321);
        c->surface->display_mode = k.mode;
        EXPECT_EQ(api_reload_palette(slot), 0);
        int background = -1, text = -1;
        gdi_get_dialog_colours(&background, &text);
        EXPECT_EQ(background, k.background) << k.mode;
        EXPECT_EQ(text, k.text) << k.mode;
    }
    // The dialog colours outlive the chart, so the test goes back to the normal mode and reloads
    // the palette before it ends. Later tests would otherwise start with the night colours.
    c->surface->display_mode = 0;
    load_palette(c);
    tint_system_colours(0, 0);
}

TEST_F(ChartEngineTest, EntryPointBehaviour) {
    write_startup("");
    int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    ChartState* c = chart_at(slot);

    // Time step: the default followed object only advances the time.
    c->chart_jd = 2451545.0;
    c->animation_step = 0.5;
    c->projection.centre_ra = 1.0;
    EXPECT_EQ(api_time_step(slot), 1);
    EXPECT_EQ(c->chart_jd, 2451545.5);
    EXPECT_EQ(c->projection.centre_ra, 1.0);
    // With this followed object the step is not taken: the call gives 0 and the time stays at
    // 2451545.5. A result of 1 is what tells the caller that the time has moved on.
    c->followed_object = 0;
    EXPECT_EQ(api_time_step(slot), 0);
    EXPECT_EQ(c->chart_jd, 2451545.5);

    // Grids: number 4 is record 5; number 7 is record 8 and has no record.
    ApiGridRecord g{};
    c->grids[5].epoch = 1950.0;
    EXPECT_EQ(api_get_grid(slot, 4, &g), 1950.0);
    EXPECT_EQ(g.number, 5);
    // A grid without a record gives 0.0, but the number in the caller's record is filled in all
    // the same. The return value and not the record therefore tells whether the grid exists.
    EXPECT_EQ(api_get_grid(slot, 7, &g), 0.0);
    EXPECT_EQ(g.number, 8);
    g.number = 8;
    EXPECT_EQ(api_set_grid(slot, &g, 2000.0), -2);
    // Writing goes by the record number itself: number 2 lands in grids[2], while the reader above
    // adds one to the number it is given. Passing back a record that was just read therefore needs
    // no conversion.
    g = ApiGridRecord{2, {'J', 1, 2, 0, 0x00FF00}, {3, 4}};
    EXPECT_EQ(api_set_grid(slot, &g, 2000.0), 0);
    EXPECT_EQ(c->grids[2].system, 1);
    EXPECT_EQ(c->grids[2].colour, 0x00FF00);

    // Caption lines.
    EXPECT_EQ(api_add_caption(slot, nullptr), 679);
    // A null text clears the captions. With nothing to clear it gives 679, as just checked, and
    // after lines were added it gives 0 and leaves the first line null.
    EXPECT_EQ(api_add_caption(slot, "one"), 0);
    EXPECT_STREQ(c->caption_lines[0], "one");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(api_add_caption(slot, "more"), 0);
    EXPECT_EQ(api_add_caption(slot, nullptr), 0);
    EXPECT_EQ(c->caption_lines[0], nullptr);

    // Identify: the pick block is reset and the pass mode put back.
    char text[400] = "";
    // The y of a given point is counted from the bottom and the pick works from the top. On a
    // chart 80 pixels high, 30.2 becomes 49.8 and is cut to 49, and x is cut from 12.7 to 12.
    const double point[2] = {12.7, 30.2};
    api_set_chart_size(slot, 100, 80);
    EXPECT_EQ(api_identify_object(slot, point, 0, text, 0), 0);
    EXPECT_EQ(c->found.cursor_x, 12);
    EXPECT_EQ(c->found.cursor_y, 49);
    EXPECT_EQ(c->found.found_x, 100);
    // This is the text when the pick pass finds nothing, so a caller sees a defined text and not
    // that of an earlier pick.
    EXPECT_STREQ(c->found.text, "Rubbish");
    EXPECT_EQ(c->pass_mode, Pass::kDraw);
    // With a last argument of 1 the search goes on from the previous pick: the floor is set just
    // above the last best value, 5 + 0.000001, so that the same object does not win again.
    c->pick_best = 5.0;
    api_identify_object(slot, point, 0, text, 1);
    EXPECT_DOUBLE_EQ(c->pick_floor, 5.000001);
    // A sky position given for a pixel is picked at that pixel, whichever side of it the
    // position's rounding brings it back.
    for (const double nudge : {-1e-9, 1e-9}) {
        // The pixel is shifted by a billionth to either side, as rounding might do. Cutting
        // 39.999999999 would give 39, so a position that came from the sky has to be brought to
        // its pixel before the fraction is dropped. The expected row is 80 - 30 = 50.
        const double clicked[2] = {40 + nudge, 30 - nudge};
        double sky[2];
        api_screen_to_sky(slot, sky, clicked);
        api_identify_object(slot, sky, 1, text, 0);
        EXPECT_EQ(c->found.cursor_x, 40) << nudge;
        EXPECT_EQ(c->found.cursor_y, 80 - 30) << nudge;
    }

    // Cross-hair toggle flips the cross-hair bit unless draw-only.
    api_toggle_crosshair(slot, nullptr, 0);
    EXPECT_EQ(c->feature_bits & kFeatureCrossHair, 1u);
    // A last argument of 1 draws the cross-hair without changing the setting, so the bit is still
    // on. A caller can repaint it this way without keeping count of its calls.
    api_toggle_crosshair(slot, nullptr, 1);
    EXPECT_EQ(c->feature_bits & kFeatureCrossHair, 1u);

    // TLE file: trailing blanks cut, the cache file deleted.
    write_file("cache/temp.3le", "x");
    set_tle_file(c, "visual.tle   ");
    EXPECT_STREQ(c->tle_file_name, "visual.tle");
    EXPECT_FALSE(exists("cache/temp.3le"));

    // The legend needs its feature bit.
    EXPECT_EQ(api_draw_legend(slot, nullptr, nullptr, -1.0), -1);
    c->feature_bits |= kFeatureLegend;
    EXPECT_EQ(api_draw_legend(slot, nullptr, nullptr, -1.0), 0);
    // A null device is accepted: the redraw runs through and succeeds. The progress flag must be
    // down afterwards, since it would otherwise block the redraws that follow.
    EXPECT_EQ(api_redraw(slot, nullptr), 0);
    EXPECT_FALSE(redraw_in_progress());
}

namespace {

// Abort tests that the redraw runs between its layers, standing in for engine work that
// happens during a redraw.
int inner_redraw_result = 0;
bool inner_redraw_running = false;
int inner_calls = 0;
// The abort test is polled many times in one redraw, so the nested call is made on the first poll
// only. It asks for slot 0, which is why the test insists that its chart has that slot. Returning
// 0 lets the outer redraw carry on to its end.
int redraw_from_inside(ChartState*) {
    if (inner_calls++ == 0) {
        inner_redraw_running = redraw_in_progress();
        inner_redraw_result = api_redraw(0, nullptr);
    }
    return 0;
}
// What operator new does when the system has no memory left: it calls the new-handler, and
// throws std::bad_alloc when there is none.
int allocation_fails(ChartState*) {
    // The handler found here is the one in force during the redraw, not necessarily the test's
    // own. The standard operator new calls the handler again and again until memory turns up; this
    // one calls it once and then throws, so a handler that simply returns cannot hang the test.
    if (std::new_handler handler = std::get_new_handler())
        handler();
    throw std::bad_alloc();
}

} // namespace

TEST_F(ChartEngineTest, RedrawGuardRefusesASecondRedrawWhileOneRuns) {
    write_startup("");
    const int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    set_chart_size(chart_at(slot), 400, 300);
    chart_at(slot)->abort_callback = redraw_from_inside;
    // The counters live outside the test, so they are reset before the redraw. Without this a
    // second run of the test in the same process would not make the nested call.
    inner_calls = 0;
    inner_redraw_result = 0;
    EXPECT_EQ(api_redraw(slot, nullptr), 0);
    // If the abort test had not been polled, the checks after this would look at the starting
    // values and say nothing about the guard.
    ASSERT_GT(inner_calls, 0) << "the redraw never polled its abort test";
    EXPECT_TRUE(inner_redraw_running);
    EXPECT_EQ(inner_redraw_result, -1);
    EXPECT_FALSE(redraw_in_progress());
    EXPECT_EQ(api_redraw(slot, nullptr), 0); // the guard was released
}

TEST_F(ChartEngineTest, AllocationFailureEndsTheCallWithItsFailureValue) {
    write_startup("");
    const int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    ChartState* c = chart_at(slot);
    set_chart_size(c, 400, 300);
    RecordingDc dc;
    dc.w = 400;
    dc.h = 300;
    // Serves as a marker: finding it again after the failed calls shows that the engine's own
    // handler was taken off although the call ended by an exception.
    auto previous = [] {};
    std::set_new_handler(previous);
    c->abort_callback = allocation_fails;
    char text[400] = "unchanged";
    const double point[2] = {10, 10};
    struct Call {
        const char* name;
        std::function<int()> run;
    };
    // Two entry points that run the redraw are tried, one drawing and one picking. The pick also
    // has a pass mode to put back, and the caller's text must stay as it was.
    const Call calls[] = {
        {"redraw", [&] { return api_redraw(slot, &dc); }},
        {"identify", [&] { return api_identify_object(slot, point, 0, text, 0); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_EQ(call.run(), -1);
        EXPECT_EQ(std::get_new_handler(), previous);
        EXPECT_FALSE(redraw_in_progress());
        // The device belongs to the caller and may be gone after the call, so the surface must not
        // keep it. The pass mode has to be back at drawing, or the next redraw would run as a
        // pick.
        EXPECT_EQ(c->surface->dc, nullptr);
        EXPECT_EQ(c->pass_mode, Pass::kDraw);
    }
    EXPECT_STREQ(text, "unchanged");
    // The engine goes on: the next redraw runs.
    c->abort_callback = abort_requested;
    EXPECT_EQ(api_redraw(slot, &dc), 0);
    std::set_new_handler(nullptr);
}

TEST_F(ChartEngineTest, LegendWithAPositionIsTheCursorReadOut) {
    write_startup("");
    const int slot = api_create_chart();
    ASSERT_EQ(slot, 0);
    ChartState* c = chart_at(slot);
    set_chart_size(c, 800, 600);
    c->feature_bits |= kFeatureLegend;
    c->legend_bits = 0xFFFF;
    RecordingDc dc;
    dc.w = 800;
    dc.h = 600;
    // Draws the legend and collects what was written. From each recorded call that begins with
    // "text " the next word is cut off, so a call of the form "text A B" leaves " B" and the same
    // item compares equal between two drawings when that word differs. A recorded text call must
    // have a blank after that word, or substr would throw.
    auto texts = [&](const double* position) {
        dc.calls.clear();
        EXPECT_EQ(api_draw_legend(slot, &dc, position, -1.0), 0);
        std::vector<std::string> out;
        for (const std::string& call : dc.calls)
            if (call.rfind("text ", 0) == 0) out.push_back(call.substr(call.find(' ', 5)));
        return out;
    };
    const std::vector<std::string> whole = texts(nullptr);
    // A point away from the centre in both coordinates, so its position reads differently from the
    // centre's in the full legend. The test needs at least one such new text.
    const double cursor[2] = {c->projection.centre_ra - 0.3, c->projection.centre_dec + 0.2};
    const std::vector<std::string> read_out = texts(cursor);
    ASSERT_FALSE(read_out.empty());
    // Only the position, time and scale items, and the position is the cursor's.
    EXPECT_LT(read_out.size(), whole.size());
    bool new_text = false;
    for (const std::string& t : read_out)
        if (std::find(whole.begin(), whole.end(), t) == whole.end()) new_text = true;
    EXPECT_TRUE(new_text);
}

TEST_F(ChartEngineTest, FontSizeFollowsTheTextHeight) {
    write_startup("");
    // Files of the right size filled with zeros. The test looks at sizes and pointers, not at the
    // shape of the letters, so the content does not matter.
    write_file("text/bitfont", std::string(BITFONT_BYTES, '\0'));
    write_file("text/bigfont", std::string(BIGFONT_BYTES, '\0'));
    int slot = api_create_chart();
    ChartState* c = chart_at(slot);
    ASSERT_NE(c->surface->bitmap_font, nullptr);
    struct Case {
        int height, font_class, glyph_width, glyph_height;
    };
    // The pairs sit on both sides of the limits: 11 and 12, then 23 and 24. The last row goes from
    // the largest font back to the smallest, so the size has to shrink as well as grow.
    const Case cases[] = {
        {11, 0, 8, 16}, {12, 2, 16, 32}, {23, 2, 16, 32}, {24, 3, 32, 64}, {5, 0, 8, 16}};
    for (const Case& k : cases) {
        c->surface->char_height = k.height;
        // -1 asks for the size to be worked out from the text height set just before. Any other
        // value the test uses names a size directly.
        EXPECT_EQ(api_set_font_size(slot, -1), 0);
        EXPECT_EQ(c->surface->font_class, k.font_class) << k.height;
        EXPECT_EQ(c->surface->glyph_width, k.glyph_width);
        EXPECT_EQ(c->surface->glyph_height, k.glyph_height);
    }
    uint8_t* font = c->surface->bitmap_font;
    api_set_font_size(slot, 0); // the same size: not reloaded
    EXPECT_EQ(c->surface->bitmap_font, font);
}

TEST_F(ChartEngineTest, AbortTestLatchesSpaceOrEsc) {
    write_startup("");
    int slot = api_create_chart();
    ChartState* c = chart_at(slot);
    // Static because the query is a plain function pointer: a lambda that captured a local
    // variable could not be passed. It answers for Esc alone and reports the other keys as up.
    static int state = 0;
    KeyStateQuery old = set_key_state_query([](int key) { return key == 0x1B ? state : 0; });
    EXPECT_EQ(abort_requested(c), 0);
    state = 0x8000; // down, but not pressed since the last query
    EXPECT_EQ(abort_requested(c), 0);
    // The values follow the Windows key state: 0x8000 means the key is down, and the lowest bit
    // that it was pressed since the last query. Both are set here, and the abort is taken.
    state = 0x8001;
    EXPECT_EQ(abort_requested(c), 1);
    state = 0;
    EXPECT_EQ(abort_requested(c), 1); // latched
    // While an eclipse path is being worked on, the test answers 0 even though a key press was
    // latched.
    c->eclipse_path_active = 1;
    EXPECT_EQ(abort_requested(c), 0);
    c->eclipse_path_active = 0;
    // A call without a chart answers 0, and so does the chart's own test after it, although the
    // key state has not changed since the latched 1. The latch is gone at this point.
    EXPECT_EQ(abort_requested(nullptr), 0);
    EXPECT_EQ(abort_requested(c), 0);
    // The key query is shared by the whole process, so the previous one is put back. The test's
    // lambda would otherwise go on answering for later tests.
    set_key_state_query(old);
}

TEST_F(ChartEngineTest, AsteroidCounts) {
    write_startup("");
    int slot = api_create_chart();
    ChartState* c = chart_at(slot);
    write_file("root/asteroid/astnum", "41552 5 6 7\n"); // no edition: it follows the count
    // The first number, 41552, decides the edition and the numbered count, 7 and 9142, before it
    // is cut to 32760. Capping it first would look up the wrong edition.
    EXPECT_EQ(count_asteroids(c), 0);
    EXPECT_EQ(engine_state.asteroid_total, 32760); // capped after the edition look-up
    EXPECT_EQ(engine_state.asteroid_numbered, 9142);
    EXPECT_EQ(engine_state.data_edition, 7);
    write_file("root/asteroid/astnum", "100 200000 0 0 5\n");
    count_asteroids(c);
    // With five numbers in the file, the second is the numbered count and the fifth the edition.
    // The cap of 32760 applies to the total and not to this count, so 200000 is kept.
    EXPECT_EQ(engine_state.asteroid_numbered, 200000);
    EXPECT_EQ(engine_state.data_edition, 5);
    // Whether the star files can go by it: an edition of 6 to 9, stated or implied by a
    // numbered count; an empty or damaged file states and implies none.
    struct Case {
        const char* text;
        bool known;
    } cases[] = {{"41552 5 6 7\n", true}, {"0 0 0 0 8\n", true}, {"100 200000 0 0 5\n", false},
                 {"", false}, {"\x01\x02garbage", false}, {"12\n", false}};
    for (const Case& k : cases) {
        write_file("root/asteroid/astnum", k.text);
        count_asteroids(c);
        EXPECT_EQ(engine_state.data_edition_known, k.known) << k.text;
    }
    std::filesystem::remove(folder / "root/asteroid/astnum");
    EXPECT_EQ(count_asteroids(c), -1);
    // Without the count file the total comes from the size of "astorb". The file holds 40000
    // records of 265 bytes, and the count is capped at 32760 like one read from "astnum".
    write_file("root/asteroid/astorb", std::string(265 * 40000, ' '));
    EXPECT_EQ(count_asteroids(c), 0);
    EXPECT_EQ(engine_state.asteroid_total, 32760);
    c->mpcorb_epoch = 2455000; // no MPCORB conversion available: the set is dropped
    EXPECT_EQ(rebuild_asteroid_files(c), -1);
    // A failed rebuild resets the epoch to 0, so the chart does not go on as if it had elements
    // for 2455000.
    EXPECT_EQ(c->mpcorb_epoch, 0);
    EXPECT_EQ(edition_for_numbered(12656), 8);
    EXPECT_EQ(edition_for_numbered(100000), 9);
    // One below the 9142 that went with edition 7 above, so this checks the edge between editions
    // 6 and 7.
    EXPECT_EQ(edition_for_numbered(9141), 6);
}

// The actions that load, save and go back through charts, run the list pass, write the
// PostScript page, recount the asteroids or take a TLE file reach the drive through what
// start-up registers with the commands.
TEST_F(ChartEngineTest, ActionsThatNeedTheDriveReachIt) {
    write_startup("");
    ChartState* c = chart_at(api_create_chart());
    ASSERT_NE(c, nullptr);
    // Saves the chart with an unusual site height and then puts the old height back in memory. The
    // number can return to the chart only by loading that file, so it serves as a marker for the
    // load actions.
    auto stored_with_height = [&](const std::string& name, double height) {
        const double kept = c->site_height;
        c->site_height = height;
        EXPECT_EQ(write_chart_settings(c, name.c_str(), nullptr), 0) << name;
        c->site_height = kept;
    };
    // prepare runs just before the action and done just after it. The cases share one chart and
    // run in order, so each uses a mark of its own, such as the heights 71, 72 and 73, and cannot
    // pass on what an earlier case left.
    struct Case {
        const char* what;
        int action;
        const char* text;
        std::function<void()> prepare;
        std::function<bool()> done;
    } cases[] = {
        {"load a chart", kActionLoadSettings, "saved",
         [&] { stored_with_height("saved", 71); }, [&] { return c->site_height == 71; }},
        {"reload", kActionHistoryReload, "",
         [&] { stored_with_height(back_history_file_name(back_history_counter()), 72); },
         [&] { return c->site_height == 72; }},
        {"go back", kActionHistoryBack, "",
         [&] {
             // The counter is the number of the next file to write, so at 5 the latest file is
             // number 4 and going back means loading number 3. The counter must then be 3 as well,
             // so that history goes on from there.
             set_back_history_counter(5);
             stored_with_height(back_history_file_name(3), 73);
         },
         [&] { return c->site_height == 73 && back_history_counter() == 3; }},
        {"TLE file", kActionTleFile, "sats.tle", [&] { write_file("sats.tle", "ISS\n"); },
         [&] { return c->tle_file_name && std::strcmp(c->tle_file_name, "sats.tle") == 0; }},
        {"PostScript page", kActionWritePostScript, "page.ps", [] {},
         [&] { return exists("page.ps"); }},
        {"list pass", kActionListObjects, "6", [] {}, [&] { return exists("remarks.txt"); }},
        {"asteroid counts", kActionElementSource, "",
         [&] {
             c->mpcorb_epoch = 1; // switched off: the shipped counts are read again
             write_file("root/asteroid/astnum", "100 200000 0 0 5\n");
             // Set to 0 first, so the 200000 found afterwards must have been read by the action
             // and cannot be left from the start.
             engine_state.asteroid_numbered = 0;
         },
         [&] { return engine_state.asteroid_numbered == 200000; }},
    };
    for (Case& k : cases) {
        k.prepare();
        // The action takes a writable buffer of this size and not a constant text, so each case
        // copies its text into a fresh one.
        char text[kActionTextSize] = {};
        std::strcpy(text, k.text);
        do_action(c, k.action, text);
        EXPECT_TRUE(k.done()) << k.what;
    }
}

} // namespace
