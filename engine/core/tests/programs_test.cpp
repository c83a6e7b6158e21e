// Outside programs, the component installer and the debug log.
#include "engine/core/programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/core/debug_log.h"
#include "engine/core/installer.h"
#include "engine/testing/work_folder_fixture.h"

namespace {

using ProgramsTest = WorkFolderTest;

TEST_F(ProgramsTest, CommandLineReachesNoShell) {
    std::string line = "touch \"" + (folder / "x;touch y").string() + "\" " +
                       (folder / "$(id)").string() + " " + (folder / "*").string();
    ASSERT_EQ(run_program(line.c_str(), RUN_WAIT), 0);
    EXPECT_TRUE(exists("x;touch y")); // the ';' stayed part of one argument
    EXPECT_FALSE(exists("y"));
    EXPECT_TRUE(exists("$(id)")); // no command substitution
    EXPECT_TRUE(exists("*"));     // no wildcard expansion
}

TEST_F(ProgramsTest, FailureIsAppendedToTheDebugFile) {
    EXPECT_EQ(run_program("porla-no-such-program --flag", RUN_WAIT), -1);
    EXPECT_EQ(run_program("porla-no-such-program", RUN_MINIMISED), -1);
    // The error is the platform's (ENOENT here, EACCES when a PATH folder cannot be read).
    std::string log = read_file("debug.dat");
    int first = 0, second = 0;
    char tail = 0;
    ASSERT_EQ(std::sscanf(log.c_str(),
                          "'porla-no-such-program --flag' failed on error %d\n"
                          "'porla-no-such-program' failed on error %d%c",
                          &first, &second, &tail),
              3)
        << log;
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(tail, '\n');
    EXPECT_EQ(log.back(), '\n');
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST_F(ProgramsTest, DebugLogWritesOnlyWhenNamed) {
    write_file("porla.dat", "X=1\n");
    EXPECT_EQ(debug_log("first %d\n", 1), 0);
    EXPECT_FALSE(exists("debug.log"));
    release_config_store();
    write_file("porla.dat", "DEBUG_FILENAME=debug.log\n");
    EXPECT_EQ(debug_log("second %d\n", 2), 0);
    EXPECT_EQ(debug_log("third\n"), 0);
    // Each entry: the date and time text, two blanks, the message with its own line end.
    std::string text = read_file("debug.log");
    size_t first = text.find("  second 2\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_GT(first, 0u);
    std::string rest = text.substr(first + 11);
    size_t second = rest.find("  third\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(second, first); // stamps of one form
    EXPECT_EQ(text.substr(0, first).find('\n'), std::string::npos);
    EXPECT_EQ(rest.size(), second + 8);
    EXPECT_EQ(log_to_file("other.log", "x\n"), 0);
    EXPECT_EQ(log_to_file("no-folder\\other.log", "x\n"), -1);
}

class InstallerTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        write_file("porla.dat", "DEBUG_FILENAME=install.log\n");
        source = (folder / "src").string() + "/";
        write_file("src/install/filelist.dat", "; component files\n"
                                               "a   Data\\A.dat\n"
                                               "lb  deep\\lb\\one.dat\n"
                                               "b   gone\\two\\b.dat\n"
                                               "c   ..\\escape.dat\n"
                                               "\n"
                                               "x\n");
        write_file("src/data/a.dat", "A");
        write_file("src/deep/lb/one.dat", "LB");
        write_file("gone/two/b.dat", "old");
        write_file("escape.dat", "must stay");
    }
    std::string source;
};

TEST_F(InstallerTest, InstallsChosenAndRemovesTheOthers) {
    ASSERT_EQ(install_files(source.c_str(), "alb"), 0);
    EXPECT_EQ(read_file("data/a.dat"), "A");
    EXPECT_EQ(read_file("deep/lb/one.dat"), "LB");
    EXPECT_FALSE(exists("gone")); // the file and its emptied folders
    EXPECT_EQ(read_file("escape.dat"), "must stay");
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escape.dat"));
    EXPECT_NE(read_file("install.log").find("Install '..\\escape.dat': -4\n"), std::string::npos);
}

TEST_F(InstallerTest, ComponentCodesMatchAsLetters) {
    // "b" alone is not "lb": the l-component is not chosen, b is.
    write_file("gone/two/b.dat", "old");
    ASSERT_EQ(install_files(source.c_str(), "b"), 0);
    EXPECT_FALSE(exists("deep/lb/one.dat"));
    EXPECT_FALSE(exists("data/a.dat"));
    EXPECT_EQ(read_file("gone/two/b.dat"), "old"); // already there: left as it is
}

TEST_F(InstallerTest, MissingListAndMissingSource) {
    EXPECT_EQ(install_files((folder / "nowhere").string().c_str(), "a"), -3);
    EXPECT_NE(read_file("install.log").find("Couldn't get 'filelist.dat'\n"), std::string::npos);
    std::filesystem::remove(folder / "src/data/a.dat");
    ASSERT_EQ(install_files(source.c_str(), "a"), 0);
    EXPECT_NE(read_file("install.log").find("Install 'data\\a.dat': -1\n"), std::string::npos);
}

TEST_F(InstallerTest, ComponentListForTheChooser) {
    write_file("text/install.nam", "heading\n"
                                   "00 0ab  Basic stars\n"
                                   "01 1lc  Large catalogue\n"
                                   "02 0d   Deep sky\n"
                                   "03 2e   Hidden\n"
                                   "# end\n"
                                   "04 0f   after the end\n");
    std::string letters;
    ASSERT_EQ(list_install_components(0b101, letters, 0b011), 0);
    EXPECT_EQ(letters, "abd");
    EXPECT_EQ(read_file("z.nam"), "03\n"
                                  "00 0ab *Basic stars\n"
                                  "01 1lc  Large catalogue\n"
                                  "02 0d  *Deep sky\n");
}

} // namespace
