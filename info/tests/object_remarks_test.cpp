// The information-text dispatcher: when the remarks file is written again and when it is
// left alone, what a failed write leaves, the Tycho star's catalogues in their order, the
// NSV numbers of the data editions, image headers, the information page read right after
// each new object, and the copy of a data text file.
#include "platform/testing/closed_folder.h"
#include "info/object_remarks.h"

#include "engine/chart/chart_state.h"
#include "ephemkit/constants.h"
#include "engine/core/engine_state.h"
#include "engine/core/help_pages.h"
#include "engine/core/remarks_file.h"
#include "engine/chart/object_kind.h"
#include "info/tests/info_fixture.h"
#include "platform/ui.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Remarks : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        chart = std::make_unique<ChartState>();
        chart->chart_jd = 2461056.25;
        forget_last_remarks();
        old_handler = set_message_box_handler([this](const std::string& text, const std::string&, int) {
            boxes.push_back(text);
            return ANSWER_OK;
        });
        edition = engine_state.data_edition;
    }
    void TearDown() override {
        set_message_box_handler(old_handler);
        engine_state.data_edition = edition;
        InfoFolder::TearDown();
    }
    // Writes the text of the chart's object; returns what the file then holds.
    std::string remarks_of_object() {
        EXPECT_EQ(write_object_remarks(chart.get()), 1);
        return read("remarks.txt");
    }
    // Whether a request rewrites the file: it holds a mark beforehand.
    bool request_rewrites() {
        write("remarks.txt", "mark\n");
        EXPECT_EQ(write_object_remarks(chart.get()), 1);
        return read("remarks.txt") != "mark\n";
    }
    std::unique_ptr<ChartState> chart;
    std::vector<std::string> boxes;
    MessageBoxHandler old_handler;
    int edition = 0;
};

FoundObject tycho_star() {
    FoundObject f{};
    f.kind = kKindTycho;
    f.ids[0] = 113271; // SAO
    f.ids[1] = 151304; // PPM
    f.ids[2] = 39801;  // HD
    f.ids[3] = 27989;  // HIP
    f.number = 2061;   // HR
    f.extra[0] = 129;  // TYC region and number
    f.extra[1] = 1873;
    return f;
}

} // namespace

TEST_F(Remarks, TheSameObjectIsWrittenOnceUntilSomethingChanges) {
    chart->found = tycho_star();
    EXPECT_TRUE(request_rewrites());
    EXPECT_FALSE(request_rewrites()); // the same object, date and site
    chart->chart_jd += 1;
    EXPECT_TRUE(request_rewrites()); // another date
    chart->site_latitude = 0.5;
    EXPECT_TRUE(request_rewrites()); // another site
    EXPECT_FALSE(request_rewrites());
    // Every other writer of the file makes the next request write the object again.
    note_remarks_changed();
    EXPECT_TRUE(request_rewrites());
    write("list.txt", "a list\n");
    ASSERT_EQ(copy_text_to_remarks("list.txt"), 0);
    EXPECT_TRUE(request_rewrites());
    chart->found.number = 2062;
    EXPECT_TRUE(request_rewrites()); // another object
}

TEST_F(Remarks, TablesAndTheSkySummaryAreWrittenEveryTime) {
    for (int kind : std::initializer_list<int>{kKindTable, kKindSkySummary}) {
        chart->found = FoundObject{};
        chart->found.kind = kind;
        EXPECT_TRUE(request_rewrites()) << kind;
        EXPECT_TRUE(request_rewrites()) << kind;
    }
}

TEST_F(Remarks, KindsWithoutATextWriteAnEmptyFile) {
    for (int kind : std::initializer_list<int>{kKindNothing, kKindOveItem, kKindUovItem, kKindGeoFeature, kKindOutline, 12345}) {
        chart->found = FoundObject{};
        chart->found.kind = kind;
        write("remarks.txt", "old\n");
        forget_last_remarks();
        EXPECT_EQ(remarks_of_object(), "") << kind;
    }
}

