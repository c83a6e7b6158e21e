// Data roots, open rules and file helpers.
#include "engine/core/data_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <unistd.h>
#include <string>

#include "engine/core/heap.h"
#include "engine/testing/work_folder_fixture.h"
#include "platform/scratch_file.h"
#include "platform/testing/closed_folder.h"
#include "platform/testing/file_size_limit.h"

namespace {

class DataFilesTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        root = (folder / "data" / "root").string();
        std::filesystem::create_directories(root);
        set_data_roots(root.c_str());
    }
    // The whole content of a stream, which is closed; "" for null.
    static std::string slurp(FILE* f) {
        if (!f) return "<null>";
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
        return s;
    }
    std::string root;
};

TEST_F(DataFilesTest, DataRootList) {
    set_data_roots("d:\\;@;/srv/sky");
    std::string r;
    EXPECT_EQ(data_root(r, 0), 0);
    EXPECT_EQ(r, "d:\\");
    EXPECT_EQ(data_root(r, 1), 0);
    EXPECT_EQ(r, "");
    EXPECT_EQ(data_root(r, 2), 0);
    EXPECT_EQ(r, "/srv/sky\\");
    EXPECT_NE(data_root(r, 3), 0);
    set_data_roots("a;;b");
    EXPECT_NE(data_root(r, 1), 0); // an empty item ends the list
}

TEST_F(DataFilesTest, CdromRootsAreDriveTexts) {
    std::string drives = "x";
    EXPECT_EQ(scan_cdrom_drives(drives), 0);
    char letter = 'a';
    for (size_t i = 0; i < drives.size(); i += 4, ++letter) {
        EXPECT_EQ(drives[i], letter);
        EXPECT_EQ(drives.substr(i + 1, 2), ":\\");
    }
}

