// Outside-program actions: the argument lists of fetchsky2, Ghostscript, drovik and vev built
// from the chart, the download list, the image-extraction size text, where the programs are
// found, that every value arrives as one argv item (no shell), and the failure line of a
// program that is not installed.
#include "commands/outside_programs.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/testing/recording_program.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/core/texts.h"
#include "engine/chart/zoom.h"
#include "platform/process.h"
#include "ephemkit/constants.h"

namespace {

using Args = std::vector<std::string>;

class OutsideProgramsTest : public WorkFolderTest {
  protected:
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    std::string saved_path;
    std::filesystem::path bin, record;

    void SetUp() override {
        WorkFolderTest::SetUp();
        // PATH may be unset, and building a string from a null pointer is undefined, hence the
        // check first.
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        bin = folder / "bin";
        record = folder / "record.bin";
        std::filesystem::create_directories(bin);
        // The folder is named here but not created. Until a test installs something in it, the
        // search finds nothing there and goes on to PATH.
        set_companion_folder((folder / "beside").string());
        // Stored RA 270 degrees (true RA 90), dec -20, a 2-degree field at level 5.
        chart->projection.centre_ra = 270 * kDegToRad;
        chart->projection.centre_dec = -20 * kDegToRad;
        chart->zoom_level = 5;
        // Widths count 3600000 per degree: level 5 is 2 degrees wide and level 6 is 1 degree.
        chart->zoom_widths[5] = 7200000;
        chart->zoom_widths[6] = 3600000;
        chart->chart_jd = 2451545.5;
        chart->animation_step = 1;
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        set_companion_folder("");
        WorkFolderTest::TearDown();
    }
    // Only the test's own folder on PATH (plus the system folders the stand-in needs).
    void path_with_bin_only() { setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1); }
};

