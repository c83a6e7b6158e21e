// The Windows command-line splitter and shell-free process start.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

// Each case pairs a raw line with the arguments expected from it. In the doubled-quote case the
// opening quote starts quoted text, each pair "" inside it yields one literal quote, and the last
// quote closes it, giving say "hi". A bare pair of quotes still yields an argument, the empty one
// after x.
TEST(SplitCommandLine, WindowsQuotingRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"fetchsky2 10.000 20.000 30.000", {"fetchsky2", "10.000", "20.000", "30.000"}},
        {"  a\t b  ", {"a", "b"}},
        {"gs \"-sOutputFile=my file.ps\" x", {"gs", "-sOutputFile=my file.ps", "x"}},
        {"a\\\\\\\"b", {"a\\\"b"}},          // 3 backslashes + quote: one backslash, quote
        {"\"a\\\\\" b", {"a\\", "b"}},       // 2 backslashes + quote: one backslash, quote acts
        {"a\\b\\c", {"a\\b\\c"}},            // backslashes not before a quote stay
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"x \"\"", {"x", ""}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
}

TEST(SpawnProgram, ShellCharactersAreNeverInterpreted) {
    auto marker = std::filesystem::temp_directory_path() / "porla_spawn_marker";
    // A marker left by an earlier run would make the last check fail.
    std::filesystem::remove(marker);
    SpawnOptions wait;
    wait.wait = true;
    wait.quiet = true;
    // Were this passed to a shell, the touch would run.
    auto r = spawn_command_line("echo x;touch " + marker.string(), wait);
    EXPECT_EQ(r.status, 0);
    // Echo exits with 0 because "x;touch" and the path reach it as plain arguments.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(SpawnProgram, MissingProgramFailsToStart) {
    SpawnOptions wait;
    wait.wait = true;
    auto r = spawn_program({"porla-no-such-program-here"}, wait);
    // A failed start shows in status, with the reason in error, apart from the program's own
    // exit_code.
    EXPECT_EQ(r.status, -1);
    EXPECT_NE(r.error, 0);
}

TEST(SpawnProgram, ChildrenNotWaitedForAreReaped) {
    auto r = spawn_program({"true"});
    ASSERT_EQ(r.status, 0);
    int collected = 0;
    // The child may still be running, so this polls up to 200 times, 10 ms apart, about two
    // seconds, and stops at the first nonzero count.
    for (int i = 0; i < 200 && collected == 0; ++i) {
        collected = reap_children();
        if (!collected) usleep(10000);
    }
    EXPECT_EQ(collected, 1);
}