TEST_F(DataFilesTest, OpenDataFileSearchVariants) {
    write_file("user/stars.dat", "user");
    write_file("stars.dat", "bare");
    write_file("cat/stars.dat", "given");
    write_file("data/root/cat/stars.dat", "root");
    EXPECT_EQ(slurp(open_data_file("cat\\stars.dat", "rb")), "user");
    EXPECT_EQ(slurp(open_data_file("cat\\stars.dat", "c2")), "given");
    EXPECT_EQ(slurp(open_data_file("cat\\stars.dat", "cb")), "root"); // the roots only
    EXPECT_EQ(slurp(open_data_file("cat\\stars.dat", "!c0")), "root");
    std::filesystem::remove(folder / "user/stars.dat");
    EXPECT_EQ(slurp(open_data_file("cat\\stars.dat", "rb")), "bare");
    EXPECT_EQ(slurp(open_user_file("stars.dat")), "bare");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DataFilesTest, MissingFilesAreReportedOnlyWhenAsked) {
    EXPECT_EQ(open_data_file("none\\x.dat", "rb"), nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(open_data_file("none\\x.dat", "!rb"), nullptr);
    EXPECT_EQ(open_local_copy("none\\y.dat", "!rb"), nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "none\\x.dat not found\n");
    EXPECT_EQ(boxes[0].caption, "Porla");
    EXPECT_EQ(boxes[1].text, "none\\y.dat not found\n");
    // A redraw asks again and again: the name is said once in a run.
    for (int redraw = 0; redraw < 5; ++redraw) {
        EXPECT_EQ(open_data_file("none\\x.dat", "!rb"), nullptr);
        EXPECT_EQ(open_local_copy("none\\y.dat", "!rb"), nullptr);
    }
    EXPECT_EQ(boxes.size(), 2u);
    forget_file_reports(); // a new run
    EXPECT_EQ(open_data_file("none\\x.dat", "!rb"), nullptr);
    EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(DataFilesTest, AbsentDataRootIsNoError) {
    set_data_roots("/nonexistent/porla/root;@");
    write_file("a/b.dat", "here");
    EXPECT_EQ(slurp(open_data_file("a\\b.dat", "c0")), "here"); // found on "@"
    EXPECT_EQ(open_data_file("a\\c.dat", "c0"), nullptr);
    EXPECT_EQ(open_cached("a\\c.dat", "rb"), nullptr);
    fetch_to_local("a\\c.dat");
    EXPECT_FALSE(exists("c.dat"));
}

TEST_F(DataFilesTest, PathsThatClimbOutOfARootAreRefused) {
    write_file("data/root/inside.dat", "in");
    write_file("data/secret.dat", "outside the root");
    std::filesystem::create_directories(folder / "data/root/sub");
    write_file("../porla_outside_" + std::to_string(::getpid()) + ".dat", "above the work");
    const char* climbing = "..\\secret.dat";
    EXPECT_EQ(open_data_file(climbing, "c0"), nullptr);
    EXPECT_EQ(open_data_file(climbing, "rb"), nullptr);
    EXPECT_EQ(open_cached(climbing, "rb"), nullptr);
    EXPECT_EQ(open_local_copy("x\\..\\..\\secret.dat", "rb"), nullptr);
    std::string above = "..\\porla_outside_" + std::to_string(::getpid()) + ".dat";
    EXPECT_EQ(open_data_file(above.c_str(), "c2"), nullptr);
    fetch_to_local(above.c_str());
    EXPECT_FALSE(exists("porla_outside_" + std::to_string(::getpid()) + ".dat"));
    std::filesystem::remove(folder.parent_path() /
                            ("porla_outside_" + std::to_string(::getpid()) + ".dat"));
    // ".." that stays inside is an ordinary path.
    EXPECT_EQ(slurp(open_data_file("sub\\..\\inside.dat", "c0")), "in");
    EXPECT_FALSE(exists("cache"));
}

// The search over the roots sees a changed root list, a file removed from the first root
// after it was found there, a user copy made after a look-up, and a root folder replaced at
// the same path, each at the next look-up.
TEST_F(DataFilesTest, TheRootsAreLookedAtAfreshAfterAChange) {
    const std::string other = (folder / "data" / "other").string();
    write_file(root.substr(folder.string().size() + 1) + "/stars/hip.dat", "A");
    write_file("data/other/STARS/Hip.DAT", "B");
    EXPECT_EQ(slurp(open_data_file("stars\\hip.dat", "c0")), "A");
    set_data_roots(other.c_str());
    EXPECT_EQ(slurp(open_data_file("stars\\hip.dat", "c0")), "B");
    set_data_roots((root + ";" + other).c_str());
    EXPECT_EQ(slurp(open_data_file("stars\\hip.dat", "c0")), "A");
    std::filesystem::remove(std::filesystem::path(root) / "stars/hip.dat");
    EXPECT_EQ(slurp(open_data_file("stars\\hip.dat", "c0")), "B");
    EXPECT_EQ(slurp(open_data_file("stars\\hip.dat", "rb")), "B");
    write_file("user/HIP.dat", "U");
    EXPECT_EQ(slurp(open_data_file("stars\\hip.dat", "rb")), "U");
    EXPECT_EQ(slurp(open_data_file("stars\\hip.dat", "c0")), "B");
    std::filesystem::rename(root, folder / "data" / "old");
    write_file(root.substr(folder.string().size() + 1) + "/Stars/hip.dat", "A2");
    EXPECT_EQ(slurp(open_data_file("stars\\hip.dat", "c0")), "A2");
    std::filesystem::remove_all(other);
    set_data_roots(other.c_str());
    EXPECT_EQ(slurp(open_data_file("stars\\hip.dat", "c0")), "<null>");
}

TEST_F(DataFilesTest, LocalCopyFetchesFromTheRoots) {
    write_file("data/root/text/menu.dat", "from root");
    EXPECT_EQ(slurp(open_local_copy("text\\menu.dat", "rb")), "from root");
    EXPECT_EQ(read_file("menu.dat"), "from root");
    write_file("data/root/text/menu.dat", "changed");
    EXPECT_EQ(slurp(open_local_copy("text\\menu.dat", "rb")), "from root"); // the copy wins
    write_file("text/other.dat", "work text");
    EXPECT_EQ(slurp(open_local_copy("text\\other.dat", "rb")), "work text");
    EXPECT_EQ(slurp(open_local_copy("!:\\text\\third.dat", "rb")), "<null>");
}

// A working folder that takes no copy (a full disc, a closed folder): a file that is only
// read is read from the root where it is, and nothing is said of it.
TEST_F(DataFilesTest, LocalCopyThatCannotBeMadeReadsTheRootsFile) {
    write_file("data/root/text/header.ps", "from root");
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full disc" : "closed folder");
        std::filesystem::remove(folder / "header.ps");
        boxes.clear();
        {
            std::unique_ptr<FileSizeLimit> full_disc;
            std::unique_ptr<ClosedFolder> closed;
            if (full) full_disc = std::make_unique<FileSizeLimit>();
            else closed = std::make_unique<ClosedFolder>(folder);
            if (closed && !closed->usable()) GTEST_SKIP() << "no folder can be closed here";
            EXPECT_EQ(slurp(open_local_copy("text\\header.ps", "!rb")), "from root");
        }
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        EXPECT_FALSE(std::filesystem::exists(folder / "header.ps"));
    }
    // With room the copy is made again.
    EXPECT_EQ(slurp(open_local_copy("text\\header.ps", "!rb")), "from root");
    EXPECT_EQ(read_file("header.ps"), "from root");
}

TEST_F(DataFilesTest, CachedCopiesOnlySmallFiles) {
    write_file("data/root/big/small.dat", std::string(2999999, 's'));
    write_file("data/root/big/large.dat", std::string(3000000, 'l'));
    EXPECT_EQ(slurp(open_cached("big\\small.dat", "rb")).size(), 2999999u);
    EXPECT_TRUE(exists("cache/small.dat"));
    EXPECT_EQ(slurp(open_cached("big\\large.dat", "rb")).size(), 3000000u);
    EXPECT_FALSE(exists("cache/large.dat"));
    write_file("cache/keep.txt", "x");
    purge_cache();
    EXPECT_FALSE(exists("cache/small.dat"));
    EXPECT_FALSE(exists("cache/keep.txt"));
}

TEST_F(DataFilesTest, ProbeLooksOnTheRootsOnly) {
    write_file("data/root/asteroid/cometg.dat", "c");
    write_file("data/root/ucac3/z001.uc3", "u");
    write_file("jpl_eph/sub_de.406", "only in the working folder");
    set_data_roots(root.c_str());
    EXPECT_EQ(probe_data_sets(), 5);
}

TEST_F(DataFilesTest, CopyFileResults) {
    write_file("src.dat", std::string(20000, 'q'));
    EXPECT_EQ(copy_file("dst.dat", "src.dat"), 0);
    EXPECT_EQ(read_file("dst.dat"), std::string(20000, 'q'));
    EXPECT_EQ(copy_file("dst.dat", "nothing.dat"), -1);
    std::filesystem::create_directory(folder / "blocked");
    EXPECT_EQ(copy_file("blocked", "src.dat"), -2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("couldn't open the file 'blocked'"), std::string::npos);
}

TEST_F(DataFilesTest, LineHelpers) {
    char text[] = "value \t\r\n";
    EXPECT_EQ(trim_right(text), 5);
    EXPECT_STREQ(text, "value");

    char out[8];
    EXPECT_EQ(copy_text_line(out, sizeof out, "abc\r\ndef"), 5);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(copy_text_line(out, sizeof out, "0123456789\n"), 7); // size - 1 characters
    EXPECT_STREQ(out, "0123456");
    EXPECT_EQ(copy_text_line(out, sizeof out, ""), 0);

    write_file("lines.txt", "one  \r\ntwo\n");
    FILE* f = open_path("lines.txt", "rb");
    char line[16];
    EXPECT_STREQ(read_trimmed_line(line, sizeof line, f), "one");
    EXPECT_STREQ(read_trimmed_line(line, sizeof line, f), "two");
    strcpy(line, "stale");
    EXPECT_EQ(read_trimmed_line(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "");
    std::fclose(f);
}

TEST_F(DataFilesTest, WholeFiles) {
    write_file("text/whole.dat", std::string("ab\0cd", 5));
    long length = -1;
    char* block = load_whole_file("text\\whole.dat", &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(block, 6), std::string("ab\0cd\0", 6));
    TRACKED_FREE(block);
    EXPECT_EQ(load_whole_file("text\\none.dat", &length), nullptr);
    EXPECT_EQ(length, 0);

    EXPECT_EQ(save_whole_file("saved.dat", "new", 3), 0);
    EXPECT_EQ(read_file("saved.dat"), "new");
    {
        const FileSizeLimit full_disc;
        EXPECT_EQ(save_whole_file("saved.dat", "other", 5), -1);
    }
    EXPECT_EQ(read_file("saved.dat"), "new");
}

// A link at the name a scratch file had, or at any other name beside the file, is never
// written through: the file the link names keeps its bytes, and the file rewritten stays a
// file of its own.
TEST_F(DataFilesTest, ARewriteNeverWritesThroughALinkBesideIt) {
    namespace fs = std::filesystem;
    for (const char* name : {"remarks.txt", "startup.mar", "cache\\MilkyWay.neb"}) {
        SCOPED_TRACE(name);
        const fs::path target = resolve_path(name);
        fs::create_directories(target.parent_path());
        write_file("victim.txt", "the user's own text\n");
        for (const char* ending : {".new", ".tmp", ".new-aaaaaa"})
            fs::create_symlink(folder / "victim.txt", target.string() + ending);
        ASSERT_EQ(save_whole_file(name, "new text\n", 9), 0);
        EXPECT_EQ(read_file("victim.txt"), "the user's own text\n");
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(target)));
        EXPECT_EQ(read_file(target.lexically_relative(folder).string()), "new text\n");
        // The links are the user's business until a start-up clears scratch names.
        EXPECT_EQ(remove_stale_scratch_files(folder), 1);
        EXPECT_EQ(read_file("victim.txt"), "the user's own text\n");
        for (const char* ending : {".new", ".tmp"}) fs::remove(target.string() + ending);
    }
}

