// The put of a whole text into the remarks file: a text already there is left alone, and
// any change of the file since (made in place, replaced, removed, another writer's report)
// makes the next put write it; a failed write keeps the old file. A new text over the last
// put's own goes into the same file in place, and a write that fails there never leaves part
// of the new text in it.
#include "platform/testing/closed_folder.h"
#include "engine/core/remarks_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "engine/core/data_files.h"
#include "engine/testing/work_folder_fixture.h"

namespace {

namespace fs = std::filesystem;

class RemarksPutTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        forget_remarks_put();
    }
    // Puts the text; the result of finish_remarks_put, or -2 when no stream was given.
    static int put(const std::string& text) {
        RemarksPut out;
        if (!begin_remarks_put(out)) return -2;
        std::fputs(text.c_str(), out.stream);
        return finish_remarks_put(out);
    }
    // Whether a put of the text wrote the file (every write counts a change).
    static bool put_writes(const std::string& text) {
        const unsigned before = remarks_change_count();
        EXPECT_EQ(put(text), 0);
        return remarks_change_count() != before;
    }
    fs::path file() const { return folder / kRemarksFileName; }
    ino_t inode() const {
        struct stat st {};
        return ::stat(file().c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

// A text of `lines` numbered lines.
std::string numbered_lines(int lines, const char* what) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(what) + " line " + std::to_string(i) + "\n";
    return text;
}

// Holds the process's file size limit at `bytes` while it lives (a write beyond it fails
// with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*old_signal_)(int) = SIG_DFL;
};

TEST_F(RemarksPutTest, ATextInPlaceIsLeftUntilTheFileOrItsWritersChange) {
    const std::string text = "HIP 27989\nV 0.45\n";
    const std::string same_size(text.size(), 'x');
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"written in place with the same size and time", [&] {
             const auto stamp = fs::last_write_time(file());
             std::fstream(file(), std::ios::in | std::ios::out | std::ios::binary) << same_size;
             fs::last_write_time(file(), stamp);
         }},
        {"replaced by a rename, with the same size and time", [&] {
             const auto stamp = fs::last_write_time(file());
             write_file("other.txt", same_size);
             fs::last_write_time(folder / "other.txt", stamp);
             fs::rename(folder / "other.txt", file());
         }},
        {"removed", [&] { fs::remove(file()); }},
        {"another writer reported a change", [] { note_remarks_changed(); }},
        {"the text put last forgotten", [] { forget_remarks_put(); }},
    };
    EXPECT_TRUE(put_writes(text));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(put_writes(text));
        c.change();
        EXPECT_TRUE(put_writes(text));
        EXPECT_EQ(read_file(kRemarksFileName), text);
    }
    EXPECT_FALSE(put_writes(text));
    EXPECT_TRUE(put_writes(text + "more\n"));
    EXPECT_EQ(read_file(kRemarksFileName), text + "more\n");
    EXPECT_TRUE(boxes.empty());
}

// The scratch file cannot be made in a folder that takes no new file, whether or not a text
// was put last (a folder that cannot be written is never trusted to hold it still). The
// message comes once for the name in a run; after that the debug log has it.
TEST_F(RemarksPutTest, AFailedWriteKeepsTheOldFile) {
    forget_file_reports();
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "over the text put last" : "nothing kept");
        write_file(kRemarksFileName, "old text\n");
        forget_remarks_put();
        if (kept) {
            ASSERT_EQ(put("old text\n"), 0);
        }
        boxes.clear();
        const unsigned before = remarks_change_count();
        {
            const ClosedFolder closed(folder);
            if (!closed.usable()) GTEST_SKIP() << "no folder can be closed here";
            EXPECT_EQ(put("new text\n"), -2);
        }
        EXPECT_EQ(read_file(kRemarksFileName), "old text\n");
        EXPECT_EQ(remarks_change_count(), before);
        EXPECT_EQ(boxes.size(), kept ? 0u : 1u);
        EXPECT_TRUE(put_writes("new text\n"));
        EXPECT_EQ(read_file(kRemarksFileName), "new text\n");
    }
}

// One object's text after another, longer and shorter, empty among them: each is written
// over the last one in the same file, and the file then holds that text whole and nothing of
// the one before.
TEST_F(RemarksPutTest, EachNewTextGoesWholeIntoTheSameFile) {
    const std::string texts[] = {
        numbered_lines(200, "Betelgeuse"), numbered_lines(3, "Rigel"), "",
        numbered_lines(40, "Bellatrix"),   numbered_lines(400, "Saiph"), numbered_lines(1, "Mintaka"),
    };
    ASSERT_TRUE(put_writes("the first text\n"));
    const ino_t first = inode();
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, text.find('\n')));
        EXPECT_TRUE(put_writes(text));
        EXPECT_EQ(read_file(kRemarksFileName), text);
        EXPECT_EQ(inode(), first); // written in place, not replaced
    }
    EXPECT_TRUE(boxes.empty());
}

// A write in place that fails (here the file size limit stops it part-way) puts the old text
// back; when even that cannot be done the file is emptied. Either way the put reports the
// failure, and the next one writes the new text whole.
TEST_F(RemarksPutTest, AFailedWriteInPlaceLeavesNoPartOfTheNewText) {
    const std::string old_text = "HIP 27989 Betelgeuse\n"; // 21 bytes
    const std::string new_text = numbered_lines(100, "Rigel");
    struct Case {
        rlim_t limit;
        const char* left; // what the file then holds
    } cases[] = {
        {64, "HIP 27989 Betelgeuse\n"}, // room for the old text, not the new one
        {8, ""},                       // not even for the old text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        forget_remarks_put();
        ASSERT_TRUE(put_writes("the first text\n"));
        ASSERT_TRUE(put_writes(old_text));
        const unsigned before = remarks_change_count();
        {
            const FileSizeLimit limit(c.limit);
            EXPECT_EQ(put(new_text), -1);
        }
        EXPECT_EQ(read_file(kRemarksFileName), c.left);
        EXPECT_EQ(remarks_change_count(), before);
        EXPECT_TRUE(put_writes(new_text));
        EXPECT_EQ(read_file(kRemarksFileName), new_text);
    }
}

// A page the user keeps under another name by a hard link keeps its text: the next text
// replaces the file instead of writing into it.
TEST_F(RemarksPutTest, AHardLinkToThePageKeepsItsText) {
    ASSERT_TRUE(put_writes("the first text\n"));
    ASSERT_TRUE(put_writes("Betelgeuse\n"));
    fs::create_hard_link(file(), folder / "kept.txt");
    EXPECT_TRUE(put_writes("Rigel\n"));
    EXPECT_EQ(read_file(kRemarksFileName), "Rigel\n");
    EXPECT_EQ(read_file("kept.txt"), "Betelgeuse\n");
    EXPECT_TRUE(put_writes("Bellatrix\n"));
    EXPECT_EQ(read_file("kept.txt"), "Betelgeuse\n");
}

} // namespace
