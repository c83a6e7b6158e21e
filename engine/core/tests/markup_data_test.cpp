// The mark-up filter for data text: what may never reach the help and remarks mark-up from a
// catalogue field, a download or a user file, and what the viewer shows for it.
#include "engine/core/markup_data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the viewer shows of a line: its plain segments and its links (odd segments between
// carets), each with the filter's codes turned back into what they show.
struct Shown {
    std::string text;
    int links = 0;
};
Shown view(const std::string& line) {
    Shown s;
    std::string segment;
    bool in_link = false;
    auto flush = [&] {
        std::string t = segment;
        show_markup_literals(t.data());
        s.text += t.c_str();
        segment.clear();
    };
    for (char c : line) {
        if (c == '^') {
            flush();
            if (in_link) ++s.links;
            in_link = !in_link;
        } else {
            segment += c;
        }
    }
    flush();
    return s;
}

} // namespace

TEST(MarkupData, DataTextShowsAsItselfAndNeverAsALinkOrACommand) {
    struct Case {
        std::string data;
        std::string shown;
    } cases[] = {
        {"^x//u startup.mar^", "^x//u startup.mar^"},
        {"%n%s", "%n%s"},
        {"alpha ^ beta", "alpha ^ beta"},
        {"!fixed font", "!fixed font"},
        {"@h help.txt", "@h help.txt"},
        {"  @c1,2,3", "  @c1,2,3"},
        {"a!b@c", "a!b@c"},
    };
    for (const Case& c : cases) {
        const std::string line = markup_data(c.data.c_str());
        EXPECT_EQ(line.find('^'), std::string::npos) << c.data;
        // A line made of the data alone neither switches the font nor draws.
        EXPECT_NE(line[0], '!') << c.data;
        EXPECT_NE(line[line.find_first_not_of(' ')], '@') << c.data;
        const Shown s = view(line);
        EXPECT_EQ(s.links, 0) << c.data;
        EXPECT_EQ(s.text, c.shown) << c.data;
    }
}

TEST(MarkupData, ControlCharactersAreDroppedSoNoFieldStartsANewLine) {
    const std::string line = markup_data("NAME\n!x\r\t\x1e\x1f\x7f end");
    EXPECT_EQ(line, "NAME!x end");
    // A field of a fixed length ends at its zero byte.
    const char field[6] = {'a', '^', 0, 'b', 'c', 'd'};
    EXPECT_EQ(view(markup_data(field, sizeof field)).text, "a^");
    EXPECT_EQ(markup_data(nullptr), "");
}

TEST(MarkupData, TheBoundedFormCutsAtAWholeCharacter) {
    char out[6];
    EXPECT_EQ(filter_markup_data(out, sizeof out, "abcdefgh"), 5u);
    EXPECT_STREQ(out, "abcde");
    // The shield and the '!' it guards go in together or not at all.
    char two[2];
    EXPECT_EQ(filter_markup_data(two, sizeof two, "!x"), 0u);
    EXPECT_STREQ(two, "");
    char three[3];
    filter_markup_data(three, sizeof three, "!x");
    EXPECT_EQ(std::string(three), std::string(1, kMarkupShield) + "!");
}

TEST(MarkupData, ALinkTargetFromDataRunsOneCommandOnly) {
    // "gg" and a name centres on the object; a ';' in the name would start a second command.
    const std::string target = "gg" + markup_target_data("M 31;u startup.mar^;x");
    EXPECT_EQ(target.find(';'), std::string::npos);
    EXPECT_EQ(target.find('^'), std::string::npos);
    EXPECT_EQ(view("^" + markup_data("M 31;u") + "//" + target + "^").links, 1);
}
