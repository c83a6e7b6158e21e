// The command line: options read one at a time (values with blanks, cut at " -"), and the
// acts of -a, -m, -o and -t in the order they stand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

std::vector<std::string> options_of(const char* text) {
    std::vector<std::string> out;
    char option[kOptionBufferSize];
    for (const char* p = next_option(text, option); p; p = next_option(p, option))
        out.push_back(option);
    return out;
}

TEST(CommandLine, OptionsAreReadOneAtATime) {
    struct Case {
        const char* text;
        std::vector<std::string> want;
    } cases[] = {
        {"", {}},
        {"plain words", {}},
        {"-a 2019,M 31", {"a2019,M 31"}},
        {"-m a.mar -o M 42", {"ma.mar", "oM 42"}},
        {"-o NGC -5", {"oNGC", "5"}},
        {"-t", {"t"}},
        {"-t   ", {"t"}},
        {"-t 2000 1 1   -a 5", {"t2000 1 1", "a5"}},
        {"-t 2000-01-01", {"t2000-01-01"}},
        {"  -x y", {"xy"}},
        {"-", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(options_of(c.text), c.want) << c.text;

    // A value longer than the buffer is cut, never overrun.
    std::string long_value = "-o " + std::string(500, 'x');
    auto got = options_of(long_value.c_str());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), size_t(kOptionBufferSize - 1));
}

struct Call {
    std::string what;
    int number;
    std::string text;
    bool operator==(const Call&) const = default;
};

std::vector<Call> run(const char* text) {
    std::vector<Call> calls;
    CommandLineTargets t{
        [&](int, int action, const char* value) {
            calls.push_back({"action", action, value});
            return 0;
        },
        [&](int, const char* file) {
            calls.push_back({"load", 0, file});
            return 0;
        },
        [&](int, double jd) {
            calls.push_back({"time", int(jd), ""});
        },
    };
    run_command_line(0, text, 2451545.0, t);
    return calls;
}

TEST(CommandLine, OptionsActInOrder) {
    using V = std::vector<Call>;
    EXPECT_EQ(run("-a 2019,M 31"), (V{{"action", 2019, "M 31"}}));
    EXPECT_EQ(run("-a 2019"), (V{{"action", 2019, ""}}));
    EXPECT_EQ(run("-a 0,x"), V{});
    EXPECT_EQ(run("-a -3"), V{}); // the value "-3" is no positive command number
    EXPECT_EQ(run("-t"), (V{{"time", 2451545, ""}}));
    EXPECT_EQ(run("-t 2000 1 1"), (V{{"action", 2037, "2000 1 1"}}));
    EXPECT_EQ(run("-m a.mar -o M 42"), (V{{"load", 0, "a.mar"}, {"action", 2019, "M 42"}}));
    EXPECT_EQ(run("-z what -o NGC -5"), (V{{"action", 2019, "NGC"}}));
}

} // namespace
