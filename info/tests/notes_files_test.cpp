// Notes files: sections and their keys, the numbered files after ".not", the language
// variant, and the date macro of periodic stars.
#include "engine/core/notes_files.h"

#include "ephemkit/ephemkit.h"
#include "info/tests/info_fixture.h"

using Notes = InfoFolder;

TEST_F(Notes, SectionsByKeyAcrossTheNumberedFiles) {
    write("text/dso.not", "~M 1\n~NGC 1952\nCrab nebula\n^supernova^ of 1054\n~M 10\nglobular\n~NGC 1952\nagain\n");
    write("text/dso.no1", "~ngc 1952\nfrom the second file\n");
    write("text/dso.no3", "~NGC 1952\nnever read: .no2 is missing\n");
    collect();
    // Two key lines in a row share the text after them; the key is matched whole, any case.
    EXPECT_EQ(print_notes_section("dso", "ngc 1952"), 4);
    EXPECT_EQ(collected(), "Crab nebula\n^supernova^ of 1054\nagain\nfrom the second file\n");
    collect();
    EXPECT_EQ(print_notes_section("dso", "M 1"), 2);
    EXPECT_EQ(print_notes_section("dso", "NGC"), 0);    // only the beginning of a key
    EXPECT_EQ(print_notes_by_number("nothing", 5), 0);  // no such notes file
    EXPECT_EQ(collected(), "Crab nebula\n^supernova^ of 1054\n");
}

TEST_F(Notes, TheLanguageVariantComesBeforeThePlainFile) {
    set_language_letter('d');
    write("text/dplanets.not", "~5\nJupiter auf Deutsch\n");
    write("text/planets.not", "~5\nJupiter in English\n");
    // An eight-character base name gives up its last character for the letter.
    write("variable/dasteroi.not", "~7\nvariant\n");
    collect();
    EXPECT_EQ(print_notes_by_number("planets", 5), 1);
    EXPECT_EQ(print_notes_by_number("variable\\asteroid.x", 7), 1);
    EXPECT_EQ(collected(), "Jupiter auf Deutsch\nvariant\n");
}

TEST_F(Notes, TheDateMacroGivesTheFirstEventNotBeforeTheReference) {
    const double epoch = 2451545.0, period = 2.8673;
    set_notes_reference_jd(epoch + 9.5);
    char expected4[64], expected5[64];
    format_jd(expected4, epoch + 4 * period, 0);
    format_jd(expected5, epoch + 5 * period, 0);
    struct Case {
        std::string line;
        std::string out;
    } cases[] = {
        {"min $JD2451545.0,2.8673,0$ UT", std::string("min ") + expected4 + " UT"},
        {"min $JD2451545.0,2.8673,1$", std::string("min ") + expected5},
        {"$JD2451545.0,0,0$ no period", "$JD2451545.0,0,0$ no period"},
        {"$JD2451545.0,-2,0$ negative", "$JD2451545.0,-2,0$ negative"},
        {"$JD1,2$ unread", "$JD1,2$ unread"},
    };
    for (const Case& c : cases) {
        char line[200];
        std::snprintf(line, sizeof line, "%s", c.line.c_str());
        expand_jd_macros(line, sizeof line);
        EXPECT_EQ(line, c.out) << c.line;
    }
    // A date that would not fit leaves the macro as it is.
    char small[20] = "$JD2451545,2,0$ ab";
    expand_jd_macros(small, sizeof small);
    EXPECT_STREQ(small, "$JD2451545,2,0$ ab");
}
