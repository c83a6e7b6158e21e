// The ESO archive's USNO-A2.0 answer (a skycat tab-separated table) into the fixed extract
// rows the catalogue definitions read: how the head is found, which columns are taken by
// name, parameter or place, and which answers are refused.
#include "fetchsky/converters.h"

#include "test_support.h"

namespace {

// Ends a head of four columns: the line of dashes, split by tabs like the names above it, marks
// where the rows begin.
const char kDashes[] = "--\t--\t---\t-----\n";

// Turns any negative result into one text, so a refused answer differs from a table without rows,
// which gives an empty string. The particular error code is lost here; the last test checks one
// directly.
std::string rows_of(const std::string& text) {
    std::string rows;
    int n = convert_eso_table_text(text, rows);
    return n < 0 ? "not a table" : rows;
}

} // namespace

// Right ascension comes out in degrees, 15 to the hour: 12.500500 stands for 00 50 00.12. The
// whole text is compared, so column widths and the CR LF line ends count too.
TEST(EsoTableRows, RecordedAnswer) {
    // Sexagesimal hours and degrees; the red magnitude; the blue one, the gsc flag and the
    // two columns at the right are not taken.
    EXPECT_EQ(rows_of(read_file(fixture_path("eso_usnoa.txt"))),
              " 12.500500  -0.250361  14.20 0825-00123456\r\n"
              " 12.491708  -0.244500  16.90 0825-00123470\r\n"
              " 12.543750  -0.325000  17.30 0825-00123501\r\n");
}