// A folder others may write (shared, sticky): a rewrite follows no link of another user and
// no link to another user's file, whoever planted it; it says so once and leaves both alone.
// Our own links to our own files are followed (chart_settings_test).
TEST_F(DataFilesTest, ARewriteFollowsNoLinkToOrOfAnotherUser) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    const uid_t other = 65534;
    struct Case {
        const char* name;
        bool link_of_other, file_of_other;
    } cases[] = {
        {"another user's link to our file", true, false},
        {"our link to another user's file", false, true},
        {"another user's link to another user's file", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "remarks.txt");
        write_file("elsewhere/target.txt", "the target's own text\n");
        if (c.file_of_other) {
            ASSERT_EQ(::chown((folder / "elsewhere/target.txt").c_str(), other, other), 0);
        }
        fs::create_symlink(folder / "elsewhere/target.txt", folder / "remarks.txt");
        if (c.link_of_other) {
            ASSERT_EQ(::lchown((folder / "remarks.txt").c_str(), other, other), 0);
        }
        forget_file_reports();
        boxes.clear();
        EXPECT_EQ(save_whole_file("remarks.txt", "a list\n", 7), -1);
        EXPECT_EQ(save_whole_file("remarks.txt", "a list\n", 7), -1);
        // Nor a plain write or an append, which the kernel would lead through the link.
        EXPECT_EQ(open_path("remarks.txt", "wb"), nullptr);
        EXPECT_EQ(open_path("remarks.txt", "a"), nullptr);
        EXPECT_EQ(read_file("elsewhere/target.txt"), "the target's own text\n");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "remarks.txt")));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("another user"), std::string::npos) << boxes[0].text;
        for (const auto& entry : fs::directory_iterator(folder / "elsewhere"))
            EXPECT_FALSE(is_scratch_name(entry.path().filename().string())) << entry.path();
    }
}

