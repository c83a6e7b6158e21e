// Whole texts put in place: each file keeps its own last text, a put that finds the file
// holding it leaves the file, and a quiet put that cannot write shows no box.
#include "platform/testing/closed_folder.h"
#include "engine/core/text_put.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/testing/work_folder_fixture.h"

namespace {

namespace fs = std::filesystem;

class TextPutTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        for (const char* name : {"a.txt", "b.txt"}) forget_text_put(name);
    }
    // The result of finish_text_put, or -2 when no stream was given.
    static int put(const char* path, const std::string& text, bool quiet = false) {
        TextPut out;
        if (!begin_text_put(out, path, quiet)) return -2;
        std::fputs(text.c_str(), out.stream);
        return finish_text_put(out);
    }
};

TEST_F(TextPutTest, EachFileKeepsItsOwnLastText) {
    struct Case {
        const char* path;
        const char* text;
        int result; // 0 written, 1 left as it was
    } cases[] = {
        {"a.txt", "first\n", 0},  {"b.txt", "second\n", 0}, {"a.txt", "first\n", 1},
        {"b.txt", "second\n", 1}, {"a.txt", "second\n", 0}, {"b.txt", "second\n", 1},
        {"a.txt", "second\n", 1}, {"a.txt", "", 0},         {"a.txt", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " <- " + c.text);
        EXPECT_EQ(put(c.path, c.text), c.result);
        EXPECT_EQ(read_file(c.path), c.text);
    }
}

TEST_F(TextPutTest, AQuietPutThatCannotWriteShowsNoBox) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "over the text put last" : "nothing kept");
        forget_text_put("a.txt");
        write_file("a.txt", "old\n");
        if (kept) {
            ASSERT_EQ(put("a.txt", "old\n"), 0);
        }
        {
            const ClosedFolder closed(folder);
            if (!closed.usable()) GTEST_SKIP() << "no folder can be closed here";
            EXPECT_EQ(put("a.txt", "new\n", true), -2);
        }
        EXPECT_EQ(read_file("a.txt"), "old\n");
    }
    EXPECT_TRUE(boxes.empty());
}

} // namespace
