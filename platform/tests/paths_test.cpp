// Path mapping, case-insensitive look-up, wildcards and the climb-out check.
#include "platform/paths.h"

#include "platform/folder_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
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
                 {"a\\..\\..\\b", true}, {"/etc/passwd", true}, {".\\x", false},
                 {"\\\\server\\x", true}, {"a/./../..\\b", true}, {"a\\\\..\\b", false}, {".\\..", true}};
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

// The folder listings kept between look-ups must follow every change to the disc: each case
// looks a name up, changes the folder by another route than this layer (as another program
// would), and looks again. Absolute paths (as the data roots give them) walk the listings
// from "/", relative ones from the working folder.
TEST_F(PathsTest, KeptListingsFollowChangesMadeElsewhere) {
    struct Case {
        const char* name;
        const char* before;                   // files made first, under the case's folder
        const char* asked;                    // the look-up, under the case's folder
        std::function<void(const fs::path&)> change;
        const char* found;                    // what the second look-up finds; "" none
    };
    const std::vector<Case> cases = {
        {"created after a miss", "a/other.dat", "a\\star.dat",
         [](const fs::path& d) { std::ofstream(d / "a/Star.DAT") << "x"; }, "a/Star.DAT"},
        {"renamed in after a miss", "a/other.dat", "a\\star.dat",
         [](const fs::path& d) { fs::rename(d / "a/other.dat", d / "a/star.dat"); }, "a/star.dat"},
        {"removed after a hit", "a/star.dat", "a\\star.dat",
         [](const fs::path& d) { fs::remove(d / "a/star.dat"); }, ""},
        {"renamed away after a hit", "a/STAR.dat", "a\\star.dat",
         [](const fs::path& d) { fs::rename(d / "a/STAR.dat", d / "a/old.dat"); }, ""},
        {"the missing folder made", "x.dat", "a\\b\\star.dat",
         [](const fs::path& d) {
             fs::create_directories(d / "A/B");
             std::ofstream(d / "A/B/star.dat") << "x";
         },
         "A/B/star.dat"},
        {"its folder replaced", "a/star.dat", "a\\star.dat",
         [](const fs::path& d) {
             fs::rename(d / "a", d / "gone");
             fs::create_directories(d / "a");
             std::ofstream(d / "a/other.dat") << "x";
         },
         ""},
        {"a folder above it replaced", "top/a/star.dat", "top\\a\\star.dat",
         [](const fs::path& d) {
             fs::rename(d / "top", d / "gone");
             fs::create_directories(d / "top/a");
             std::ofstream(d / "top/a/STAR.DAT") << "x";
         },
         "top/a/STAR.DAT"},
        {"a second spelling beside the first", "a/Star.dat", "a\\star.dat",
         [](const fs::path& d) { std::ofstream(d / "a/star.dat") << "x"; }, "a/star.dat"},
    };
    for (const bool absolute : {false, true}) {
        int n = 0;
        for (const Case& c : cases) {
            const fs::path dir = root / ((absolute ? "abs" : "rel") + std::to_string(n++));
            fs::create_directories(dir);
            std::istringstream before(c.before);
            for (std::string file; before >> file;) write(fs::relative(dir / file, root), "x");
            const std::string asked = absolute ? (dir.string() + "\\" + c.asked)
                                               : (fs::relative(dir, root).string() + "\\" + c.asked);
            const bool had = path_exists(asked);
            const fs::path first = resolve_path(asked);
            if (FILE* f = open_path(asked, "rb")) std::fclose(f);
            c.change(dir);
            const std::string label = std::string(c.name) + (absolute ? " (absolute)" : "");
            const bool found = *c.found != 0;
            EXPECT_EQ(path_exists(asked), found) << label << " (before: " << had << ", " << first << ")";
            FILE* f = open_path(asked, "rb");
            EXPECT_EQ(f != nullptr, found) << label;
            if (f) std::fclose(f);
            if (found) {
                EXPECT_EQ(resolve_path(asked), dir / c.found) << label;
            }
        }
    }
}

// A folder reached through a symbolic link whose target is missing: the target may be made
// where no watch of the listings reports it, so the miss must not be remembered.
TEST_F(PathsTest, AFolderBehindADanglingLinkIsLookedForAgain) {
    const fs::path target = root.string() + "_target";
    fs::remove_all(target);
    fs::create_directories(root / "data");
    fs::create_symlink(target, root / "data/stars");
    EXPECT_FALSE(path_exists("data\\stars\\hip.dat"));
    fs::create_directories(target);
    std::ofstream(target / "HIP.dat") << "x";
    EXPECT_TRUE(path_exists("data\\stars\\hip.dat"));
    EXPECT_EQ(resolve_path("data\\stars\\hip.dat"), root / "data/stars/HIP.dat");
    fs::remove_all(target);
}

