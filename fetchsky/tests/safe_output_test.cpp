// The scratch-then-rename output: the bytes of the stream and of the direct block writes land
// in the order they were given, beside a copied target when appending, over targets small and
// large (a large one is let go after the rename on a thread of its own), and the gathered
// writes of many parts in one call.
#include "fetchsky/safe_output.h"

#include "test_support.h"

#include <sys/syscall.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// A descriptor whose gathered writes come up short: while short_fd names it, each writev
// takes the next of short_steps bytes (cycling) and, every fourth call, is interrupted before
// it writes anything. Other descriptors write as usual.
int short_fd = -1;
std::vector<size_t> short_steps;
size_t short_calls = 0;

} // namespace

extern "C" ssize_t writev(int fd, const iovec* iov, int count) {
    if (fd != short_fd || short_steps.empty())
        return static_cast<ssize_t>(::syscall(SYS_writev, fd, iov, count));
    const size_t call = short_calls++;
    if (call % 4 == 3) {
        errno = EINTR;
        return -1;
    }
    iovec cut[1024];
    size_t left = short_steps[call % short_steps.size()];
    int n = 0;
    for (int i = 0; i < count && left > 0 && n < 1024; ++i) {
        cut[n] = iov[i];
        cut[n].iov_len = std::min(cut[n].iov_len, left);
        left -= cut[n].iov_len;
        ++n;
    }
    return static_cast<ssize_t>(::syscall(SYS_writev, fd, cut, n));
}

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

// Short writes that stop inside a part, at a part's end and one byte into the next, and
// interrupted ones: the parts still land whole and in order.
TEST(ScratchOutput, GatheredPartsSurviveShortAndInterruptedWrites) {
    std::vector<std::string> texts;
    for (size_t k = 0; k < 90; ++k)
        texts.push_back(pattern(k % 5 == 2 ? 0 : k * 13 % 97 + 1, static_cast<char>('a' + k % 20)));
    std::vector<std::string_view> parts(texts.begin(), texts.end());
    for (const std::vector<size_t>& steps :
         {std::vector<size_t>{1}, std::vector<size_t>{7, 1, 300}, std::vector<size_t>{14, 15, 2}}) {
        ScratchFolder dir;
        const auto target = dir / "out.dat";
        ScratchFile out;
        ASSERT_TRUE(open_scratch(out, target, false));
        std::fputs("head\n", out.file);
        std::fflush(out.file);
        short_fd = ::fileno(out.file);
        short_steps = steps;
        short_calls = 0;
        const bool written = write_scratch_parts(out, parts.data(), parts.size());
        short_fd = -1;
        ASSERT_TRUE(written) << steps[0];
        EXPECT_GT(short_calls, 20u) << steps[0];
        ASSERT_TRUE(commit_scratch(out));
        std::string expected = "head\n";
        for (const std::string& t : texts) expected += t;
        const std::string got = read_file(target);
        ASSERT_EQ(got.size(), expected.size()) << steps[0];
        EXPECT_TRUE(got == expected) << steps[0];
    }
}
