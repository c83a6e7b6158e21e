// The converters against their first, line-by-line form (converters_reference.h) over
// generated answers: odd fields, tags and tabs anywhere, NUL bytes, lines that straddle the
// reading blocks or outgrow them, a last line without its end, truncated answers. The
// extract text and the refusals must be the same.
#include "converters_reference.h"
#include "fetchsky/converters.h"

#include "test_support.h"

#include <random>
#include <thread>
#include <vector>

namespace {

using Random = std::mt19937;

size_t pick(Random& random, size_t n) { return static_cast<size_t>(random() % n); }

std::string line_end(Random& random) {
    static const char* const kEnds[] = {"\n", "\n", "\n", "\r\n", ""};
    return kEnds[pick(random, 5)];
}

std::string gsc_field(Random& random) {
    static const std::string kFields[] = {
        "",      "0.00000000", "99.99",  "99.9",     "15.23",      "3.0",      "0.25",
        "-0.5",  "100",        "179.99", "1e2",      " ",          "   ",      "abc",
        "-0",    "0.125",      "0.625",  "12.50123", "S1112013210", "nan",     "-",
        ".",     "1.",         ".5",     "0.0",      "2.5e-1",     "0x1p3",    "+4",
        "90",    "89.995",     "0.005",  "1234567890123456", "12345678901234567", "\t",
        std::string("1\0" "2", 3)};
    const size_t k = pick(random, std::size(kFields) + 2);
    if (k < std::size(kFields)) return kFields[k];
    // Random digits around a point, now and then too many for the plain reading.
    std::string f = pick(random, 3) == 0 ? "-" : "";
    const size_t digits = 1 + pick(random, 18);
    const size_t point = pick(random, digits + 2);
    for (size_t i = 0; i < digits; ++i) {
        if (i == point) f += '.';
        f += static_cast<char>('0' + pick(random, 10));
    }
    if (k == std::size(kFields)) f += std::string(1, '\0');
    return f;
}

std::string gsc_answer(Random& random, size_t lines) {
    std::string text = pick(random, 20) == 0 ? "<html>\n" : "gsc2ID\tra\tdec\n";
    text += "------\t--\t---" + line_end(random);
    for (size_t i = 0; i < lines; ++i) {
        const size_t fields = pick(random, 30);
        std::string line;
        for (size_t f = 0; f < fields; ++f) line += gsc_field(random) + (f + 1 < fields ? "\t" : "");
        text += line + line_end(random);
    }
    if (pick(random, 6) != 0) text += "[EOD]" + line_end(random) + "after\tthe\tend\n";
    return text;
}

std::string vizier_line(Random& random) {
    static const char* const kPieces[] = {"<", ">", "</EM>", "</FONT>", "<A HREF=\"x\">", "<EM>",
                                          " ", "  0.123", "00 50 00.12", "\t", "a", "<<", ">>"};
    std::string line;
    const size_t length = pick(random, 4) == 0 ? pick(random, 60) : 40 + pick(random, 200);
    while (line.size() < length) {
        const size_t k = pick(random, std::size(kPieces) + 3);
        if (k < std::size(kPieces))
            line += kPieces[k];
        else if (k == std::size(kPieces))
            line += '\0';
        else
            line += static_cast<char>('0' + pick(random, 75));
    }
    return line;
}

std::string vizier_answer(Random& random, size_t lines) {
    std::string text = "<HTML><BODY>\n";
    if (pick(random, 10) != 0) text += "<HR>\n<PRE>\n";
    for (size_t i = 0; i < lines; ++i) text += vizier_line(random) + line_end(random);
    if (pick(random, 6) != 0) text += "<HR>\n</BODY></HTML>\n";
    return text;
}

std::string card(const std::string& text) {
    std::string c = text;
    c.resize(80, ' ');
    return c;
}

std::string fits_answer(Random& random, size_t width, size_t rows) {
    char naxis1[81], naxis2[81];
    std::snprintf(naxis1, sizeof naxis1, "NAXIS1  = %20zu", width);
    std::snprintf(naxis2, sizeof naxis2, "NAXIS2  = %20zu", rows);
    std::string text = card("SIMPLE  =                    T") + card("END");
    text.resize(2880, ' ');
    text += card("XTENSION= 'TABLE   '") + card(naxis1) + card(naxis2) + card("END");
    text.resize(5760, ' ');
    static const char kBytes[] = {'\t', '\t', 'a', ' ', '1', '.', '\n', '\0'};
    for (size_t i = 0; i < width * rows; ++i) text += kBytes[pick(random, sizeof kBytes)];
    // Now and then the data stops short of the last row.
    if (rows > 0 && pick(random, 5) == 0) text.resize(text.size() - 1 - pick(random, width));
    return text;
}

// Runs a converter on `answer` and checks its extract, or its refusal, against `expected`.
void expect_same(int (*convert)(const std::string&, const std::string&, const char*),
                 const std::string& answer, const std::optional<std::string>& expected,
                 const std::string& name, const std::string& what) {
    ScratchFolder dir;
    write_file(dir / "temp.dat", answer);
    const int result = convert((dir / name).string(), (dir / "temp.dat").string(), "wb");
    if (!expected) {
        EXPECT_EQ(result, kConvertBadAnswer) << what;
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << what;
        return;
    }
    ASSERT_EQ(result, kConvertOk) << what;
    const std::string got = read_file(dir / name);
    ASSERT_EQ(got.size(), expected->size()) << what;
    EXPECT_TRUE(got == *expected) << what << ": first difference at byte "
                                  << std::mismatch(got.begin(), got.end(), expected->begin()).first - got.begin();
}

// Answer sizes from a few lines to several reading blocks.
constexpr size_t kLineCounts[] = {0, 1, 3, 50, 2000, 9000};

} // namespace

