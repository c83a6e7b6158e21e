// The put of a whole text into the remarks file: a text already there is left alone, and
// any change of the file since (made in place, replaced, removed, another writer's report)
// makes the next put write it; a failed write keeps the old file.
#include "engine/core/remarks_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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

// The scratch file cannot be made where a folder stands in its way: whether the put made
// it at the start (nothing kept) or at the end (a new text over the one put last).
TEST_F(RemarksPutTest, AFailedWriteKeepsTheOldFile) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "over the text put last" : "nothing kept");
        write_file(kRemarksFileName, "old text\n");
        forget_remarks_put();
        if (kept) {
            ASSERT_EQ(put("old text\n"), 0);
        }
        boxes.clear();
        fs::create_directory(folder / "remarks.txt.new");
        const unsigned before = remarks_change_count();
        EXPECT_EQ(put("new text\n"), kept ? -1 : -2);
        EXPECT_EQ(read_file(kRemarksFileName), "old text\n");
        EXPECT_EQ(remarks_change_count(), before);
        EXPECT_EQ(boxes.size(), 1u);
        fs::remove(folder / "remarks.txt.new");
        EXPECT_TRUE(put_writes("new text\n"));
        EXPECT_EQ(read_file(kRemarksFileName), "new text\n");
    }
}

} // namespace
