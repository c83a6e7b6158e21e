// The canned-template language on small template files: test and compare modes, record
// extracts, the field at the format's "%s" with data never read as a format, go_to_top,
// the caller's string, the file order by language, and the sexagesimal parts.
#include "engine/core/canned_templates.h"

#include "info/tests/info_fixture.h"

#include <cmath>
#include "ephemkit/constants.h"

namespace {

// An output line in test mode: kind, the numbers from column 2, the test character at
// column 8 and the format from column 10.
std::string test_line(char kind, const std::string& numbers, char test, const std::string& format) {
    std::string line = "~";
    line += kind;
    line += numbers;
    line.resize(8, ' ');
    line += test;
    line += ' ';
    return line + format;
}

// An output line in compare mode: the start column, the relations at columns 6 and 7, the
// quoted comparison text from column 8, the format two characters after the closing quote.
std::string compare_line(const std::string& start, const std::string& relations, const std::string& text,
                         const std::string& format) {
    std::string line = "~r" + start;
    line.resize(6, ' ');
    line += relations;
    line.resize(8, ' ');
    return line + "'" + text + "' " + format;
}

class Templates : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        forget_missing_template_files();
    }
    std::string run(const std::string& body, const char* record) {
        write("ecanned.dat", "~other\n" + test_line('r', " 0", ' ', "wrong template") + "\nend\n~t\n" + body + "end\n");
        collect();
        print_canned_text("T", record);
        return collected();
    }
};

} // namespace

TEST_F(Templates, TestModeShowsAFieldOnlyWhenItHoldsSomething) {
    const char* record = "HD 123      ab  X";
    struct Case {
        std::string line;
        std::string out;
    } cases[] = {
        {test_line('r', "12 4", ' ', "[%s]"), "[ab]"},          // leading and trailing blanks go
        {test_line('r', "9 3", ' ', "[%s]"), ""},               // columns 9..11 are blank
        {test_line('r', " 0", ' ', "always [%s]"), "always []"}, // start 0: always, empty field
        {test_line('r', "17 0", 'X', "X at 17"), "X at 17"},    // length 0: the test character
        {test_line('r', "17 0", 'Y', "Y at 17"), ""},
        {test_line('r', "40 5", ' ', "[%s]"), ""},              // beyond the record: empty
        {test_line('c', " 0", ' ', "caller only"), ""},         // no caller's string
        {test_line('b', " 0", ' ', "either"), "either"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.line + "\\n\n", record), c.out + (c.out.empty() ? "" : "\n")) << c.line;
}

TEST_F(Templates, CompareModeTakesTheRelationsOfColumnsSixAndSeven) {
    struct Case {
        const char* record;
        std::string relations;
        bool shown;
    } cases[] = {
        {"xxAByy", "= ", true}, {"xxACyy", "= ", false}, {"xxAAyy", "< ", true},
        {"xxACyy", "< ", false}, {"xxACyy", " >", true},  {"xxABzz", "<=", true},
        {"x", "= ", false}, // the record ends before the comparison text
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(compare_line("3", c.relations, "AB", "got %s\\n") + "\n", c.record), c.shown ? "got " + std::string(c.record).substr(2, 2) + "\n" : "")
            << c.record << " " << c.relations;
}

TEST_F(Templates, RecordExtractsAndFieldsAreTextNeverFormats) {
    const char* record = "%n%s^x//u startup.mar^ AB   |";
    // ')' drops the extract's trailing blanks, ']' keeps them; a length past the record's end
    // is cut at its end; "%%" is the template's own percent sign.
    const std::string out = run(test_line('r', " 0", ' ', "<%[1,4)> <%[24,5)> <%[24,5]> <%[29,99)> 100%% %s") + "\\n\n" +
                                    test_line('r', "5 18", ' ', "field %s") + "\\n\n",
                                record);
    EXPECT_EQ(out, "<%n%s> <AB> <AB   > <|> 100% \nfield " + std::string(1, '\x1e') + "x//u startup.mar" + std::string(1, '\x1e') + "\n");
    EXPECT_EQ(out.find('^'), std::string::npos);
    
}

