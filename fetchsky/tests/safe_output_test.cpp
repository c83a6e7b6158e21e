// The scratch-then-rename output: the bytes of the stream and of the direct block writes land
// in the order they were given, beside a copied target when appending, over targets small and
// large (a large one is let go after the rename on a thread of its own), and the gathered
// writes of many parts in one call.
#include "fetchsky/safe_output.h"

#include "test_support.h"

#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

struct Case {
    const char* what;
    size_t old_bytes; // 0: no target yet
    bool append;
    size_t block_bytes; // each direct write
};

std::string pattern(size_t n, char seed) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
    return s;
}

} // namespace

TEST(ScratchOutput, StreamAndBlockWritesKeepTheirOrder) {
    const Case cases[] = {
        {"new file", 0, false, 100},
        {"small target replaced", 10, false, 3 << 20},
        {"large target replaced", 3 << 20, false, 100},
        {"large target appended to", (3 << 20) + 5, true, (1 << 20) + 7},
        {"small target appended to", 10, true, 1},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        const auto target = dir / "out.dat";
        const std::string old = pattern(c.old_bytes, 'a');
        if (c.old_bytes > 0) write_file(target, old);
        ScratchFile out;
        ASSERT_TRUE(open_scratch(out, target, c.append)) << c.what;
        const std::string head = "stream head\n", block = pattern(c.block_bytes, 'A'), tail = "stream tail\n";
        std::fputs(head.c_str(), out.file);
        ASSERT_TRUE(write_scratch(out, block.data(), block.size())) << c.what;
        ASSERT_TRUE(write_scratch(out, block.data(), block.size())) << c.what;
        std::fputs(tail.c_str(), out.file);
        ASSERT_TRUE(commit_scratch(out)) << c.what;
        const std::string expected = (c.append ? old : "") + head + block + block + tail;
        const std::string got = read_file(target);
        ASSERT_EQ(got.size(), expected.size()) << c.what;
        EXPECT_TRUE(got == expected) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << c.what;
    }
}

TEST(ScratchOutput, GatheredPartsLandInOrder) {
    // More parts than one system call takes, empty ones among them, one larger than the rest
    // together, after a stream write and before another.
    std::vector<std::string> texts;
    for (size_t k = 0; k < 150; ++k)
        texts.push_back(k % 7 == 3 ? "" : pattern(k * 37 % 500 + 1, static_cast<char>('a' + k % 20)));
    texts[70] = pattern((2 << 20) + 3, 'Q');
    std::vector<std::string_view> parts(texts.begin(), texts.end());
    ScratchFolder dir;
    const auto target = dir / "out.dat";
    ScratchFile out;
    ASSERT_TRUE(open_scratch(out, target, false));
    std::fputs("head\n", out.file);
    ASSERT_TRUE(write_scratch_parts(out, parts.data(), parts.size()));
    ASSERT_TRUE(write_scratch_parts(out, parts.data(), 0));
    std::fputs("tail\n", out.file);
    ASSERT_TRUE(commit_scratch(out));
    std::string expected = "head\n";
    for (const std::string& t : texts) expected += t;
    expected += "tail\n";
    const std::string got = read_file(target);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}