TEST_F(OutsideProgramsTest, DownloadArgumentsByAction) {
    // A line holds an action number and then the options to append. The 2802 line stands behind
    // "end" to show that reading stops there.
    write_file("text/download.txt", "; catalogue downloads\n"
                                    "2800 -cII/246/out 2mass.txt\n"
                                    "2801\n"
                                    "end\n"
                                    "2802 -cI/297/out nomad.txt\n");
    // A 2 degree field on a square chart: the radius reaches its corners, 60 x sqrt(2) arc minutes.
    const Args base = {"fetchsky2", "90.000", "-20.000", "84.853"};
    auto with = [&](Args extra) {
        Args a = base;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // The two numbers differ just for 2796, which stands for a whole group of download items; the
    // called number then picks the line of download.txt.
    struct Case {
        int action, called;
        Args expected;
    } cases[] = {
        {2378, 2378, base},
        {2457, 2457, with({"-b"})},
        {2458, 2458, with({"-2"})},
        {2550, 2550, with({"-u"})},
        {2791, 2791, with({"-cI/304/out&-out.all=1", "cmc14.txt"})},
        {2796, 2800, with({"-cII/246/out", "2mass.txt"})}, // the line of the called number
        {2796, 2801, base},                                // a line with no options
        {2796, 2802, base},                                // after "end": not read
        {2796, 2850, base},                                // no line at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(download_arguments(chart.get(), c.action, c.called), c.expected) << c.called;
    // A number without a line in the list is no error and raises no message, unlike a list that is
    // missing altogether.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OutsideProgramsTest, DownloadListMissingIsReportedAndTheDownloadHasNoSuffix) {
    // The download still gets its position and radius; what is lost is the options, and one
    // message box names the file.
    EXPECT_EQ(download_arguments(chart.get(), 2796, 2800),
              (Args{"fetchsky2", "90.000", "-20.000", "84.853"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("download.txt"), std::string::npos);
}

// The radius is half the diagonal of the field, whose height follows from the pixel ratio. At 800
// x 400 a width of 2 degrees gives a height of 1, and sqrt(5) / 2 = 1.11803 degrees is 67.082 arc
// minutes. At 400 x 800 the height is 4 degrees, and sqrt(20) / 2 gives 134.164.
TEST_F(OutsideProgramsTest, DownloadRadiusReachesTheCornersOfTheFieldAndNoFurtherThan90Degrees) {
    struct Case {
        int width_px, height_px;
        double field_degrees;
        const char* radius;
    } cases[] = {
        {800, 400, 2, "67.082"},   // wide chart: half of sqrt(2^2 + 1^2) degrees
        {400, 800, 2, "134.164"},  // tall chart: the height is twice the width
        {0, 0, 2, "84.853"},       // no size known yet: taken as square
        {800, 600, 180, "5400.000"}, // a whole-sky chart asks for 90 degrees, not 10,800'
    };
    for (const Case& c : cases) {
        chart->width_px = c.width_px;
        chart->height_px = c.height_px;
        // Even 180 degrees gives 648,000,000, which still fits a 32-bit int.
        chart->zoom_widths[5] = static_cast<int>(c.field_degrees * 3600000);
        EXPECT_EQ(download_arguments(chart.get(), 2791, 2791)[3], c.radius) << c.width_px << "x" << c.height_px;
    }
    // The last row left the chart showing the whole sky, so the archive query must show the same
    // limit, here with two decimals.
    EXPECT_NE(eso_query_word(chart.get()).find("&radmax=5400.00"), std::string::npos);
}

TEST_F(OutsideProgramsTest, RightAscensionIsAlwaysInsideTheSky) {
    // The same centre stored as minus 90 degrees, and one just short of a full turn.
    chart->projection.centre_ra = -90 * kDegToRad;
    EXPECT_EQ(download_arguments(chart.get(), 2378, 2378)[1], "90.000");
    // A stored zero must give 0.000 and not a full turn of 360.000.
    chart->projection.centre_ra = 0;
    EXPECT_EQ(download_arguments(chart.get(), 2378, 2378)[1], "0.000");
    chart->projection.centre_ra = 359.5 * kDegToRad;
    EXPECT_EQ(download_arguments(chart.get(), 2378, 2378)[1], "0.500");
}

TEST_F(OutsideProgramsTest, ArchiveQueryIsLaidOutAtFixedPositions) {
    // 90 degrees of right ascension are 6 hours. The sign of the declination is percent-encoded,
    // %2D for minus and %2B for plus, while the plain '+' signs separate the sexagesimal fields.
    Args south = download_arguments(chart.get(), 2411, 2411);
    EXPECT_EQ(south,
              (Args{"fetchsky2", "-ga", "!ra=06+00+00.0&dec=%2D20+00+00.00&object=&radmax=84.85",
                    "eso_a2.dat"}));
    // 5.123456 degrees are 5 degrees, 7.40736 minutes, so 07 and 24.44 seconds. The right
    // ascension, 123.456789 / 15 = 8.23045 hours, gives 08, 13 and 49.6. Leading zeros keep each
    // field at its place.
    chart->projection.centre_dec = 5.123456 * kDegToRad;
    chart->projection.centre_ra = (360 - 123.456789) * kDegToRad; // true RA 08h13m49.6s
    const std::string north = eso_query_word(chart.get());
    EXPECT_EQ(north, "!ra=08+13+49.6&dec=%2B05+07+24.44&object=&radmax=84.85");
    // The downloader takes the word after "-ga " and its first character.
    EXPECT_EQ(join_command_line(south).find(" -ga !ra="), 9u);
}

TEST_F(OutsideProgramsTest, GhostscriptArgumentsFromTheDeviceList) {
    // Lays out a list line by columns: the name fills the first 9, the description runs up to
    // column 40 and the options follow. A description longer than 31 characters would make the
    // unsigned padding count wrap around.
    auto entry = [](std::string name, std::string description, std::string options) {
        name.resize(9, ' ');
        return (name + description).append(40 - 9 - description.size(), ' ') + options + "\n";
    };
    write_file("text/gsdevice.nam",
               "Device   Description                   Options\n" +
                   entry("pdfwrite", "PDF file", "-dCompatibilityLevel=1.4") +
                   entry("ljet4", "HP LaserJet 4", "-r600 -dNOSAFER \"-sPAPERSIZE=a4\"") +
                   "bbox\n");
    std::strcpy(chart->printer_port, "out.pdf");
    // Device 0 is the line after the heading, so the heading is not counted.
    chart->ghostscript_device = 0;
    EXPECT_EQ(ghostscript_arguments(chart.get()),
              (Args{"gs", "-dSAFER", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.4",
                    "-sOutputFile=out.pdf", "crzy.ps", "-c", "quit"}));
    chart->ghostscript_device = 1; // an option that would lift -dSAFER is dropped
    // The quotes around "-sPAPERSIZE=a4" group the item and are not passed on. The fixed -dSAFER
    // stays ahead of whatever the list adds.
    EXPECT_EQ(ghostscript_arguments(chart.get()),
              (Args{"gs", "-dSAFER", "-dNOPAUSE", "-sDEVICE=ljet4", "-r600", "-sPAPERSIZE=a4",
                    "-sOutputFile=out.pdf", "crzy.ps", "-c", "quit"}));
    // The "bbox" line ends long before the options column and must still be read as a device
    // without options.
    chart->ghostscript_device = 2;
    EXPECT_EQ(ghostscript_arguments(chart.get())[3], "-sDEVICE=bbox");
    chart->ghostscript_device = 9; // beyond the list: an empty entry
    EXPECT_EQ(ghostscript_arguments(chart.get())[3], "-sDEVICE=");
    chart->ghostscript_device = -1;
    EXPECT_TRUE(ghostscript_arguments(chart.get()).empty());
    EXPECT_EQ(print_through_ghostscript(chart.get()), 0);
    // Output ports that Ghostscript would hand to a shell are refused.
    chart->ghostscript_device = 0;
    // Ghostscript runs a command for an output name that starts with '|' or uses %pipe%. The third
    // port shows that the marker is found in capitals and in the middle of a name too.
    for (const char* port : {"|lpr", "%pipe%lpr", "x%PIPE%rm"}) {
        std::strcpy(chart->printer_port, port);
        EXPECT_TRUE(ghostscript_arguments(chart.get()).empty()) << port;
        EXPECT_EQ(print_through_ghostscript(chart.get()), 0) << port;
    }
}

TEST_F(OutsideProgramsTest, CompanionAndVevArguments) {
    engine_state.asteroid_numbered = 1000;
    engine_state.mpcorb_numbered = 0;
    // Double quotes group words into one item, and ';' is an ordinary character here.
    const char* text = "x \"a b\" c;d";
    // The items of the text come first. No object has been found, so the chart centre follows as
    // "-p" and the "-o" stays bare.
    EXPECT_EQ(companion_arguments(chart.get(), text),
              (Args{"drovik", "x", "a b", "c;d", "-porla", "-p90.000000,-20.000000", "-o"}));

    chart->ccd_columns = 100;
    chart->ccd_rows = 50;
    chart->ccd_grid_columns = 2;
    chart->ccd_grid_rows = 1;
    chart->ccd_field_size[0] = 0.5;
    chart->ccd_field_size[1] = 0.25;
    chart->focal_length = 1.5;
    chart->found.kind = 10004;
    chart->found.number = 433;
    std::strcpy(chart->found.text, "2004 MN4");
    // The pixel size is the field size over the pixel count, 0.5 / 100 and 0.25 / 50, both 0.005.
    // It is multiplied by the grid of 2 x 1, the focal length and one common factor, which gives
    // "-y6.649704,3.324852".
    char pixel[64];
    std::snprintf(pixel, sizeof pixel, "-y%lf,%lf", 2 * 0.005 * 1.5 * 443.31363000655966,
                  1 * 0.005 * 1.5 * 443.31363000655966);
    // A found object takes the place of the chart position: "-p" is gone and "-o" carries the
    // object. Number 433 is within the 1000 numbered asteroids, so it is passed by number.
    EXPECT_EQ(companion_arguments(chart.get(), ""),
              (Args{"drovik", "-porla", pixel, "-f1.500000", "-oa433"}));
    // An mpcorb epoch other than zero turns the small 'a' into a capital one.
    chart->mpcorb_epoch = 2459000;
    EXPECT_EQ(companion_arguments(chart.get(), "").back(), "-oA433");
    chart->found.number = 99942; // beyond the numbered ones: by name, one item with its blank
    EXPECT_EQ(companion_arguments(chart.get(), "").back(), "-oA2004 MN4");
    chart->found.kind = 10007;
    std::strcpy(chart->found.text, "C/2020 F3 (NEOWISE)");
    EXPECT_EQ(companion_arguments(chart.get(), "").back(), "-ocC/2020 F3 (NEOWISE)");
    // Kind 10007 is handed to drovik by name, but vev gets no arguments for it. An empty list
    // means there is nothing to start, so start_vev returns 0.
    EXPECT_TRUE(vev_arguments(chart.get()).empty());
    EXPECT_EQ(start_vev(chart.get()), 0);

    chart->found.kind = 10004;
    chart->found.number = 433;
    chart->animation_step = 0.25;
    // The date and the step are the chart's own, written with five decimals; the step of 0.25 days
    // becomes "-s0.25000".
    EXPECT_EQ(vev_arguments(chart.get()), (Args{"vev", "-a433", "-j2451545.50000", "-s0.25000"}));
}

TEST_F(OutsideProgramsTest, ValuesReachTheProgramAsArgvItemsWithoutAShell) {
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    install_recording_program(bin, "drovik", record);
    // Had a shell read this text, it would have run touch and id. Single quotes and backquotes
    // have no meaning to the splitter either, so 'q' keeps its quotes and just "two words" is
    // grouped.
    const std::string text = "x;touch pwned $(touch pwned2) 'q' \"two words\" `id`";
    EXPECT_EQ(run_outside_program_action(chart.get(), 2355, 2355, const_cast<char*>(text.c_str())),
              1);
    auto runs = recorded_runs(record);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].argv, (Args{"x;touch", "pwned", "$(touch", "pwned2)", "'q'", "two words",
                                  "`id`", "-porla", "-p90.000000,-20.000000", "-o"}));
    // Both sides are resolved, because the path of the work folder may itself go through a
    // symbolic link.
    EXPECT_EQ(std::filesystem::canonical(runs[0].folder), std::filesystem::canonical(folder));
    // These names are relative, so a touch that did run would have left its files in the work
    // folder.
    EXPECT_FALSE(exists("pwned"));
    EXPECT_FALSE(exists("pwned2"));
}

TEST_F(OutsideProgramsTest, DownloaderIsFoundBesideTheProgramThenOnPath) {
    path_with_bin_only();
    install_recording_program(folder / "beside", "fetchsky2", record);
    // The two copies write to different records, so the record that fills up tells which one was
    // started.
    install_recording_program(bin, "fetchsky2", folder / "path-record.bin");
    EXPECT_EQ(find_fetchsky2(), (folder / "beside" / "fetchsky2").string());
    EXPECT_EQ(run_outside_program_action(chart.get(), 2457, 2457, nullptr), 0);
    auto runs = recorded_runs(record);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].argv, (Args{"90.000", "-20.000", "84.853", "-b"}));

    // With the copy beside the program gone, the same search has to fall through to PATH.
    std::filesystem::remove(folder / "beside" / "fetchsky2");
    EXPECT_EQ(find_fetchsky2(), (bin / "fetchsky2").string());
    char text[81] = "";
    EXPECT_EQ(run_outside_program_action(chart.get(), 2411, 2411, text), 0);
    runs = recorded_runs(folder / "path-record.bin");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].argv.at(0), "-ga");
    // A start that succeeds leaves no failure line, so the file is not even created.
    EXPECT_FALSE(exists("debug.dat"));
    // Without a companion folder of our own the running program's folder is searched.
    set_companion_folder("");
    // On Linux /proc/self/exe links to the running test binary, which gives the expected folder
    // without fixing a build path.
    EXPECT_EQ(companion_folder(),
              std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

TEST_F(OutsideProgramsTest, ProgramsThatAreNotInstalledAreReportedInTheDebugFile) {
    path_with_bin_only();
    char text[81] = "";
    // The result does not tell whether the program started: the download action returns 0 here as
    // it does after a successful run, and the two below return 1 although nothing was found.
    EXPECT_EQ(run_outside_program_action(chart.get(), 2457, 2457, text), 0);
    chart->found.kind = 10004;
    chart->found.number = 7;
    engine_state.asteroid_numbered = 1000;
    EXPECT_EQ(run_outside_program_action(chart.get(), 2054, 2054, text), 1);
    std::strcpy(text, "-q \"my file\"");
    EXPECT_EQ(run_outside_program_action(chart.get(), 2355, 2355, text), 1);
    // Each failure adds a line in the order of the calls. Error 2 is ENOENT on Linux, no such
    // file. An item with a blank is shown in quotes, so the line can be split again.
    EXPECT_EQ(read_file("debug.dat"), "'fetchsky2 90.000 -20.000 84.853 -b' failed on error 2\n"
                                      "'vev -a7 -j2451545.50000 -s1.00000' failed on error 2\n"
                                      "'drovik -q \"my file\" -porla -oa7' failed on error 2\n");
    // What the log shows splits back into the same items.
    EXPECT_EQ(split_command_line(join_command_line({"a b", "c\"d", "e\\", "f\\\"g", "h"})),
              (Args{"a b", "c\"d", "e\\", "f\\\"g", "h"}));
}

// A width that is zero, missing or not finite is refused with 0. Text after a valid size does not
// matter, and a leading blank or an exponent is accepted, so "1e1x2" is 10 by 2.
TEST_F(OutsideProgramsTest, ImageExtractionReadsItsSizeText) {
    struct Case {
        int action;
        const char* text;
        int result;
    } cases[] = {
        {2057, "10x5 -x", 1},  {2057, "10", 1},         {2057, "0x5", 0}, {2057, "abc", 0},
        {2057, "00", 0},       {2057, "", 0},           {2057, "inf", 0}, {2057, ".x3", 0},
        {2057, "1e1x2", 1},    {2057, " 2.5x1.5\"", 1}, {2035, "12d", 1}, {2035, "0", 0},
        {2161, "whatever", 1}, // always "0,0": a zero size that still extracts
    };
    for (const Case& c : cases) {
        // The text goes through a writable buffer because the action may replace it, as the chart
        // field test below shows.
        char text[81];
        std::snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(run_outside_program_action(chart.get(), c.action, c.action, text), c.result)
            << c.action << " '" << c.text << "'";
    }
    // Exactly "0" deletes the USNO-A extract; two zeros do not.
    write_file("a10.dat", "x");
    char zeros[81] = "00";
    // "00" is read as a size of zero and refused, so the extract stays. The single "0" is a
    // command of its own and returns 1.
    EXPECT_EQ(extract_survey_image(chart.get(), 2057, zeros), 0);
    EXPECT_TRUE(exists("a10.dat"));
    char zero[81] = "0";
    EXPECT_EQ(extract_survey_image(chart.get(), 2057, zero), 1);
    EXPECT_FALSE(exists("a10.dat"));
}

// Sizes come out in arc minutes. A unit applies to both numbers: "3x2d" gives 3 x 60 = 180 and 2 x
// 60 = 120, and 2.5 arc seconds become 2.5 / 60.
TEST(ExtractionSize, UnitsAndTheDefaultHeight) {
    struct Case {
        const char* text;
        double width, height; // arc minutes
        const char* rest;
    } cases[] = {
        {"10x5 -x", 10, 5, " -x"},
        {"10", 10, 10, ""},           // no height: as wide as high
        {"8x0", 8, 8, ""},            // a zero height too
        {"2d", 120, 120, ""},         // degrees
        {"3x2d -q", 180, 120, " -q"}, // the unit after the height counts for both
        {"90\"", 1.5, 1.5, ""},       // arc seconds
        {"2.5x1.5\"", 2.5 / 60, 1.5 / 60, ""},
        {"1e1x2", 10, 2, ""},
    };
    for (const Case& c : cases) {
        // The starting values cannot come out of a valid text, so they show that all three results
        // were really written.
        double w = -1, h = -1;
        std::string rest = "unset";
        ASSERT_TRUE(read_extraction_size(c.text, false, &w, &h, &rest)) << c.text;
        EXPECT_NEAR(w, c.width, 1e-12) << c.text;
        EXPECT_NEAR(h, c.height, 1e-12) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
    double w = -1, h = -1;
    // The 'x' separates width and height here. The C library's strtod would read "0x5" as
    // hexadecimal five, yet it has to count as a zero width and be refused.
    EXPECT_FALSE(read_extraction_size("0x5", false, &w, &h, nullptr));
    // The flag admits a zero size, which the fixed "0,0" of action 2161 needs. It does not excuse
    // a text without a number, as the "abc" below shows.
    EXPECT_TRUE(read_extraction_size("0,0", true, &w, &h, nullptr));
    EXPECT_EQ(w, 0.0);
    EXPECT_FALSE(read_extraction_size("abc", true, &w, &h, nullptr));
}

TEST_F(OutsideProgramsTest, ChartFieldExtractionIsLimited) {
    // 40 x 30 arc minutes: 400 x 300 pixels at a tenth of an arc minute each.
    chart->width_px = 400;
    chart->height_px = 300;
    // The scale is in pixels per radian: 3437.7467 arc minutes make a radian, and each pixel
    // covers 0.1 of one. 400 x 300 pixels are therefore 40 x 30 arc minutes.
    chart->projection.scale = 3437.746770784939 / 0.1;
    char text[81] = "ignored";
    EXPECT_EQ(extract_survey_image(chart.get(), 2410, text), 1);
    // Without a setting both sides are cut to 15 arc minutes, and the result replaces the caller's
    // text. With a limit of 35, the width of 40 is cut and the height of 30 stays.
    EXPECT_STREQ(text, "15.0000x15.0000 -1");
    write_file("porla.dat", "MAX_DSS_DOWNLOAD=35\n");
    // The settings were in use before porla.dat was written, so they are released to let the next
    // extraction read the new limit.
    release_config_store();
    EXPECT_EQ(extract_survey_image(chart.get(), 2410, text), 1);
    EXPECT_STREQ(text, "35.0000x30.0000 -1");
}

TEST_F(OutsideProgramsTest, ImageToolFilesAreFetchedIntoTheWorkingFolder) {
    // The source files lie in realsky/ and utils/ below this root but are expected side by side in
    // the work folder, without their subfolders.
    const std::string root = (folder / "root").string() + "/";
    set_data_roots(root.c_str());
    for (const char* name : {"realsky/environ.dat", "realsky/get_dsse.dat", "realsky/get_dssd.dat",
                             "realsky/getimage.exe", "realsky/get_dss.exe", "utils/gzip386.exe"})
        write_file(std::string("root/") + name, "x");
    set_language_letter('d');
    char text[81] = "5";
    EXPECT_EQ(extract_survey_image(chart.get(), 2035, text), 1);
    // The language letter is shared by the whole program, so it goes back to the fixture's 'e' at
    // once.
    set_language_letter('e');
    for (const char* name :
         {"environ.dat", "get_dsse.dat", "get_dssd.dat", "getimage.exe", "gzip386.exe"})
        EXPECT_TRUE(exists(name)) << name;
    // Action 2035 does not bring this file along; the 2161 run below does, and it also replaces
    // the text "5" with "0,0".
    EXPECT_FALSE(exists("get_dss.exe"));
    EXPECT_EQ(extract_survey_image(chart.get(), 2161, text), 1);
    EXPECT_STREQ(text, "0,0");
    EXPECT_TRUE(exists("get_dss.exe"));
}

// The refused numbers sit right beside accepted ones: 2795 and 2896 lie just outside 2796 and
// 2895, 2034 is one below 2035, and 2412 is one above 2411.
TEST_F(OutsideProgramsTest, ActionNumbersHandledHere) {
    for (int a : {2035, 2054, 2057, 2090, 2161, 2355, 2378, 2410, 2411, 2457, 2458, 2550, 2791,
                  2796, 2850, 2895})
        EXPECT_TRUE(is_outside_program_action(a)) << a;
    for (int a : {2034, 2795, 2896, 2412, 0})
        EXPECT_FALSE(is_outside_program_action(a)) << a;
}

// A real chart printed through Debian's Ghostscript: the page is written, gs runs in the
// working folder with -dSAFER and its PDF appears at the output port.
class GhostscriptPrintTest : public WorkFolderTest {
  protected:
    // Stays negative until SetUp has created a chart, which the test checks before it uses the
    // slot.
    int slot = -1;
    void SetUp() override {
        WorkFolderTest::SetUp();
        // Drops data roots that an earlier test may have set, so that the files come from the
        // folder named in startup.mar below.
        set_data_roots("");
        write_file("root/asteroid/cometg.dat", "0000 Comet\n");
        std::filesystem::create_directories(folder / "root/text");
        std::filesystem::copy_file(std::string(PORLA_SOURCE_DIR) + "/data/text/header.ps",
                                   folder / "root/text/header.ps");
        std::filesystem::copy_file(std::string(PORLA_SOURCE_DIR) + "/data/text/gsdevice.nam",
                                   folder / "root/text/gsdevice.nam");
        write_file("installed/readme", "");
        // Points the installed data at a folder of the test, so a copy of the program's data on
        // the machine cannot affect the result.
        setenv("PORLA8_DATA", (folder / "installed").c_str(), 1);
        write_file("startup.mar", "998 created 2461000.5 702 [test]\n18 drive    " +
                                      (folder / "root").string() + "\n");
        // Comes last, because the data files, the environment variable and startup.mar must be in
        // place before the chart is created.
        slot = api_create_chart();
    }
    void TearDown() override {
        // The charts are freed before the engine shuts down, and both happen while the work folder
        // still exists. The loop covers the full range of slots, so a chart in another slot would
        // be released too.
        for (int s = 0; s < kChartSlotCount; ++s)
            api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
};

TEST_F(GhostscriptPrintTest, ThePageIsConvertedByGhostscript) {
    if (find_on_path("gs").empty()) ORACLE_MISSING() << "Ghostscript is not installed";
    ASSERT_GE(slot, 0);
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 400, 300);
    chart->ghostscript_device = 0; // the first entry of the shipped list: pdfwrite
    // The blank in the name shows that the output file reaches Ghostscript as one item.
    std::strcpy(chart->printer_port, "chart out.pdf");
    // The shipped device list can change, so the assumption that its first entry is pdfwrite is
    // checked before anything is printed.
    ASSERT_EQ(ghostscript_arguments(chart)[3], "-sDEVICE=pdfwrite");
    EXPECT_EQ(run_outside_program_action(chart, 2090, 2090, nullptr), 1);
    EXPECT_TRUE(exists("crzy.ps"));
    std::string pdf;
    // Ghostscript may still be writing when the action returns, and the file can exist before it
    // is complete. The loop looks for the closing %%EOF mark up to 300 times, 50 ms apart, so it
    // gives up after about 15 seconds.
    for (int i = 0; i < 300 && pdf.find("%%EOF") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (exists("chart out.pdf")) pdf = read_file("chart out.pdf");
    }
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // Also turns a timeout into a failure, since the loop can end without having seen the mark.
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    EXPECT_FALSE(exists("debug.dat"));
}

} // namespace
