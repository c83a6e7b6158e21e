// The put of a whole text into the remarks file: a text already there is left alone, and
// any change of the file since (made in place, replaced, removed, another writer's report)
// makes the next put write it; a failed write keeps the old file.
#include "platform/testing/closed_folder.h"
#include "engine/core/remarks_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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
    forget_unwritable_reports();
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

} // namespace
