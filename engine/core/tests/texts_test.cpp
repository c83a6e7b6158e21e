// The localized text table: numbering, the English fallback, cleaning, the format check of
// language texts, compass letters and the text edits of alternatives and mark-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/constellations.h"
#include "engine/core/format.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/core/texts.h"
#include "engine/core/texts_markup.h"
#include "ephemkit/constants.h"

namespace {

// A language file or English file from lines (line i of the vector is text i + 1).
std::string lines_of(std::initializer_list<std::string> lines) {
    // The last line gets a line feed too, so empty strings at the end become real empty lines:
    // {"Un", "", ""} gives "Un\n\n\n".
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// The loaded table, the language letter and the compass letters outlive a single test, so the
// fixture resets them before and after each one. get_text_string(-1) is the call that drops the
// loaded table; the next request then reads the file again.
class TextTableTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        get_text_string(-1);
        set_language_letter('e');
    }
    void TearDown() override {
        // The order matters: the table is dropped and the letter set back first, so that
        // refresh_compass_letters() does not take its letters from the test's language. That
        // refresh asks for text 877 and may load a table again, hence the second drop.
        get_text_string(-1);
        set_language_letter('e');
        refresh_compass_letters();
        get_text_string(-1); // no table of this test's folder stays loaded
        WorkFolderTest::TearDown();
    }
    // The table is dropped even when the letter stays the same, so a test can rewrite a language
    // file and call this again to have the new contents read.
    void use_language(char letter) {
        get_text_string(-1);
        set_language_letter(letter);
    }
};

TEST_F(TextTableTest, LanguageFileAnswersItsLinesAndEnglishTheRest) {
    const std::string long_text(400, 'x');
    write_file("strings.dat", lines_of({"One", "Two", "Three", "", "", "", "", "", "", "Ten",
                                        "Eleven " + long_text, "", "Thirteen"}));
    // Ten lines, the last one not empty, an empty line in the middle.
    write_file("deutsch.dat", lines_of({"Eins", "Zwei", "", "Vier", "F\xfcnf", "Sechs", "Sieben",
                                        "Acht", "Neun", "Zehn"}));
    use_language('d');
    EXPECT_STREQ(get_text_string(1), "Eins");
    ASSERT_NE(get_text_string(3), nullptr);
    // English has "Three" here, but an empty line with a filled one after it counts as the
    // language's own answer.
    EXPECT_STREQ(get_text_string(3), "");
    EXPECT_STREQ(get_text_string(10), "Zehn");
    // Past the language file: the English text, whole however long it is.
    EXPECT_EQ(std::string(get_text_string(11)), "Eleven " + long_text);
    EXPECT_STREQ(get_text_string(12), "");
    EXPECT_STREQ(get_text_string(13), "Thirteen");
    EXPECT_EQ(get_text_string(14), nullptr);
    EXPECT_EQ(get_text_string(0), nullptr);
    EXPECT_EQ(get_text_string(-7), nullptr);
    EXPECT_TRUE(boxes.empty());

    // Eight bytes hold seven characters and the closing zero, so the copy ends after "Eleven ".
    // For a number without a text the result is null and the buffer is emptied, so nothing of the
    // earlier copy is left.
    char buffer[8];
    EXPECT_STREQ(copy_text_string(11, buffer, sizeof buffer), "Eleven ");
    EXPECT_EQ(copy_text_string(14, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(std::string(text_string(11)).size(), 7 + long_text.size());
}

// Unlike an empty line in the middle, empty lines after the last filled one count as not
// translated.
TEST_F(TextTableTest, TrailingEmptyLinesOfTheLanguageFileComeFromEnglish) {
    write_file("strings.dat", lines_of({"One", "Two", "Three"}));
    write_file("strings.fra", lines_of({"Un", "", ""}));
    use_language('f');
    EXPECT_STREQ(get_text_string(1), "Un");
    EXPECT_STREQ(get_text_string(2), "Two");
    EXPECT_STREQ(get_text_string(3), "Three");
}

// No box for each text asked for (the start-up checks the table once and says so once).
TEST_F(TextTableTest, MissingLanguageFileGivesNullAndNoMessagePerAttempt) {
    use_language('i');
    EXPECT_FALSE(text_table_loads());
    EXPECT_EQ(text_table_path(), "text\\strings.ita");
    for (int n = 1; n <= 100; ++n) EXPECT_EQ(get_text_string(n), nullptr);
    EXPECT_TRUE(boxes.empty());
    // The file appears: the next call reads it.
    write_file("strings.ita", lines_of({"Uno"}));
    // The table is not dropped between the failed attempts and this call, so a failed load must
    // not be remembered as an empty table.
    EXPECT_STREQ(get_text_string(1), "Uno");
}

TEST_F(TextTableTest, SwitchingTheLanguageReadsTheOtherFile) {
    write_file("strings.dat", lines_of({"One"}));
    write_file("strings.esp", lines_of({"Uno"}));
    // This loads the English table first, so the switch below has a loaded table to replace.
    EXPECT_STREQ(get_text_string(1), "One");
    use_language('s');
    EXPECT_STREQ(get_text_string(1), "Uno");
}

TEST_F(TextTableTest, LinesAreCleanedAsTheyLoad) {
    // Written out rather than through lines_of() because the first line ends in "\r\n". In the
    // file, "\\n" is a backslash and the letter n, which loading turns into one line feed.
    write_file("strings.dat",
               "Stars   \r\nFirst line\\nsecond line\nShown[]hidden note\n{%d} of {%s}\n");
    EXPECT_STREQ(get_text_string(1), "Stars");
    EXPECT_STREQ(get_text_string(2), "First line\nsecond line");
    EXPECT_STREQ(get_text_string(3), "Shown");
    EXPECT_STREQ(get_text_string(4), "%d of %s");
}

// Cleaning works in place. Braces go only around a directive: "{%d}" loses both, "{not a
// directive}" keeps them, and an opening brace before '%' goes even if none closes it. The text
// ends at "[]", but a blank just before that mark stays, as in "cut ".
TEST(CleanTextLine, Cases) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"blanks  \t ", "blanks"},
        {"cut []here", "cut "},
        {"a\\nb\\nc", "a\nb\nc"},
        {"a\\", "a\\"},
        {"{%5.2lf} deg", "%5.2lf deg"},
        {"{not a directive}", "{not a directive}"},
        {"{%d and {%s}}", "%d and %s}"},
        {"{%d without closing", "%d without closing"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char line[64];
        // strcpy does not check the size, so each input must stay under 64 characters.
        strcpy(line, c.in);
        clean_text_line(line);
        EXPECT_STREQ(line, c.out) << c.in;
    }
}

