// Path mapping, case-insensitive look-up, wildcards and the climb-out check.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

class PathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("porla_paths_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        set_working_folder(root);
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const fs::path& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
    fs::path root;
};

TEST_F(PathsTest, BackslashPathsAreRelativeToTheWorkingFolder) {
    write("text/porla.dat", "A=1\n");
    EXPECT_EQ(resolve_path("text\\porla.dat"), root / "text/porla.dat");
    EXPECT_TRUE(path_exists("text\\porla.dat"));
}

TEST_F(PathsTest, MissingCaseIsFoundCaseInsensitively) {
    write("Text/StarTup.MAR", "x");
    EXPECT_EQ(resolve_path("text\\startup.mar"), root / "Text/StarTup.MAR");
    // A name that exists nowhere keeps the caller's spelling under the matched folder.
    EXPECT_EQ(resolve_path("TEXT\\new.dat"), root / "Text/new.dat");
}

TEST_F(PathsTest, DrivePlaceholderAndUnknownDriveMapUnderTheWorkingFolder) {
    write("data/x.dat", "x");
    EXPECT_EQ(resolve_path("!:\\data\\x.dat"), root / "data/x.dat");
    EXPECT_EQ(resolve_path("q:\\data\\x.dat"), root / "data/x.dat");
}

TEST_F(PathsTest, ClimbingOutOfARootIsDetected) {
    struct Case {
        const char* path;
        bool leaves;
    } cases[] = {{"text\\a.dat", false}, {"a\\..\\b", false}, {"..\\etc\\passwd", true},
                 {"a\\..\\..\\b", true}, {"/etc/passwd", true}, {".\\x", false}};
    for (const auto& c : cases) EXPECT_EQ(path_leaves_root(c.path), c.leaves) << c.path;
}

TEST_F(PathsTest, WildcardsFollowWindowsRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {{"*.*", "noext", true},       {"*.mar", "START.MAR", true},
                 {"prev?", "prev3", true},     {"prev?", "prev10", false},
                 {"*.dat", "a.dat.bak", false}, {"a*b*c", "aXXbYYc", true}};
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(PathsTest, ListingMatchesAndSorts) {
    write("cache/b.tmp", "1");
    write("cache/A.tmp", "22");
    write("cache/c.dat", "3");
    auto entries = list_matching("cache\\*.tmp");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "A.tmp");
    EXPECT_EQ(entries[0].size, 2);
    EXPECT_EQ(list_matching("cache\\*.*").size(), 3u);
    EXPECT_TRUE(list_matching("nowhere\\*.*").empty());
}

// A missing optional file is looked for at every redraw; the look-up remembers the miss, and
// must still find the file once it appears in any spelling: in a folder unchanged for long
// (the remembered case), and in one changed a moment ago, on a file system whose coarse time
// stamps give the folder the same time again (the stamp is put back by hand here).
TEST_F(PathsTest, AFileCreatedAfterAMissIsFound) {
    struct Case {
        const char* folder;
        bool settled;
        const char* created; // by writing, or by renaming "x.tmp" from the working folder
        bool by_rename;
    } cases[] = {{"text", true, "Horizon.DAT", false},
                 {"text2", true, "HORIZON.dat", true},
                 {"text3", false, "Horizon.Dat", false},
                 {"text4", false, "horizon.DAT", true}};
    for (const auto& c : cases) {
        const fs::path folder = root / c.folder;
        fs::create_directories(folder);
        write(std::string(c.folder) + "/other.dat", "x");
        if (c.settled)
            fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
        const auto stamp = fs::last_write_time(folder);
        const std::string asked = std::string(c.folder) + "\\horizon.dat";
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(path_exists(asked)) << c.folder;
        if (c.by_rename) {
            write("x.tmp", "h");
            fs::rename(root / "x.tmp", folder / c.created);
        } else {
            write(std::string(c.folder) + "/" + c.created, "h");
        }
        if (!c.settled) fs::last_write_time(folder, stamp);
        EXPECT_TRUE(path_exists(asked)) << c.folder;
        EXPECT_EQ(resolve_path(asked), folder / c.created);
    }
}

// A setting that names a device or a FIFO must not be read as data: /dev/zero never ends and
// a FIFO never closes. The FIFO here has a writer (the test holds both ends), so that an open
// that does not check the kind of file gets it instead of waiting.
TEST_F(PathsTest, OnlyRegularFilesAreOpenedForReading) {
    write("text/real.dat", "A=1\n");
    fs::create_symlink(root / "text/real.dat", root / "text/link.dat");
    fs::create_symlink("/dev/zero", root / "text/zero.dat");
    ASSERT_EQ(::mkfifo((root / "text/fifo.dat").c_str(), 0600), 0);
    const int held = ::open((root / "text/fifo.dat").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    std::vector<std::string> refused;
    set_refused_file_handler([&](const std::string& path) { refused.push_back(path); });
    struct Case {
        const char* name;
        const char* mode;
        bool opens;
    } cases[] = {
        {"text\\real.dat", "rb", true},  {"text\\link.dat", "r", true},  {"text\\real.dat", "r+b", true},
        {"text\\zero.dat", "rb", false}, {"text\\fifo.dat", "rb", false}, {"text\\fifo.dat", "r+b", false},
    };
    for (const Case& c : cases) {
        refused.clear();
        FILE* f = open_path(c.name, c.mode);
        EXPECT_EQ(f != nullptr, c.opens) << c.name << " " << c.mode;
        if (f) std::fclose(f);
        if (c.opens)
            EXPECT_TRUE(refused.empty()) << c.name;
        else
            EXPECT_EQ(refused, std::vector<std::string>{resolve_path(c.name).string()}) << c.name;
    }
    // Writing is not reading data: a device such as /dev/null still takes output.
    refused.clear();
    FILE* sink = open_regular_file("/dev/null", "wb");
    EXPECT_NE(sink, nullptr);
    if (sink) std::fclose(sink);
    EXPECT_TRUE(refused.empty());
    set_refused_file_handler({});
    ::close(held);
    // A FIFO that nobody reads takes no output: the open fails at once instead of waiting.
    EXPECT_EQ(open_path("text\\fifo.dat", "wb"), nullptr);
    EXPECT_EQ(open_path("text\\fifo.dat", "ab"), nullptr);
}
