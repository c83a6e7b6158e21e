// The calendar text reader on small calendar files (line ends, sections, bounds) and the
// minute-rounded date text of the event lists.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/chart/chart_time.h"
#include "engine/core/almanac_time.h"
#include "engine/core/calendar_text.h"
#include "ephemkit/constants.h"

namespace {

// Two groups: group 3 with two languages of two entries, group 0 with one of three.
std::string calendar_file(const char* eol) {
    std::string s;
    for (const char* line : {"3 2 eg", "months", "Jan", "Feb", "Monate", "Januar", "Februar",
                             "0 3 e", "days", "Sun", "Mon", "Tue"})
        s += std::string(line) + eol;
    return s;
}

TEST(CalendarText, EntriesOfEveryLineEndAndSection) {
    struct Case {
        char letter;
        int group, entry, result;
        const char* out;
    } cases[] = {
        {'e', 3, 0, 0, "Jan"},  {'g', 3, 1, 0, "Februar"}, {'x', 3, 1, 0, "Feb"}, // absent letter: first section
        {'e', 0, 2, 0, "Tue"},  {'e', 0, 3, -1, ""},        {'e', 3, -1, -1, ""}, // entry == count
        {'e', 5, 0, -1, ""},
    };
    for (const char* eol : {"\n", "\r\n"}) {
        std::string text = calendar_file(eol);
        // The last line without its line end, in a block of exactly its length, so that a
        // reader stepping past the end is caught by the sanitizers.
        for (bool cut : {false, true}) {
            std::string t = cut ? text.substr(0, text.size() - std::strlen(eol)) : text;
            std::vector<char> block(t.begin(), t.end());
            for (const Case& c : cases) {
                std::string out = "stale";
                EXPECT_EQ(calendar_text(block.data(), long(block.size()), c.letter, c.group, c.entry, out),
                          c.result)
                    << c.group << "/" << c.entry << (cut ? " cut" : "") << (eol[0] == '\r' ? " CRLF" : " LF");
                EXPECT_EQ(out, c.out);
            }
        }
    }
    std::string out = "stale";
    EXPECT_EQ(calendar_text(nullptr, 0, 'e', 0, 0, out), -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(calendar_text("", 0, 'e', 0, 0, out), -1);
}

TEST(CalendarText, AGroupCutShortEndsTheSearch) {
    const std::string t = "3 5 e\ntitle\nJan\n0 1 e\ndays\nSun\n";
    std::string out;
    // Group 3 claims five entries; the file ends inside it, so group 0 is never reached
    // through it and entry 4 is missing.
    EXPECT_EQ(calendar_text(t.data(), long(t.size()), 'e', 3, 4, out), -1);
    EXPECT_EQ(calendar_text(t.data(), long(t.size()), 'e', 3, 0, out), 0);
    EXPECT_EQ(out, "Jan");
}

TEST(FormatTimeRounded, RoundsOnceToTheMinuteInTheChartsForm) {
    auto chart = std::make_unique<ChartState>();
    chart->zone_code = 0.0;
    const double noon = kJ2000; // 2000 January 1, 12:00 UT
    struct Case {
        double seconds;
        int time_format;
        const char* text;
    } cases[] = {
        {34 * 60 + 40, 0, "01 Jan 2000 12:35"},
        {34 * 60 + 20, 0, "01 Jan 2000 12:34"},
        {34 * 60 + 20, 0x230, "01 Jan 2000 12:34"},  // form "hh" and 3 decimals: replaced
        {34 * 60 + 40, 0x3800, "2000 01 01 12:35"},  // order and numeric month kept
    };
    for (const Case& c : cases) {
        chart->time_format = c.time_format;
        char out[kRoundedTimeSize];
        format_time_rounded(out, chart.get(), noon + c.seconds / 86400.0);
        EXPECT_STREQ(out, c.text) << c.time_format;
    }
}

} // namespace