// Callers pass the arguments the English text expects, so a translation must consume the same
// types in the same order. Width, precision and flags are free: "%-8.3lf" matches "%f". A '*'
// takes an int of its own, so "%*d" does not match "%d". "%n" is refused even when both texts have
// it, and so are numbered arguments such as "%1$s".
TEST(TextFormatMatches, SameArgumentsInTheSameOrder) {
    struct Case {
        const char* text;
        const char* reference;
        bool matches;
    } cases[] = {
        {"%d Sterne", "%d stars", true},
        {"%5d Sterne, %-8.3lf", "%d stars, %f", true},
        {"%c%ld:", "%c%ld:", true},
        {"100 %%", "100 percent", true},
        {"Ohne", "Without", true},
        {"%s Sterne", "%d stars", false},
        {"%d %d", "%d", false},
        {"%ld", "%d", false},
        {"%*d", "%d", false},
        {"%*d", "%*d", true},
        {"%n", "%n", false},
        {"%d%n", "%d", false},
        {"%1$s", "%s", false},
        {"%s%s%s%s", "", false},
        {"trailing %", "trailing %", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_format_matches(c.text, c.reference), c.matches)
            << c.text << " / " << c.reference;
}

TEST_F(TextTableTest, HostileLanguageTextsFallBackToEnglish) {
    write_file("strings.dat", lines_of({"%d stars", "Longitude %s", "Plain", "%ld of %ld"}));
    // The sixth line has an odd number of percent signs: 50000 pairs print as plain signs and one
    // is left over at the end.
    write_file("strings.dae", lines_of({"%s%s%s%s%s stjerner", "L\xe6ngde %s", "%n%n%n",
                                        "%ld af %ld", "Extra %s", std::string(100001, '%')}));
    use_language('t');
    EXPECT_STREQ(get_text_string(1), "%d stars");
    EXPECT_STREQ(get_text_string(2), "L\xe6ngde %s");
    EXPECT_STREQ(get_text_string(3), "Plain");
    // The directives agree with the English ones, so only the faulty lines of a language file are
    // replaced, not the whole file.
    EXPECT_STREQ(get_text_string(4), "%ld af %ld");
    // No English text to check against: texts that consume arguments or end in a stray '%'
    // are dropped, and English has nothing for their numbers either.
    EXPECT_EQ(get_text_string(5), nullptr);
    EXPECT_EQ(get_text_string(6), nullptr);
    char out[64];
    // This passes one int, which fits only because the English "%d stars" came back; the
    // language's "%s" would have taken 12 as a pointer.
    snprintf(out, sizeof out, get_text_string(1), 12);
    EXPECT_STREQ(out, "12 stars");
}

TEST_F(TextTableTest, ReversedArgumentsAreCheckedInTheirOwnOrder) {
    // Text 739 takes (text, angle) in English and (angle, text) in language 'a'.
    std::string before(738, '\n');
    write_file("strings.dat", before + "Motion %s per hour, PA %.1lf\n");
    write_file("strings.daa", before + "PA %.1lf, %s per hour\n");
    use_language('a');
    EXPECT_STREQ(get_text_string(739), "PA %.1lf, %s per hour");
    // In the English order it is wrong for 'a', and English cannot replace it.
    write_file("strings.daa", before + "%s per hour, PA %.1lf\n");
    use_language('a');
    // Falling back would give a text that takes the string first, while the arguments for 'a'
    // start with the angle. The answer is therefore empty rather than English or null.
    EXPECT_STREQ(get_text_string(739), "");
    write_file("strings.daa", "Short file\n");
    use_language('a');
    // The same holds when the language file ends before the number, where English would otherwise
    // fill in.
    EXPECT_STREQ(get_text_string(739), "");
    // Other languages keep the English order.
    write_file("strings.dab", before + "PA %.1lf, %s\n");
    use_language('b');
    // For 'b' the angle-first text fails the check against English, and here the English text can
    // take its place.
    EXPECT_STREQ(get_text_string(739), "Motion %s per hour, PA %.1lf");
}

TEST_F(TextTableTest, CompassLettersComeFromText877) {
    std::string english(876, '\n');
    write_file("strings.dat", english + "NEWS\n");
    write_file("deutsch.dat", english + "NOWS\n");
    use_language('d');
    refresh_compass_letters();
    EXPECT_STREQ(compass_letters(), "NOWS");
    EXPECT_EQ(compass_letter(kCompassEast), 'O');
    EXPECT_EQ(compass_letter(kCompassSouth), 'S');
    // Signs of formatted and parsed angles use them; German also takes 'E' for east.
    char out[kFormatTextSize];
    format_angle_flags(out, 12.5, 8, kArcsecToRad, 0);
    EXPECT_STREQ(out, "O 12 30' 00.0\"");
    // The status starts at 9, so reading 0 afterwards shows that the parser set it. The lower-case
    // "o" also shows that case does not matter.
    int status = 9;
    EXPECT_DOUBLE_EQ(parse_sexagesimal("o 12 30", &status, 0), 12.5);
    EXPECT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(parse_sexagesimal("E 12 30", &status, 0), 12.5);
    EXPECT_EQ(status, 0);
    // A short text keeps the English letters where it has none.
    write_file("strings.dae", english + "Nx\n");
    use_language('t');
    refresh_compass_letters();
    // The text gives the first two letters, "Nx"; the third and fourth come from the English
    // "NEWS".
    EXPECT_STREQ(compass_letters(), "NxWS");
    // East is now 'x', and the additional 'E' accepted for German does not apply to this language,
    // so no sign is recognized.
    parse_sexagesimal("E 12 30", &status, 0);
    EXPECT_EQ(status, kSexaNoSign);
}

// Letters without a name of their own are put at the end of "strings.da", as 'z' gives
// "strings.daz". A path separator there would change the folder, so both kinds give the English
// name.
TEST(StringFileName, ByLetter) {
    struct Case {
        char letter;
        const char* name;
    } cases[] = {{'e', "strings.dat"}, {'f', "strings.fra"}, {'d', "deutsch.dat"},
                 {'i', "strings.ita"}, {'s', "strings.esp"}, {'t', "strings.dae"},
                 {'a', "strings.daa"}, {'z', "strings.daz"}, {'/', "strings.dat"},
                 {'\\', "strings.dat"}};
    for (const Case& c : cases) {
        char buffer[kTextFileNameSize];
        EXPECT_STREQ(string_file_name(buffer, c.letter), c.name) << c.letter;
    }
}

TEST(ReplaceAll, ReplacesEveryOccurrenceWithinTheBuffer) {
    // The third "%ld" has no colon after it and must stay as it is.
    char text[32] = "%ld: %ld: %ld";
    EXPECT_TRUE(replace_all(text, sizeof text, "%ld:", "%c%ld:"));
    EXPECT_STREQ(text, "%c%ld: %c%ld: %ld");
    // The new text contains the old one: scanning goes on after each copy.
    char again[32] = "aa";
    EXPECT_TRUE(replace_all(again, sizeof again, "a", "aa"));
    EXPECT_STREQ(again, "aaaa");
    char shrink[32] = "x--y--z";
    EXPECT_TRUE(replace_all(shrink, sizeof shrink, "--", ""));
    EXPECT_STREQ(shrink, "xyz");
    char none[8] = "abc";
    EXPECT_FALSE(replace_all(none, sizeof none, "q", "r"));
    // An empty search text would match everywhere without moving forward, so it replaces nothing
    // and gives false.
    EXPECT_FALSE(replace_all(none, sizeof none, "", "r"));
    // A replacement that would not fit is not made.
    char small[8] = "ab ab";
    EXPECT_TRUE(replace_all(small, sizeof small, "ab", "abcd"));
    EXPECT_STREQ(small, "abcd ab");
    // "abcdefgh" would need six more characters than there is room for, so nothing changes and the
    // result is false.
    EXPECT_FALSE(replace_all(small, sizeof small, "ab", "abcdefgh"));
    EXPECT_STREQ(small, "abcd ab");
}

TEST(StripMarkup, RemovesLinkAndAcceleratorMarks) {
    char out[32];
    strip_markup(out, "^M 31//g M31^ &Open");
    EXPECT_STREQ(out, "M 31//g M31 Open");
    // Source and destination may be the same buffer, since removing marks never makes the text
    // longer.
    char text[16] = "&a^b&";
    strip_markup(text, text);
    EXPECT_STREQ(text, "ab");
}

// Two forms offer a choice. With exactly two '&' marks, choice 0 keeps the second and choice 1 the
// first; one or three marks leave the text alone. With <1>...<1><2>...<2>, the chosen part stays
// without its tags and the other goes, and an unclosed part runs to the end of the text. Blanks at
// the end are cut even when there is no choice, as "Plain   " shows.
TEST(PickTextAlternative, Cases) {
    struct Case {
        const char* in;
        int choice;
        const char* out;
        bool two;
    } cases[] = {
        {"&Stars &", 0, "Stars &", true},
        {"&Stars &", 1, "&Stars", true},
        {"Sh&ow &grid", 0, "Show &grid", true},
        {"Sh&ow &grid", 1, "Sh&ow grid", true},
        {"&One mark", 0, "&One mark", false},
        {"&a &b &c", 1, "&a &b &c", false},
        {"Chart <1>north<1><2>south<2> up  ", 0, "Chart north up", true},
        {"Chart <1>north<1><2>south<2> up  ", 1, "Chart south up", true},
        {"<1>&Open<1><2>&Load<2>", 1, "&Load", true},
        {"Plain   ", 0, "Plain", false},
        {"Open <2>unclosed", 0, "Open", true},
    };
    for (const Case& c : cases) {
        char text[64];
        strcpy(text, c.in);
        // The result tells whether the text offered two alternatives, not whether it was changed:
        // "Plain   " is trimmed and still gives false.
        EXPECT_EQ(pick_text_alternative(text, c.choice), c.two) << c.in;
        EXPECT_STREQ(text, c.out) << c.in << " choice " << c.choice;
    }
}

TEST(Constellations, TableOrderAndLookup) {
    // 88 abbreviations of three letters make 264 characters, so there is no room for separators.
    EXPECT_EQ(strlen(constellation_table()), 264u);
    EXPECT_STREQ(constellation_abbreviation(0), "And");
    EXPECT_STREQ(constellation_abbreviation(12), "CVn");
    EXPECT_STREQ(constellation_abbreviation(87), "Vul");
    EXPECT_EQ(constellation_abbreviation(88), nullptr);
    EXPECT_EQ(constellation_abbreviation(-1), nullptr);
    EXPECT_EQ(constellation_index("And"), 0);
    // Lookup ignores case and compares the first three characters only, so "UMA 47" finds entry
    // 82. Fewer than three, as in "An", match nothing.
    EXPECT_EQ(constellation_index("cvn"), 12);
    EXPECT_EQ(constellation_index("UMA 47"), 82);
    EXPECT_EQ(constellation_index("Ori"), 59);
    EXPECT_EQ(constellation_index("Vul"), 87);
    EXPECT_EQ(constellation_index("Xyz"), -1);
    EXPECT_EQ(constellation_index("An"), -1);
    EXPECT_EQ(constellation_index(""), -1);
    // Going from index to abbreviation and back must give the same index, which also shows that no
    // two entries are alike.
    for (int i = 0; i < kConstellationCount; ++i)
        EXPECT_EQ(constellation_index(constellation_abbreviation(i)), i);
}

} // namespace

namespace {

// The installed English table holds the texts this module reads in the form its use needs.
class InstalledTextsTest : public TextTableTest {};

TEST_F(InstalledTextsTest, CompassLettersAndUnitWords) {
    // SetUp() dropped the table and nothing has been loaded since, so the first request below
    // reads from the installed data rather than the test's folder.
    set_data_roots(PORLA_DATA_DIR "\\");
    const char* compass = get_text_string(877);
    ASSERT_NE(compass, nullptr);
    EXPECT_STREQ(compass, "NEWS");
    const char* units = get_text_string(1393);
    // The loop below follows this pointer, so a missing text has to end the test here.
    ASSERT_NE(units, nullptr);
    int commas = 0;
    for (const char* c = units; *c; ++c)
        commas += *c == ',';
    // Four commas separate five entries; a translation table edit that adds or loses one would
    // shift the entries after it.
    EXPECT_EQ(commas, 4) << units;
}

} // namespace
