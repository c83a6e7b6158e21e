// The result converters on recorded-style answers of each service: extract rows column by
// column, the failures that must leave an extract untouched, and FITS header arithmetic.
#include "fetchsky/converters.h"

#include "fetchsky/debug_txt.h"
#include "test_support.h"

namespace {

std::string right(const std::string& text, int width) {
    return std::string(width - text.size() + 1, ' ') + text;
}

std::string card(const std::string& text) {
    std::string c = text;
    c.resize(80, ' ');
    return c;
}

// A FITS answer: primary header of `primary` cards (END last, no padding), extension header
// with NAXIS1/NAXIS2 and END, then the rows starting at the next 2880-byte boundary.
std::string make_fits(const std::vector<std::string>& rows, int padding_cards, long naxis2 = -1) {
    std::string f = card("SIMPLE  =                    T") +
                    card("NAXIS   =                    0") + card("END");
    for (int i = 0; i < padding_cards; ++i)
        f += card("");
    char line[81];
    std::snprintf(line, sizeof line, "NAXIS1  = %20zu", rows.empty() ? 10 : rows[0].size());
    f += card("XTENSION= 'TABLE   '") + card(line);
    std::snprintf(line, sizeof line, "NAXIS2  = %20ld", naxis2 >= 0 ? naxis2 : long(rows.size()));
    f += card(line) + card("END");
    size_t cards = f.size() / 80;
    f.resize((cards + 35) / 36 * 2880, ' ');
    for (const auto& r : rows)
        f += r;
    return f;
}

} // namespace

TEST(Gsc22Converter, RowsColumnByColumn) {
    ScratchFolder dir;
    ASSERT_EQ(convert_gsc22_table((dir / "gsc22.dat").string(),
                                  fixture_path("gsc22_answer.txt").string(), "ab"),
              kConvertOk);
    std::istringstream out(read_file(dir / "gsc22.dat"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(out, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u); // the two header lines and what follows [EOD] are not rows

    // Row 1: blank proper motions, 99.99 magnitudes blanked, F magnitude chosen, minor axis
    // (1 - 0.25) x 3.0 and position angle 100 turned to 10.
    std::string expected =
        std::string("S1112013210") + std::string(4, ' ') + right("12.50123", 12) +
        right("-0.25012", 12) + right("0.25", 8) + right("0.27", 8) + right("1990.789", 11) +
        right("", 13) + right("", 13) + right("", 10) + right("", 10) + right("15.23", 5) +
        right("0.41", 5) + right("16.01", 5) + right("0.39", 5) + right("", 5) + right("", 5) +
        right("14.86", 5) + right("0.40", 5) + right("3.0", 6) + right("  2.25", 6) +
        right(" 10.00", 6) + right("0", 1) + " 15.23F " + "00000000";
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[0].size(), 15u + 177u + 8u + 8u);

    // Row 2: the V magnitude of column 14 replaces the F chosen before; empty axis fields
    // stay blank.
    EXPECT_EQ(rows[1].substr(71, 14), right("12.3456", 13)); // column 6 kept
    EXPECT_EQ(rows[1].substr(rows[1].size() - 16, 8), " 15.80V ");
    EXPECT_EQ(rows[1].substr(rows[1].size() - 16 - 2 - 7 * 3, 21), std::string(21, ' '));

    // Row 3: a right ascension longer than its column becomes '?'; no axis, so no minor
    // axis; 170 + 90 - 180 = 80; the J magnitude is the only one.
    EXPECT_EQ(rows[2].substr(15, 13), " " + std::string(12, '?'));
    EXPECT_EQ(rows[2].substr(rows[2].size() - 16 - 23, 23),
              right("0.0", 6) + right("", 6) + right(" 80.00", 6) + " 0");
    EXPECT_EQ(rows[2].substr(rows[2].size() - 16, 8), " 17.12J ");

    // A short line: the first field, the empty tail, then the rest of the line as it was.
    EXPECT_EQ(rows[3], "S999" + std::string(11, ' ') + std::string(8, ' ') + "1.0");
}

TEST(Gsc22Converter, AppendsAndKeepsTheExtractOnBadAnswers) {
    ScratchFolder dir;
    const auto out = (dir / "gsc22.dat").string();
    write_file(out, "earlier row\n");
    ASSERT_EQ(convert_gsc22_table(out, fixture_path("gsc22_answer.txt").string(), "ab"),
              kConvertOk);
    const std::string once = read_file(out);
    EXPECT_EQ(once.rfind("earlier row\n", 0), 0u);

    const std::string answer = read_file(fixture_path("gsc22_answer.txt"));
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"truncated before [EOD]", answer.substr(0, answer.find("[EOD]") - 7)},
        {"HTML instead of the table", "<html><body>Server busy</body></html>\n\n\nmore\n"},
    };
    for (const auto& c : cases) {
        write_file(dir / "temp.dat", c.text);
        EXPECT_EQ(convert_gsc22_table(out, (dir / "temp.dat").string(), "ab"), kConvertBadAnswer)
            << c.what;
        EXPECT_EQ(read_file(out), once) << c.what;
    }
    EXPECT_EQ(convert_gsc22_table(out, (dir / "missing.dat").string(), "ab"), kConvertNoInput);
    EXPECT_EQ(convert_gsc22_table((dir / "no/such/folder/x.dat").string(),
                                  fixture_path("gsc22_answer.txt").string(), "ab"),
              kConvertNoOutput);
    // No scratch file is left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST(Gsc22Converter, OverlongLinesStayWithinTheirColumns) {
    ScratchFolder dir;
    std::string line(5000, 'A');
    line += "\t1\t2\n";
    write_file(dir / "temp.dat", "h1\nh2\n" + line + "[EOD]\n");
    ASSERT_EQ(convert_gsc22_table((dir / "x.dat").string(), (dir / "temp.dat").string(), "wb"),
              kConvertOk);
    EXPECT_EQ(read_file(dir / "x.dat"),
              std::string(14, '?') + " " + right("1", 12) + std::string(8, ' ') + "2\n");
}

