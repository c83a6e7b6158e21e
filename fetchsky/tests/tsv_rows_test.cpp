// VizieR's tab-separated answers into the fixed extract rows the catalogue definitions read:
// which columns are taken, the forms a position may come in, and what is left out.
#include "fetchsky/converters.h"

#include "test_support.h"

namespace {

const char kHead[] = "#\n#Table\tx:\n_RAJ2000\t_DEJ2000\tID\tVmag\n deg\tdeg\t\tmag\n---\t---\t---\t---\n";

std::string rows_of(const std::string& text) {
    std::string rows;
    int n = convert_vizier_tsv_text(text, rows);
    return n < 0 ? "not a table" : rows;
}

} // namespace

TEST(VizierTsvRows, RecordedAnswer) {
    // The position and magnitude columns are found by name and unit, wherever they stand.
    EXPECT_EQ(rows_of(read_file(fixture_path("vizier_cmc14.tsv"))),
              " 12.500500  -0.250361  12.35 005000.1-001501\r\n"
              " 12.472500  -0.239694        004953.4-001422\r\n"
              "359.990000 +89.500000   9.87 235957.6+893000\r\n");
}

TEST(VizierTsvRows, Cases) {
    struct Case {
        const char* what;
        std::string text, rows;
    } cases[] = {
        {"sexagesimal hours and degrees", std::string(kHead) + "00 50 00.12\t-00 15 01.3\tA\t7.5\n",
         " 12.500500  -0.250361   7.50 A\r\n"},
        {"colons between the parts", std::string(kHead) + "12:30:00\t+45:30:00\tB\t\n",
         "187.500000 +45.500000        B\r\n"},
        {"rows without a position, or outside the sky, are left out",
         std::string(kHead) + "\t+10\tC\t1\nabc\t+10\tD\t1\n10\t+91\tE\t1\n10\t-5\tF\t1\n",
         " 10.000000  -5.000000   1.00 F\r\n"},
        {"positions whose minutes, seconds or value are not finite are left out",
         std::string(kHead) + "00 50 inf\t+10\tK\t1\n10\t+0 nan\tL\t1\n1e400\t+10\tM\t1\n11\t-0 0 1e999\tN\t1\n"
             "12\t+12\tO\t1\n",
         " 12.000000 +12.000000   1.00 O\r\n"},
        {"a right ascension outside 0..360 is left out, 360 itself is 0; a magnitude that is no "
         "number stays blank",
         std::string(kHead) + "370.5\t0\tG\t1\n-0.5\t0\tH\t1\n1e308\t0\tX\t1\n360\t0\tI\tnull\n",
         "  0.000000  +0.000000        I\r\n"},
        {"a magnitude that reads as a number but is not finite leaves its row out",
         std::string(kHead) + "1\t1\tP\tnan\n2\t2\tQ\t-inf\n3\t3\tR\t1e999\n4\t4\tS\t 9.5 \n",
         "  4.000000  +4.000000   9.50 S\r\n"},
        {"a long name is cut", std::string(kHead) + "1\t1\tABCDEFGHIJKLMNOPQRSTUVWXYZ\t2\n",
         "  1.000000  +1.000000   2.00 ABCDEFGHIJKLMNOPQRSTUVWX\r\n"},
        {"a table without the computed position is left out, the next one is read",
         "#\nRAJ2000\tDEJ2000\tID\ndeg\tdeg\t\n---\t---\t---\n1\t2\tH\n\n" + std::string(kHead) +
             "3\t4\tI\t5\n",
         "  3.000000  +4.000000   5.00 I\r\n"},
        {"no units line: no magnitude, the first plain column names",
         "#\n_RAJ2000\t_DEJ2000\tID\n---\t---\t---\n5\t6\tJ\n", "  5.000000  +6.000000        J\r\n"},
        {"an answer with no rows", "#\n#INFO\tno rows\n", ""},
        {"an HTML page", "<HTML><BODY>error</BODY></HTML>\n", "not a table"},
        {"tables, none with the computed position", "#\nRAJ2000\tDEJ2000\ndeg\tdeg\n---\t---\n1\t2\n",
         "not a table"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows_of(c.text), c.rows) << c.what;
}

TEST(VizierTsvRows, AppendsAndKeepsTheExtractOnBadAnswers) {
    ScratchFolder dir;
    const auto extract = dir / "cmc14.txt";
    write_file(extract, "kept\r\n");
    write_file(dir / "temp.dat", std::string(kHead) + "1\t2\tK\t3\n");
    ASSERT_EQ(convert_vizier_tsv(extract.string(), (dir / "temp.dat").string(), "ab"), kConvertOk);
    EXPECT_EQ(read_file(extract), "kept\r\n  1.000000  +2.000000   3.00 K\r\n");

    write_file(dir / "temp.dat", "<html>busy</html>\n");
    EXPECT_EQ(convert_vizier_tsv(extract.string(), (dir / "temp.dat").string(), "ab"), kConvertBadAnswer);
    EXPECT_EQ(convert_vizier_tsv(extract.string(), (dir / "none.dat").string(), "ab"), kConvertNoInput);
    EXPECT_EQ(read_file(extract), "kept\r\n  1.000000  +2.000000   3.00 K\r\n");
}

// Answers that would give rows nobody can trust, or none at all, are refused as a whole and
// the extract stays as it was; a region the server itself found empty is no failure.
TEST(VizierTsvRows, DuplicateColumnsAndAnswersWithoutUsableRows) {
    const std::string dup_ra = "#\n_RAJ2000\t_DEJ2000\t_RAJ2000\tID\ndeg\tdeg\tdeg\t\n---\t---\t---\t---\n"
                               "10\t20\tjunk\tA\n";
    const std::string dup_dec = "#\n_DEJ2000\t_RAJ2000\t_DEJ2000\ndeg\tdeg\tdeg\n---\t---\t---\n10\t20\t30\n";
    std::string rows;
    EXPECT_EQ(convert_vizier_tsv_text(dup_ra, rows), kTsvColumnTwice);
    EXPECT_EQ(convert_vizier_tsv_text(dup_dec, rows), kTsvColumnTwice);
    EXPECT_EQ(rows, "");

    ScratchFolder dir;
    const auto extract = dir / "cmc14.txt";
    const auto answer = dir / "answer.tsv";
    struct Case {
        const char* what;
        std::string text;
        int result;
    } cases[] = {
        {"two _RAJ2000 columns", dup_ra, kConvertColumnTwice},
        {"every row off the sky", std::string(kHead) + "1e308\t10\tA\t1\n400\t10\tB\t1\n10\t95\tC\t1\n", kConvertNoRows},
        {"every row with a broken magnitude", std::string(kHead) + "1\t1\tA\tnan\n", kConvertNoRows},
        {"the table head and no rows: an empty region", std::string(kHead), kConvertOk},
        {"comments only: nothing found", "#\n#INFO\tno rows\n", kConvertOk},
    };
    for (const auto& c : cases) {
        write_file(extract, "kept\r\n");
        write_file(answer, c.text);
        EXPECT_EQ(convert_vizier_tsv(extract.string(), answer.string(), "ab"), c.result) << c.what;
        EXPECT_EQ(read_file(extract), "kept\r\n") << c.what;
    }
    EXPECT_NE(std::string(convert_result_text(kConvertColumnTwice)).find("twice"), std::string::npos);
    EXPECT_NE(std::string(convert_result_text(kConvertNoRows)).find("None of the answer's rows"), std::string::npos);
}