// A folder that cannot be written: each name is reported in a box once in a run, however
// often its writing fails (a redraw writes its caches every time).
TEST_F(DataFilesTest, AnUnwritableFileIsReportedOncePerName) {
    forget_file_reports();
    std::filesystem::create_directories(folder / "cache");
    write_file("saved.dat", "old");
    boxes.clear();
    {
        const ClosedFolder closed_cache(folder / "cache");
        const ClosedFolder closed(folder);
        if (!closed.usable() || !closed_cache.usable()) GTEST_SKIP() << "no folder can be closed here";
        for (int redraw = 0; redraw < 5; ++redraw) {
            EXPECT_EQ(open_for_write("cache\\MilkyWay.neb"), nullptr);
            EXPECT_EQ(save_whole_file("saved.dat", "new", 3), -1);
        }
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("cache\\MilkyWay.neb"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[1].text.find("saved.dat"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(read_file("saved.dat"), "old");
}

TEST_F(DataFilesTest, ChunkedWriteCopiesEverything) {
    std::string data(100000, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    FILE* f = open_path("chunks.dat", "wb");
    EXPECT_EQ(write_in_chunks(data.data(), 10, 10000, f), 10000u);
    EXPECT_EQ(write_in_chunks(data.data(), 0, 5, f), 0u);
    std::fclose(f);
    EXPECT_EQ(read_file("chunks.dat"), data);
}

TEST_F(DataFilesTest, FindFirstAndNext) {
    write_file("list/B.DAT", "12");
    write_file("list/a.dat", "1");
    write_file("list/c.txt", "");
    std::filesystem::create_directory(folder / "list/sub.dat");
    FindEntry e{};
    FindHandle* h = find_first_file("list\\*.dat", &e);
    ASSERT_NE(h, nullptr);
    std::vector<std::string> names{e.name};
    while (find_next_file(h, &e) == 0)
        names.push_back(e.name);
    find_close(h);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.DAT", "a.dat", "sub.dat"}));
    EXPECT_EQ(find_first_file("list\\*.none", &e), nullptr);
}

TEST_F(DataFilesTest, UniqueShortNames) {
    char buffer[32] = "x.mar";
    EXPECT_EQ(unique_short_name("my chart", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "mychart_.mar");
    write_file("mychart_.mar", "");
    write_file("mychart1.mar", "");
    strcpy(buffer, "x.mar");
    EXPECT_EQ(unique_short_name("my chart", buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "mychart2.mar");
    for (int k = 2; k <= 9; ++k)
        write_file("mychart" + std::to_string(k) + ".mar", "");
    strcpy(buffer, "x.mar");
    EXPECT_EQ(unique_short_name("my chart", buffer, sizeof buffer), 11);
    EXPECT_STREQ(buffer, "mychar10.mar");
    strcpy(buffer, "noext");
    unique_short_name("Long.Name.With.Dots", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Long____");
}

TEST(CompareTexts, IgnoresLetterCase) {
    EXPECT_EQ(compare_texts_nocase("Ceres", "cERES"), 0);
    EXPECT_LT(compare_texts_nocase("abc", "ABD"), 0);
    EXPECT_GT(compare_texts_nocase("abc", "AB"), 0);
}

} // namespace