// Inside a batch the change reports are read once; a change made through this layer must
// still be seen by the batch's next look-up, and one made elsewhere after a pause.
TEST_F(PathsTest, ABatchSeesItsOwnChanges) {
    fs::create_directories(root / "cache");
    const PathLookupBatch batch;
    EXPECT_FALSE(path_exists("cache\\copy.dat"));
    FILE* out = open_path("cache\\copy.dat", "wb");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
    EXPECT_TRUE(path_exists("cache\\copy.dat"));
    EXPECT_EQ(rename_path("cache\\copy.dat", "cache\\moved.dat"), 0);
    EXPECT_FALSE(path_exists("cache\\copy.dat"));
    EXPECT_TRUE(path_exists("cache\\MOVED.dat"));
    EXPECT_EQ(remove_path("cache\\moved.dat"), 0);
    EXPECT_FALSE(path_exists("cache\\moved.dat"));
    EXPECT_EQ(make_folder("cache\\sub"), 0);
    EXPECT_TRUE(path_is_folder("cache\\SUB"));
    {
        const PathLookupPause pause;
        std::ofstream(root / "cache/elsewhere.dat") << "x";
        EXPECT_TRUE(path_exists("cache\\elsewhere.dat"));
    }
}

// The version of a file moves with every change of it: written in place (with its size and
// time stamp kept), replaced by a rename, removed; other files of the folder leave it alone.
TEST_F(PathsTest, AFileVersionMovesWithTheFile) {
    write("text/table.dat", "abc");
    write("text/other.dat", "x");
    const fs::path file = resolve_path("text\\table.dat");
    const std::uint64_t v1 = path_version(file);
    ASSERT_NE(v1, 0u);
    EXPECT_EQ(path_version(file), v1);
    std::ofstream(root / "text/other.dat") << "y";
    EXPECT_EQ(path_version(file), v1);
    const auto stamp = fs::last_write_time(file);
    {
        std::fstream in_place(file, std::ios::in | std::ios::out | std::ios::binary);
        in_place.seekp(0);
        in_place << "xyz";
    }
    fs::last_write_time(file, stamp);
    const std::uint64_t v2 = path_version(file);
    EXPECT_NE(v2, v1);
    write("text/table.new", "def");
    fs::rename(root / "text/table.new", file);
    const std::uint64_t v3 = path_version(file);
    EXPECT_NE(v3, v2);
    EXPECT_NE(v3, v1);
    fs::remove(file);
    EXPECT_EQ(path_version(file), 0u);
    EXPECT_EQ(path_version(root / "text/missing.dat"), 0u);
    // A new working folder forgets everything kept: the same path is a new file.
    write("text/table.dat", "abc");
    const std::uint64_t v4 = path_version(file);
    set_working_folder(root);
    EXPECT_NE(path_version(file), v4);
}

// A file made under a new name at every redraw, the last forty kept (the back-history): each
// name's look-up is kept until the file appears, and what the cache lists for the folder the
// names share stays bounded however long the program runs.
TEST_F(PathsTest, LookUpsOfNamesMadeOneAfterAnotherAreNotHeldWithoutEnd) {
    write("cache/keep", "");
    constexpr int kRounds = 40000;
    for (int i = 0; i < kRounds; ++i) {
        const std::string name = "prev" + std::to_string(i);
        const fs::path file = resolve_path(("cache\\" + name).c_str());
        ASSERT_EQ(file, root / "cache" / name);
        std::ofstream(file) << i;
        if (i >= 40) fs::remove(root / "cache" / ("prev" + std::to_string(i - 40)));
    }
    EXPECT_LT(folder_cache::listed_walk_count(), static_cast<size_t>(kRounds / 2));
    // Nor is a change number kept for each name that came and went.
    folder_cache::catch_up();
    EXPECT_LT(folder_cache::kept_change_count(), 1000u);
    // The look-ups still see each change.
    EXPECT_TRUE(path_exists(("cache\\prev" + std::to_string(kRounds - 1)).c_str()));
    EXPECT_FALSE(path_exists("cache\\prev0"));
}

// The data tree is looked for beside the program before the tree the build staged, so that a
// moved or copied build (bin/ and share/ together) reads its own; $PORLA8_DATA overrides both.
TEST_F(PathsTest, TheDataTreeBesideTheProgramComesFirst) {
    const char* given = std::getenv("PORLA8_DATA");
    const std::string kept = given ? given : "";
    unsetenv("PORLA8_DATA");
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const std::vector<fs::path> folders = installed_data_folders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), program.parent_path().parent_path() / "share" / "porla8");

    // $PORLA8_DATA, when it is set, is the only place looked in.
    write("elsewhere/text/strings.dat", "x\n");
    setenv("PORLA8_DATA", (root / "elsewhere").c_str(), 1);
    EXPECT_EQ(installed_data_folders(), std::vector<fs::path>{root / "elsewhere"});
    EXPECT_EQ(installed_data_folder(), root / "elsewhere");
    if (given) setenv("PORLA8_DATA", kept.c_str(), 1); else unsetenv("PORLA8_DATA");
}

// The working folder and each folder above it that has to be made are private (0700: the
// folder holds the observing site); a folder already there keeps its mode.
TEST_F(PathsTest, TheWorkingFolderIsMadePrivateWithTheFoldersAboveIt) {
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const mode_t old_mask = ::umask(022);
    set_working_folder(root / "home/.local/share/porla8");
    ::umask(old_mask);
    for (const char* made : {"home", "home/.local", "home/.local/share", "home/.local/share/porla8"}) {
        struct stat st {};
        ASSERT_EQ(::stat((root / made).c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(working_folder(), root / "home/.local/share/porla8");
}