// Each answer starts with a title line. The expected rows hold right ascension in 10 characters,
// declination in 10 with its sign, magnitude in 6 and then the identifier, with a blank between
// them; a missing magnitude leaves its 6 characters blank. Values with colons are read as hours
// for right ascension, so 01:00:00 gives 15.000000, while a plain 10 is already in degrees. Column
// parameters count from 0, so ra_col: 5 points past a head of two names, and -1 means there is no
// such column. The limits are inclusive at the pole: -90 is kept and -90.5 dropped.
TEST(EsoTableRows, Cases) {
    struct Case {
        const char* what;
        std::string text, rows;
    } cases[] = {
        {"names in any case and order, decimal degrees",
         "T\nDEC\tR_MAG\tRA\tID\n" + std::string(kDashes) + "-45.5\t12.1\t187.25\tX1\n",
         "187.250000 -45.500000  12.10 X1\r\n"},
        {"r_mag before a magnitude column ahead of it",
         "T\nId\tra\tdec\tb_mag\tr_mag\n--\t--\t--\t--\t--\nQ\t10\t20\t15.5\t14.0\n",
         " 10.000000 +20.000000  14.00 Q\r\n"},
        {"no r_mag: the first magnitude column",
         "T\nId\tra\tdec\tb_mag\tv_mag\n--\t--\t--\t--\t--\n1_2\t10\t20\t15.5\t14.0\n",
         " 10.000000 +20.000000  15.50 1_2\r\n"},
        {"no magnitude column at all", "T\nId\tra\tdec\n--\t--\t--\nA\t10\t20\n",
         " 10.000000 +20.000000        A\r\n"},
        {"unknown names: the parameters place the columns",
         "T\nid_col: 2\nra_col: 0\ndec_col: 1\nalpha\tdelta\tname\n--\t--\t--\n10\t-20\tP\n",
         " 10.000000 -20.000000        P\r\n"},
        {"unknown names, no parameters: identifier, ra and dec come first",
         "T\nUSNO-A2.0\talpha\tdelta\tR\n--\t--\t--\t--\n0900-1\t01:00:00\t+05:30:00\t9\n",
         " 15.000000  +5.500000        0900-1\r\n"},
        {"no identifier, the position first: no names", "T\nra\tdec\n--\t--\n10\t20\n",
         " 10.000000 +20.000000        \r\n"},
        {"id_col -1: no names", "T\nid_col: -1\nalpha\tra\tdec\n--\t--\t--\nx\t10\t20\n",
         " 10.000000 +20.000000        \r\n"},
        {"a dash line in the free text above the head is text",
         "T\n-----\nsome words\n\nId\tra\tdec\n--\t--\t--\nB\t1\t2\n", "  1.000000  +2.000000        B\r\n"},
        {"comments, blank lines and CR LF; the rows end at [EOD]",
         "T\r\n# c\r\nId\tra\tdec\r\n--\t--\t--\r\n# c\r\n\r\nC\t3\t4\r\n[EOD]\r\nD\t5\t6\r\n",
         "  3.000000  +4.000000        C\r\n"},
        {"rows without a position, or outside the sky, are left out",
         "T\nId\tra\tdec\n--\t--\t--\nE\t\t1\nF\tabc\t1\nG\t1\t-90.5\nH\t1\t-90\n",
         "  1.000000 -90.000000        H\r\n"},
        {"a right ascension off the sky or a magnitude that is not finite leaves the row out",
         "T\nId\tra\tdec\tr_mag\n--\t--\t--\t--\nJ\t1e308\t1\t9\nK\t361\t1\t9\nL\t1\t1\tinf\nM\t2\t2\t9\n",
         "  2.000000  +2.000000   9.00 M\r\n"},
        {"a head and no rows", "T\nId\tra\tdec\n--\t--\t--\n", ""},
        {"an HTML error page", "\n<HTML><HEAD><TITLE>500 Internal Error</TITLE></HEAD>\n<BODY>\n---\n</BODY>\n",
         "not a table"},
        {"a web page around a table", "<HTML><BODY><PRE>\nId\tra\tdec\n--\t--\t--\nA\t1\t2\n</PRE></BODY></HTML>\n",
         "not a table"},
        {"no line of dashes", "QueryResult\nId\tra\tdec\nA\t1\t2\n", "not a table"},
        {"the old space-separated guess", "  Id  ra  dec\n--- --- ---\nA 00:50:00 -00:15:00\n", "not a table"},
        {"a position column past the names", "T\nra_col: 5\nalpha\tdec\n--\t--\n1\t2\n", "not a table"},
        {"an empty answer", "", "not a table"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows_of(c.text), c.rows) << c.what;
}

// Works on files where the cases above work on text: a good answer is added after the rows already
// there, and each failure that follows must leave that extract byte for byte the same.
TEST(EsoTableRows, AppendsAndKeepsTheExtractOnBadAnswers) {
    ScratchFolder dir;
    const auto extract = dir / "eso_a2.dat";
    const auto answer = dir / "temp.dat";
    const std::string kept = "  9.000000  +9.000000   9.00 kept\r\n";
    write_file(extract, kept);
    write_file(answer, "T\nId\tra\tdec\tr_mag\n--\t--\t--\t--\nK\t1\t2\t3\n");
    ASSERT_EQ(convert_eso_table(extract.string(), answer.string(), "ab"), kConvertOk);
    // The baseline for the rest of the test: the earlier row followed by the one new row.
    const std::string after = kept + "  1.000000  +2.000000   3.00 K\r\n";
    EXPECT_EQ(read_file(extract), after);

    // The second answer is a valid head without rows. The text converter accepts it and gives no
    // rows, but the file converter reports it as a bad answer, just like the web page and the
    // empty file.
    for (const char* bad : {"<html>busy</html>\n", "T\nId\tra\tdec\n--\t--\t--\n", ""}) {
        write_file(answer, bad);
        EXPECT_EQ(convert_eso_table(extract.string(), answer.string(), "ab"), kConvertBadAnswer) << bad;
    }
    // Which of two "ra" columns holds the position cannot be told.
    write_file(answer, "T\nId\tra\tdec\tRA\n--\t--\t--\t--\nK\t1\t2\tjunk\n");
    // Names match in any case, so "ra" and "RA" collide. The text converter's code for this
    // becomes a file result of its own, kConvertColumnTwice, which callers can tell from
    // kConvertBadAnswer.
    std::string rows;
    EXPECT_EQ(convert_eso_table_text(read_file(answer), rows), kTsvColumnTwice);
    EXPECT_EQ(convert_eso_table(extract.string(), answer.string(), "ab"), kConvertColumnTwice);
    EXPECT_EQ(convert_eso_table(extract.string(), (dir / "none.dat").string(), "ab"), kConvertNoInput);
    // One comparison at the end covers all the failures above, since in append mode a row written
    // by any of them would still be in the file.
    EXPECT_EQ(read_file(extract), after);
}
