// The shared line readers: where a line ends, what a cut keeps, what each tail takes from
// the end, and that the rest of a long line never reads as a line of its own.
#include "engine/core/text_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A stream over the text, closed with the test.
struct TextStream {
    // The stream made by fmemopen reads straight from text_, so the text is copied into the struct
    // and has to live as long as the stream does.
    explicit TextStream(const std::string& text) : text_(text) {
        // POSIX lets fmemopen refuse a size of zero, so an empty text gets an empty temporary file
        // instead. The size leaves out the string's closing zero, which would otherwise be read as
        // a character.
        stream = text_.empty() ? std::tmpfile() : fmemopen(text_.data(), text_.size(), "rb");
    }
    // The destructor body runs before text_ is destroyed, so the stream is closed while its memory
    // still exists.
    ~TextStream() {
        if (stream) std::fclose(stream);
    }
    std::string text_;
    FILE* stream = nullptr;
};

struct CutCase {
    const char* name;
    const char* text;
    int size; // buffer bytes; the string reader keeps size - 1 characters
    LineTail tail;
    std::vector<std::string> lines;
};

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. With size 4, "abcdefgh" keeps "abc", "defgh" is skipped up to the line feed, and
// the next call gives "ij".
const CutCase kCutCases[] = {
    {"crlf_lines_lose_their_returns", "ab\r\ncd\r\n", 10, LineTail::Returns, {"ab", "cd"}},
    {"returns_tail_keeps_blanks", "ab  \r\n  \n", 10, LineTail::Returns, {"ab  ", "  "}},
    {"blanks_tail_takes_blanks_and_controls", "ab \t\r\n\x01x\x02\n", 10, LineTail::Blanks, {"ab", "\x01x"}},
    {"none_keeps_the_return", "ab \r\n", 10, LineTail::None, {"ab \r"}},
    {"spaces_tail_keeps_a_last_empty_tab_field", "ab\t \r\n \t\n", 10, LineTail::Spaces, {"ab\t", " \t"}},
    {"long_line_is_cut_and_its_rest_skipped", "abcdefgh\nij\n", 4, LineTail::Returns, {"abc", "ij"}},
    {"line_of_exactly_the_cut_keeps_the_next", "abc\nde\n", 4, LineTail::Returns, {"abc", "de"}},
    {"last_line_without_line_feed", "ab\ncd", 10, LineTail::Returns, {"ab", "cd"}},
    {"empty_lines_are_lines", "\n\r\n\n", 10, LineTail::Returns, {"", "", ""}},
    {"empty_file_has_no_line", "", 10, LineTail::Blanks, {}},
};

// GoogleTest finds this by argument type; without it, a failing case would be printed as raw
// bytes.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutLineTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutLineTest, BufferAndStringReadersReadTheSameLines) {
    const CutCase& c = GetParam();
    {
        TextStream in(c.text);
        std::vector<std::string> got;
        std::vector<char> buffer(static_cast<size_t>(c.size));
        while (read_cut_line(buffer.data(), c.size, in.stream, c.tail)) got.emplace_back(buffer.data());
        EXPECT_EQ(got, c.lines) << "buffer reader";
        // The call that returns false has already put a zero at the start of the buffer, so no
        // earlier line remains in it.
        EXPECT_STREQ(buffer.data(), "") << "the buffer is empty at the end";
    }
    {
        TextStream in(c.text);
        std::vector<std::string> got;
        // Starting with text shows that the reader clears the string, even when the file has no
        // line at all.
        std::string line = "left over";
        while (read_cut_line(line, static_cast<size_t>(c.size - 1), in.stream, c.tail)) got.push_back(line);
        EXPECT_EQ(got, c.lines) << "string reader";
        EXPECT_EQ(line, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CutLineTest, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineWithEndTest, KeepsTheLineFeedAndReadsLongLinesWhole) {
    const std::string long_line(5000, 'x');
    TextStream in("ab\r\n" + long_line + "\n\nlast");
    std::vector<std::string> got;
    std::string line;
    while (read_line_with_end(line, in.stream)) got.push_back(line);
    // Only this reader keeps "\r\n", and a missing last line feed is not added.
    EXPECT_EQ(got, (std::vector<std::string>{"ab\r\n", long_line + "\n", "\n", "last"}));
    EXPECT_EQ(line, "");
}

TEST(LineReadersTest, NoStreamReadsNothing) {
    // The buffer starts filled because the reader must empty it before it finds that there is no
    // stream.
    char buffer[4] = "abc";
    EXPECT_FALSE(read_cut_line(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ(buffer, "");
    std::string line = "x";
    EXPECT_FALSE(read_cut_line(line, 3, nullptr));
    EXPECT_FALSE(read_line_with_end(line, nullptr));
    EXPECT_EQ(line, "");
}

} // namespace