// A point or a place of the Earth map has the text its pick shows: where it is (and for a
// point the eclipse seen there), a place's name through the data filter.
TEST_F(Remarks, EarthMapPointsAndPlacesSayWhereTheyAre) {
    chart->found = FoundObject{};
    chart->found.kind = kKindEarthPoint;
    forget_last_remarks();
    EXPECT_EQ(remarks_of_object(), "E  0.0000 deg N 0.0000 deg");
    chart->found = FoundObject{};
    chart->found.kind = kKindPlace;
    std::snprintf(chart->found.text, sizeof chart->found.text, "Madrid ^x^");
    chart->found.ra = 3.7 * kDegToRad;
    chart->found.dec = 40.4 * kDegToRad;
    forget_last_remarks();
    const std::string text = remarks_of_object();
    EXPECT_EQ(text.rfind("Madrid ", 0), 0u) << text;
    EXPECT_EQ(text.find("^x^"), std::string::npos) << text;
    EXPECT_NE(text.find("40.4000"), std::string::npos) << text;
}

TEST_F(Remarks, AFailedWriteKeepsTheOldFileAndTheNextRequestWritesAgain) {
    chart->found = tycho_star();
    write("remarks.txt", "the old text\n");
    // The scratch file cannot be made: the folder takes no new file.
    {
        const ClosedFolder closed(home);
        if (!closed.usable()) GTEST_SKIP() << "no folder can be closed here";
        EXPECT_EQ(write_object_remarks(chart.get()), -1);
    }
    EXPECT_EQ(read("remarks.txt"), "the old text\n");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(request_rewrites());
}

TEST_F(Remarks, ATychoStarGetsEachOfItsCataloguesOnceInTheirOrder) {
    chart->found = tycho_star();
    // The PPM record names the SAO and HD stars too: they still come in their own turn. The
    // Bright Star remarks need the star's record and print nothing without it.
    std::string ppm(50, '\0');
    const int32_t numbers[] = {39801, 151304, 113271}; // HD, PPM, SAO at bytes 12, 16, 20
    std::memcpy(&ppm[12], numbers, sizeof numbers);
    std::filesystem::create_directories(home / "ppm");
    std::fstream file(home / "ppm" / "ppm.dat", std::ios::binary | std::ios::out);
    file.seekp(50L * 151303);
    file.write(ppm.data(), 50);
    file.close();
    const std::string text = remarks_of_object();
    size_t at = 0;
    for (const char* part : {"HIP 27989\n", "TYC 129 1873\n", "^PPM^ 151304\n", "^SAO^ 113271\n", "^HD^ 39801\n"}) {
        const size_t found = text.find(part);
        ASSERT_NE(found, std::string::npos) << part << " in\n" << text;
        EXPECT_GE(found, at) << part << " in\n" << text;
        EXPECT_EQ(text.find(part, found + 1), std::string::npos) << part << " twice in\n" << text;
        at = found;
    }
    // Catalogues the star is not in are left out; the bits are not left reserved (the GSC
    // text had its turn).
    chart->found.ids[1] = 0;
    chart->found.number = 0;
    EXPECT_EQ(remarks_of_object(), "HIP 27989\nTYC 129 1873\n^SAO^ 113271\n^HD^ 39801\n");
    EXPECT_EQ(chart->remarks_done & ~0x2000u & ~0x80u & ~0x4u & ~0x10u, 0u);
}

TEST_F(Remarks, NsvNumbersOfTheDataEditions) {
    struct Case {
        int code, edition;
        const char* text;
    } cases[] = {{-10361, 8, "10360\n"}, {-10361, 7, "10360\n"}, {-10360, 8, "10360\n"}, {-10360, 7, "10360\n"},
                 {-15000, 8, "14999\n"}, {-15001, 7, "15001\n"}};
    // Without a text table the NSV remarks show the number alone. The star's code is one
    // lower than the number from edition 8 on, and the older editions' own numbering shows
    // 10361..14999 one lower: either way the star above 10360 reads one lower.
    for (const Case& c : cases) {
        chart->found = FoundObject{};
        chart->found.kind = kKindTycho;
        chart->found.extra[2] = c.code;
        engine_state.data_edition = c.edition;
        forget_last_remarks();
        EXPECT_EQ(remarks_of_object(), c.text) << c.code << " " << c.edition;
    }
}