TEST_F(Templates, GoToTopRereadsTheFileOnce) {
    // Without a shared part that ends in "end", a second go_to_top would read the file for ever.
    write("ecanned.dat", "~loop\n" + test_line('r', " 0", ' ', "first") + "\\n\ngo_to_top\n");
    collect();
    print_canned_text("loop", "");
    EXPECT_EQ(collected(), "first\nfirst\n");
}

TEST_F(Templates, TheCallersStringIsFilledWithinItsSize) {
    write("ecanned.dat", "~t\n" + test_line('c', " 0", ' ', "0123456789") + "\n" + test_line('r', " 0", ' ', "remarks") + "\nend\n");
    FILE* f = open_local_copy("text\\ecanned.dat", "rb");
    ASSERT_NE(f, nullptr);
    char header[16];
    ASSERT_NE(std::fgets(header, sizeof header, f), nullptr);
    char out[8] = "";
    collect();
    run_canned_template(out, sizeof out, "", f, nullptr);
    std::fclose(f);
    EXPECT_STREQ(out, "0123456");
    EXPECT_EQ(collected(), "");
}

TEST_F(Templates, TheLanguageFileWithSuffixTwoComesFirst) {
    set_language_letter('d');
    write("ecanned.dat", "~a\n" + test_line('r', " 0", ' ', "e plain a\\n") + "\nend\n~b\n" + test_line('r', " 0", ' ', "e plain b\\n") + "\nend\n");
    write("dcanned2.dat", "~A\n" + test_line('r', " 0", ' ', "d2 a\\n") + "\nend\n");
    collect();
    print_canned_text("a", "");
    print_canned_text("b", "");
    print_canned_text("missing", "");
    EXPECT_EQ(collected(), "d2 a\ne plain b\n");
}

TEST_F(Templates, AngleFieldsOfThePosition) {
    write("ecanned.dat", "~pos\n" + test_line('r', " 0", ' ', "%Rh:%Rm:%1Rs %Dd %D' %D\"") + "\\n\nend\n");
    FILE* f = open_local_copy("text\\ecanned.dat", "rb");
    char header[16];
    ASSERT_NE(std::fgets(header, sizeof header, f), nullptr);
    // RA 6h 30m 15.5s, dec -30 deg 15' 30".
    const double pos[2] = {-(6.5 + 15.5 / 3600.0) * 15.0 * kPi / 180.0, -(30.0 + 15.0 / 60 + 30.0 / 3600) * kPi / 180.0};
    collect();
    run_canned_template(nullptr, 0, "", f, pos);
    std::rewind(f);
    ASSERT_NE(std::fgets(header, sizeof header, f), nullptr);
    run_canned_template(nullptr, 0, "", f, nullptr); // no position: left as written
    std::fclose(f);
    EXPECT_EQ(collected(), "06:30:15.5 -30 15 30\n%Rh:%Rm:%1Rs %Dd %D' %D\"\n");
}

TEST(TemplateSexagesimal, PartsOfAnAngle) {
    struct Case {
        double value;
        int k;
        char unit;
        bool is_signed;
        const char* text;
    } cases[] = {
        {12.5, 0, 'd', false, "012"}, {12.5, 0, 'd', true, "+12"},   {-5.25, 0, 'd', true, "-05"},
        {5.5, 1, 'h', false, "05.5"}, {12.5, 0, '\'', false, "30"},  {12.2525, 0, '"', false, "09"},
        {1.0 - 1e-9, 2, '\'', false, "59.99"},                       // would round up to 60
        {10.0 - 1e-7, 1, 's', false, "59.9"},
    };
    for (const Case& c : cases) {
        char out[32];
        EXPECT_STREQ(format_template_sexagesimal(out, c.value, c.k, c.unit, c.is_signed), c.text) << c.value << c.unit;
    }
}