TEST(ConvertersAgainstTheLineByLineForm, Gsc22Tables) {
    Random random(46);
    for (int round = 0; round < 3; ++round)
        for (size_t lines : kLineCounts) {
            const std::string answer = gsc_answer(random, lines);
            expect_same(convert_gsc22_table, answer, reference::gsc22_table(answer), "gsc22.dat",
                        "gsc, " + std::to_string(lines) + " lines, round " + std::to_string(round));
        }
}

TEST(ConvertersAgainstTheLineByLineForm, Gsc22RowsOneByOne) {
    Random random(7);
    for (int i = 0; i < 20000; ++i) {
        const std::string answer = gsc_answer(random, 1);
        const std::string line = reference::lines_of(answer).size() > 2 ? reference::lines_of(answer)[2] : "";
        std::string expected = "kept ", got = "kept ";
        reference::gsc22_line(line, expected);
        convert_gsc22_line(line, got);
        ASSERT_EQ(got, expected) << "line " << i;
    }
}

TEST(ConvertersAgainstTheLineByLineForm, VizierPages) {
    Random random(2);
    for (const char* name : {"2mass.dat", "b10.dat", "u2.dat"})
        for (size_t lines : kLineCounts) {
            const std::string answer = vizier_answer(random, lines);
            expect_same(convert_vizier_table, answer, reference::vizier_table(answer, name), name,
                        std::string(name) + ", " + std::to_string(lines) + " lines");
        }
}

TEST(ConvertersAgainstTheLineByLineForm, StrippedTags) {
    Random random(5);
    for (int i = 0; i < 20000; ++i) {
        std::string text = vizier_line(random), expected = text;
        strip_html_tags(text);
        reference::strip_html_tags(expected);
        ASSERT_EQ(text, expected) << "text " << i;
    }
}