TEST(StripHtmlTags, Cases) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<A HREF=\"x\">12</A> 34", "12 34"},
        {"a <15.2 b", "a <15.2 b"}, // no closing '>' at all
        {"<<B>x", "<x"},            // the first '<' meets another '<' first
        {"<>a<>", "a"},
        {"x < y <B>z</B>", "x < y z"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        strip_html_tags(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(VizierConverter, RowsOfEachCatalogue) {
    ScratchFolder dir;
    open_debug_txt(dir / "debug.txt");
    struct Case {
        const char* fixture;
        const char* output;
        std::vector<std::string> rows;
    } cases[] = {
        {"vizier_2mass.html",
         "2mass.dat",
         {" 00 50 00.12 -00 15 01.3 00495999-0015013  14.123  0.031 13.801  0.035 13.702  0.045 "
          "AAA",
          " 00 49 53.40 -00 14 22.9 00495340-0014229  12.004  0.022 11.596  0.026 11.473  0.021 "
          "AAA",
          // no "</EM>": the row starts after the last '>' and keeps the lone '<'
          " 00 50 07.77 -00 16 10.0 00500777-0016100  15.873  0.071 <15.2   null 14.999  0.130 "
          "ACU"}},
        {"vizier_ucac2.html",
         "u2.dat",
         {" 31466592 012.4994367 -00.2504921 12.87  20  19  -4.1   -8.2  2.1  2.4 13.102 12.745 "
          "12.690",
          " 31466601 012.5120033 -00.2412876 14.02  45  38  10.9    2.0  5.5  5.8 14.510 14.081 "
          "13.977"}},
        // USNO-B1.0: the number from characters 128..134 first; the page line is cut after
        // character 134, and the row still ends its line.
        {"vizier_usnob.html", "b10.dat", {"00123 -  012.500123 -", "99001 -  012.499001 -"}},
    };
    for (const auto& c : cases) {
        const auto out = dir / c.output;
        ASSERT_EQ(convert_vizier_table(out.string(), fixture_path(c.fixture).string(), "ab"),
                  kConvertOk)
            << c.fixture;
        std::istringstream text(read_file(out));
        std::vector<std::string> rows;
        for (std::string line; std::getline(text, line);)
            rows.push_back(line);
        EXPECT_EQ(rows, c.rows) << c.fixture;
    }
    close_debug_txt();
    EXPECT_NE(read_file(dir / "debug.txt").find("Didn't find '</EM>':\n<B>no marker row</B>"),
              std::string::npos);
}

TEST(VizierConverter, BadAnswersLeaveTheExtract) {
    ScratchFolder dir;
    const auto out = (dir / "2mass.dat").string();
    write_file(out, "kept\n");
    const std::string page = read_file(fixture_path("vizier_2mass.html"));
    const std::string cases[] = {"", "<HTML><BODY>Service unavailable</BODY></HTML>\n",
                                 page.substr(0, page.rfind("<HR>"))};
    for (const auto& text : cases) {
        write_file(dir / "temp.dat", text);
        EXPECT_EQ(convert_vizier_table(out, (dir / "temp.dat").string(), "ab"), kConvertBadAnswer);
        EXPECT_EQ(read_file(out), "kept\n");
    }
}

TEST(FitsConverter, RowsOfTheRecordedAnswer) {
    ScratchFolder dir;
    const auto out = (dir / "cmc.txt").string();
    ASSERT_EQ(convert_fits_table(out, fixture_path("vizier_table.fits").string(), "ab"),
              kConvertOk);
    // The first field and its tab go, other tabs become blanks, a row without a tab is dropped.
    EXPECT_EQ(read_file(out), "00 50 00.12 -00 15 01.3 13.20    \n"
                              "00 49 53.40 -00 14 22.9 11.47    \n");
}

TEST(FitsConverter, DataStartsAtTheBlockAfterTheExtensionHeader) {
    ScratchFolder dir;
    // 3 primary cards + 33 padding + 4 extension cards: END is card 40, data at 5760.
    std::string fits = make_fits({"1\tA B\n", "2\tC\tD\n"}, 33);
    ASSERT_EQ(fits.find("1\tA B\n"), 5760u);
    write_file(dir / "temp.dat", fits);
    ASSERT_EQ(convert_fits_table((dir / "x.txt").string(), (dir / "temp.dat").string(), "wb"),
              kConvertOk);
    EXPECT_EQ(read_file(dir / "x.txt"), "A B\nC D\n");
}

TEST(FitsConverter, BadHeadersAndShortDataAreRefused) {
    ScratchFolder dir;
    const auto out = (dir / "x.txt").string();
    write_file(out, "kept\n");
    std::string good = make_fits({"1\tA B\n", "2\tC\tD\n"}, 33);
    std::string no_naxis = good;
    no_naxis.replace(no_naxis.find("NAXIS1"), 6, "NAXISX");
    std::string many_cards = card("SIMPLE  =                    T") + card("END");
    for (int i = 0; i < 3100; ++i)
        many_cards += card("COMMENT");
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"HTML", "<HTML><BODY>Error</BODY></HTML>\n"},
        {"no row width", no_naxis},
        {"more cards than the header may have", many_cards},
        {"data cut short", good.substr(0, good.size() - 3)},
        {"rows claimed beyond the file", make_fits({"1\tA B\n"}, 33, 1000000000)},
        {"no extension END", good.substr(0, 2880 + 80 * 3)},
    };
    for (const auto& [what, text] : cases) {
        write_file(dir / "temp.dat", text);
        EXPECT_EQ(convert_fits_table(out, (dir / "temp.dat").string(), "ab"), kConvertBadAnswer)
            << what;
        EXPECT_EQ(read_file(out), "kept\n") << what;
    }
}
