// Copies in memory of text files read again and again: the same text as the file, and a new
// one as soon as the file changes.
#include "engine/core/kept_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/testing/work_folder_fixture.h"

namespace {

namespace fs = std::filesystem;

class KeptFilesTest : public WorkFolderTest {
  protected:
    // The rest of the stream's text; the stream stays open.
    static std::string rest(FILE* f) {
        std::string s;
        char buf[7];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        return s;
    }
    std::string kept_text(const char* path) {
        FILE* f = open_kept_local_copy(path);
        if (!f) return "<null>";
        std::string s = rest(f);
        std::fclose(f);
        return s;
    }
};

TEST_F(KeptFilesTest, TheCopyFollowsTheFile) {
    set_data_roots((folder / "root").c_str());
    write_file("root/text/table.dat", "line one\nline two\n");
    // Fetched from the root into the working folder, as open_local_copy does.
    EXPECT_EQ(kept_text("text\\table.dat"), "line one\nline two\n");
    EXPECT_TRUE(fs::exists(folder / "table.dat"));
    EXPECT_EQ(kept_text("text\\table.dat"), "line one\nline two\n");
    // Written in place with the same size and time stamp.
    const auto stamp = fs::last_write_time(folder / "table.dat");
    {
        std::fstream f(folder / "table.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(5);
        f << "ONE";
    }
    fs::last_write_time(folder / "table.dat", stamp);
    EXPECT_EQ(kept_text("text\\table.dat"), "line ONE\nline two\n");
    // Replaced by a rename.
    write_file("table.new", "new text\n");
    fs::rename(folder / "table.new", folder / "table.dat");
    EXPECT_EQ(kept_text("text\\table.dat"), "new text\n");
    // Removed: fetched again from the root.
    fs::remove(folder / "table.dat");
    EXPECT_EQ(kept_text("text\\table.dat"), "line one\nline two\n");
    // Gone everywhere.
    fs::remove(folder / "table.dat");
    fs::remove(folder / "root/text/table.dat");
    EXPECT_EQ(kept_text("text\\table.dat"), "<null>");
    // A bare name is the working folder's file; an empty file reads empty.
    write_file("Empty.dat", "");
    EXPECT_EQ(kept_text("empty.dat"), "");
}

// A file that is nowhere is asked for again and again (the answer comes from the listings);
// wherever it appears later, in any case, the next look-up finds it.
TEST_F(KeptFilesTest, AMissingFileIsFoundOnceItAppears) {
    set_data_roots((folder / "root").c_str());
    struct Case {
        const char* made;  // under the working folder
        const char* text;
    } cases[] = {
        {"root/text/late.dat", "from the root\n"},  // its folder made after the misses
        {"LATE.DAT", "local copy\n"},
        {"text/Late.dat", "under the path itself\n"},
        {"user/late.dat", nullptr},  // the user folder is no place of the local-copy rule
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) ASSERT_EQ(kept_text("text\\late.dat"), "<null>") << c.made;
        write_file(c.made, c.text ? c.text : "user's\n");
        EXPECT_EQ(kept_text("text\\late.dat"), c.text ? c.text : "<null>") << c.made;
        for (const char* made : {"root/text/late.dat", "LATE.DAT", "late.dat", "text/Late.dat", "user/late.dat"})
            fs::remove(folder / made);
        fs::remove_all(folder / "root");
        fs::remove_all(folder / "text");
    }
}

// The stream reads, seeks and rewinds like a file, and keeps its text when the file changes
// while it is open (the template reader rewinds to the top of its file).
TEST_F(KeptFilesTest, AStreamIsAFileOfItsOwn) {
    write_file("types.dat", "alpha\nbeta\ngamma\n");
    FILE* first = open_kept_local_copy("types.dat");
    ASSERT_NE(first, nullptr);
    char line[32];
    ASSERT_NE(std::fgets(line, sizeof line, first), nullptr);
    EXPECT_STREQ(line, "alpha\n");
    const long at = std::ftell(first);
    EXPECT_EQ(at, 6);
    std::rewind(first);
    EXPECT_EQ(rest(first), "alpha\nbeta\ngamma\n");
    EXPECT_EQ(std::fseek(first, at, SEEK_SET), 0);
    write_file("types.dat", "other\n");
    FILE* second = open_kept_local_copy("types.dat");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(rest(second), "other\n");
    EXPECT_EQ(rest(first), "beta\ngamma\n");
    EXPECT_EQ(std::fseek(first, -6, SEEK_END), 0);
    EXPECT_EQ(rest(first), "gamma\n");
    std::fclose(second);
    std::fclose(first);
}

// Reads by position over a copy in memory larger than the stream's buffer: a record file
// read by binary search seeks back and forth across the buffer's fills.
TEST_F(KeptFilesTest, ReadsByPositionAcrossTheBuffer) {
    std::string text;
    for (int i = 0; text.size() < 5000; ++i) text += std::to_string(i * 7919 % 10007) + (i % 9 ? ' ' : '\n');
    write_file("records.dat", text);
    FILE* f = open_kept_local_copy("records.dat");
    ASSERT_NE(f, nullptr);
    struct Read {
        long offset;
        int whence;
        size_t length;
    } reads[] = {{4000, SEEK_SET, 300}, {1020, SEEK_SET, 8},  {-10, SEEK_END, 40}, {0, SEEK_SET, 2100},
                 {-2000, SEEK_CUR, 1},  {2047, SEEK_SET, 2}, {1023, SEEK_SET, 1026}, {5, SEEK_CUR, 3000}};
    long at = 0;
    for (const Read& r : reads) {
        SCOPED_TRACE(std::to_string(r.offset) + " from " + std::to_string(r.whence));
        ASSERT_EQ(std::fseek(f, r.offset, r.whence), 0);
        at = r.whence == SEEK_SET ? r.offset : r.whence == SEEK_END ? static_cast<long>(text.size()) + r.offset : at + r.offset;
        EXPECT_EQ(std::ftell(f), at);
        std::string got(r.length, '\0');
        got.resize(std::fread(got.data(), 1, r.length, f));
        EXPECT_EQ(got, text.substr(static_cast<size_t>(at), r.length));
        at += static_cast<long>(got.size());
    }
    std::fclose(f);
}

// The data-file search through a kept copy answers as open_data_file does: a user copy made
// or removed after a look-up, the root's file written in place, a file too large to keep.
TEST_F(KeptFilesTest, AKeptDataFileFollowsTheSearch) {
    set_data_roots((folder / "root").c_str());
    auto data_text = [](const char* path) {
        FILE* f = open_kept_data_file(path);
        if (!f) return std::string("<null>");
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::rewind(f);
        std::string s = rest(f);
        std::fclose(f);
        EXPECT_EQ(size, static_cast<long>(s.size())) << path;
        return s;
    };
    write_file("root/wds/list.dat", "root text");
    EXPECT_EQ(data_text("wds\\list.dat"), "root text");
    EXPECT_EQ(data_text("wds\\list.dat"), "root text");
    write_file("user/LIST.dat", "user text");
    EXPECT_EQ(data_text("wds\\list.dat"), "user text");
    fs::remove(folder / "user/LIST.dat");
    EXPECT_EQ(data_text("wds\\list.dat"), "root text");
    {
        std::fstream f(folder / "root/wds/list.dat", std::ios::in | std::ios::out | std::ios::binary);
        f << "ROOT";
    }
    EXPECT_EQ(data_text("wds\\list.dat"), "ROOT text");
    // Too large to copy: read through the file kept open, and opened anew once changed.
    std::string large(static_cast<size_t>(kKeptDataLimit) + 10, 'x');
    write_file("root/wds/list.dat", large);
    EXPECT_EQ(data_text("wds\\list.dat"), large);
    EXPECT_EQ(data_text("wds\\list.dat"), large);
    large.replace(large.size() - 3, 3, "end");
    large += "more";
    write_file("root/wds/list.new", large);
    fs::rename(folder / "root/wds/list.new", folder / "root/wds/list.dat");
    EXPECT_EQ(data_text("wds\\list.dat"), large);
    fs::remove(folder / "root/wds/list.dat");
    EXPECT_EQ(data_text("wds\\list.dat"), "<null>");
}

} // namespace