TEST(ConvertersAgainstTheLineByLineForm, FitsTables) {
    Random random(9);
    // Rows of one byte, of a few, of many, and wider than a reading block.
    const std::pair<size_t, size_t> shapes[] = {{1, 7},     {2, 0},    {5, 300}, {41, 30000},
                                                {300, 2000}, {97, 4096}, {300000, 3}};
    for (int round = 0; round < 3; ++round)
        for (auto [width, rows] : shapes) {
            const std::string answer = fits_answer(random, width, rows);
            expect_same(convert_fits_table, answer, reference::fits_table(answer), "u2.dat",
                        "fits " + std::to_string(width) + " x " + std::to_string(rows));
        }
}

// Lines longer than a reading block, several times over, once with the last one unended.
TEST(ConvertersAgainstTheLineByLineForm, LinesLongerThanTheReadingBlock) {
    Random random(11);
    for (const bool ended : {true, false}) {
        std::string gsc = "h\nh\n", viz = "<HR>\n";
        for (size_t length : {size_t{300000}, size_t{700000}, size_t{5}, size_t{1200000}}) {
            std::string g(length, 'x'), v(length, 'y');
            for (size_t i = 0; i < length; i += 1 + pick(random, 40)) g[i] = '\t';
            for (size_t i = 0; i < length; i += 1 + pick(random, 400)) v[i] = "<>"[pick(random, 2)];
            gsc += g + "\n";
            viz += v + "\n";
        }
        gsc += ended ? "[EOD]\n" : "[EOD]";
        viz += ended ? "<HR>\n" : "<HR>";
        expect_same(convert_gsc22_table, gsc, reference::gsc22_table(gsc), "gsc22.dat", "long gsc");
        expect_same(convert_vizier_table, viz, reference::vizier_table(viz, "b10.dat"), "b10.dat",
                    "long vizier");
    }
}

// Answers of many pieces, more than the converting may run ahead of the writing, with the
// table's end in one of the later ones and text after it.
TEST(ConvertersAgainstTheLineByLineForm, AnswersOfManyPieces) {
    Random random(13);
    std::string gsc = "h\nh\n", viz = "<HR>\n";
    while (gsc.size() < (12 << 20)) {
        std::string line;
        for (size_t f = 0, fields = pick(random, 30); f < fields; ++f) line += gsc_field(random) + "\t";
        gsc += line + line_end(random);
    }
    while (viz.size() < (12 << 20)) viz += vizier_line(random) + line_end(random);
    const std::string after = "[EOD]\n<HR>\n" + std::string(1 << 20, 'x') + "\n";
    gsc += after;
    viz += after;
    expect_same(convert_gsc22_table, gsc, reference::gsc22_table(gsc), "gsc22.dat", "large gsc");
    expect_same(convert_vizier_table, viz, reference::vizier_table(viz, "2mass.dat"), "2mass.dat", "large vizier");
    const std::string fits = fits_answer(random, 41, 300000);
    expect_same(convert_fits_table, fits, reference::fits_table(fits), "u2.dat", "large fits");
}

// Conversions at once on several threads (the downloader's and the program's): one has the
// kept converting threads, the others their own, and each gets its own extract whole, also
// over rounds that follow each other.
TEST(ConvertersAgainstTheLineByLineForm, ConversionsAtOnce) {
    Random random(29);
    std::string viz = "<HR>\n";
    while (viz.size() < (3 << 20)) viz += vizier_line(random) + line_end(random);
    viz += "<HR>\n";
    const std::string fits = fits_answer(random, 37, 60000);
    const auto viz_expected = reference::vizier_table(viz, "2mass.dat");
    const auto fits_expected = reference::fits_table(fits);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                if ((t + round) % 2 == 0)
                    expect_same(convert_vizier_table, viz, viz_expected, "2mass.dat", "vizier at once");
                else
                    expect_same(convert_fits_table, fits, fits_expected, "u2.dat", "fits at once");
            }
        });
    for (std::thread& t : threads) t.join();
}