TEST_F(Remarks, ImageHeadersShowTheirCardsAsText) {
    auto card = [](std::string text) {
        text.resize(80, ' ');
        return text;
    };
    write("image.fit", card("SIMPLE  =                    T") + card("OBJECT  = '^x//u startup.mar^'") +
                           card("COMMENT %n%s") + card("END") + card("AFTER   = 'not a card'"));
    write("startup.mar", "kept\n");
    chart->found = FoundObject{};
    chart->found.kind = kKindImage;
    std::snprintf(chart->found.text, sizeof chart->found.text, "image.fit");
    const std::string text = remarks_of_object();
    EXPECT_EQ(text, "SIMPLE  =                    T\nOBJECT  = '\x1ex//u startup.mar\x1e'\nCOMMENT %n%s\nEND\n");
    EXPECT_EQ(read("startup.mar"), "kept\n");

    write("image.st7", "ST-7 Compressed Image\n\rHeight = 10\n\r^link^ = 1\n\rEnd\n\rjunk\n\r");
    std::snprintf(chart->found.text, sizeof chart->found.text, "image.st7");
    EXPECT_EQ(remarks_of_object(), "ST-7 Compressed Image\nHeight = 10\n\x1elink\x1e = 1\nEnd\n");

    write("plain.fit", "neither kind of header");
    std::snprintf(chart->found.text, sizeof chart->found.text, "plain.fit");
    EXPECT_EQ(remarks_of_object(), "");
}

// Picks of one object after another, with longer and shorter texts and an empty one: the
// information page built right after each shows that object's text whole and nothing of the
// object before it.
TEST_F(Remarks, ThePageAfterEachNewPickShowsThatObjectsWholeText) {
    // An image whose header has `cards` comment cards, and the text it gives.
    auto image = [this](const std::string& name, int cards) {
        auto card = [](std::string text) {
            text.resize(80, ' ');
            return text;
        };
        std::string file = card("SIMPLE  =                    T"), text = "SIMPLE  =                    T\n";
        for (int i = 0; i < cards; ++i) {
            const std::string comment = "COMMENT " + name + " card " + std::to_string(i);
            file += card(comment);
            text += comment + "\n";
        }
        write(name, file + card("END"));
        return text + "END\n";
    };
    struct Pick {
        int kind;
        const char* name;
        std::string text;
    } picks[] = {
        {kKindImage, "long.fit", image("long.fit", 60)}, {kKindImage, "short.fit", image("short.fit", 2)},
        {kKindOveItem, "", ""},                          {kKindImage, "middle.fit", image("middle.fit", 12)},
        {kKindImage, "long.fit", image("long.fit", 60)},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.name);
        chart->found = FoundObject{};
        chart->found.kind = p.kind;
        std::snprintf(chart->found.text, sizeof chart->found.text, "%s", p.name);
        ASSERT_EQ(write_object_remarks(chart.get()), 1);
        const int lines = static_cast<int>(std::count(p.text.begin(), p.text.end(), '\n'));
        EXPECT_EQ(api_build_help("!OBJ1"), lines);
        EXPECT_EQ(read("temphelp.txt"), p.text);
    }
}

TEST_F(Remarks, ADataTextFileIsCopiedWithoutItsCommentLines) {
    const std::string long_line = "x" + std::string(298, 'a') + ";continued past the piece";
    const std::string long_comment = ";" + std::string(320, 'c');
    write("table.etb", "; a comment\nline ^1^\n" + long_comment + "\n" + long_line + "\n;last\nend");
    EXPECT_EQ(copy_text_to_remarks("table.etb"), 0);
    EXPECT_EQ(read("remarks.txt"), "line ^1^\n" + long_line + "\nend");
    // A missing file is reported and leaves the remarks empty.
    EXPECT_EQ(copy_text_to_remarks("missing.etb"), -1);
    EXPECT_EQ(read("remarks.txt"), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("missing.etb not found"), std::string::npos);
}
