// Engine tables: palette, series block, body names, legend table, month names, list-name
// swap and the rebuild of the mark and overlay lists.
#include <gtest/gtest.h>

#include <vector>

#include <string>

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/engine_tables.h"
#include "engine/draw/palette.h"
#include "engine/core/list_files.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/core/texts.h"

namespace {

class EngineTablesTest : public WorkFolderTest {
  protected:
    void TearDown() override {
        legend_table_lookup(-9999, nullptr, nullptr, nullptr);
        load_month_names(-1);
        load_vsop_table(0);
        set_drawing_palette(nullptr, 0); // other suites expect the built-in one
        get_text_string(-1);
        WorkFolderTest::TearDown();
    }
    // A language file whose line n is text n for the numbers given.
    void write_texts(const std::vector<std::pair<int, std::string>>& texts) {
        int last = 0;
        for (const auto& t : texts)
            last = std::max(last, t.first);
        std::vector<std::string> lines(static_cast<size_t>(last));
        for (const auto& t : texts)
            lines[size_t(t.first - 1)] = t.second;
        std::string file;
        for (const auto& l : lines)
            file += l + "\n";
        write_file("strings.dat", file);
        set_language_letter('e');
        get_text_string(-1);
    }
};

TEST_F(EngineTablesTest, PaletteEntries) {
    ChartState chart{};
    chart.star_colour_saturation = 100;
    build_palette(&chart, 16, 0);
    const int* p = palette_entries();
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[15], 0xFFFFFF);
    EXPECT_EQ(p[14], 0xAAAAAA);
    EXPECT_EQ(p[13], 0x555555);
    EXPECT_EQ(p[2], 252 | (124 << 8));            // orange (63, 31, 0) x 4
    EXPECT_EQ(p[16], 252 << 16);                  // the blue ramp starts at (0, 0, 63)
    EXPECT_EQ(p[36], 0xFCFCFC);                   // white
    EXPECT_EQ(p[75], 252 | ((63 - 59) * 4) << 8); // near red: k = 63 x 19 / 20 = 59
    EXPECT_EQ(p[77], 0x101010);                   // grey 4
    EXPECT_EQ(p[91], 0xF0F0F0);                   // grey 60

    build_palette(&chart, 16, 1); // white background
    EXPECT_EQ(p[0], 0xFFFFFF);
    EXPECT_EQ(p[15], 0);

    chart.star_colour_saturation = 0; // every ramp entry blended nearly to white
    build_palette(&chart, 16, 0);
    EXPECT_EQ(p[16] & 0xFF, (0 + 63 * 255 / 256) * 4);

    // A saturation past 200 (engine parameter 158 takes any number) is taken as 200.
    chart.star_colour_saturation = 200;
    build_palette(&chart, 16, 0);
    const std::vector<int> full(p + 16, p + 76);
    for (int huge : {201, 2000000000}) {
        chart.star_colour_saturation = huge;
        build_palette(&chart, 16, 0);
        EXPECT_EQ(std::vector<int>(p + 16, p + 76), full) << huge;
    }
    chart.star_colour_saturation = 100;

    write_file("palette.dat", "1 2 3\n4 5 6\n");
    build_palette(&chart, 16, 8);
    EXPECT_EQ(p[77], 4 | (8 << 8) | (12 << 16));
    EXPECT_EQ(p[78], 16 | (20 << 8) | (24 << 16));
    EXPECT_EQ(p[79], 0x303030); // lines the file lacks keep their grey (12 x 4)

    build_palette(&chart, 2, 0);
    EXPECT_EQ(p[0], 0xFFFFFF);
    for (int i = 1; i < kPaletteSize; ++i)
        EXPECT_EQ(p[i], 0);
}

TEST_F(EngineTablesTest, SeriesBlockNeedsItsExactSize) {
    EXPECT_EQ(load_vsop_table(1), -1); // missing
    EXPECT_EQ(boxes.size(), 1u);
    write_file("vsop.bin", std::string(100, 'a')); // short
    EXPECT_EQ(load_vsop_table(1), -1);
    EXPECT_EQ(vsop_table(), nullptr);
    write_file("vsop.bin", std::string(kVsopTableBytes, 'a'));
    EXPECT_EQ(load_vsop_table(1), 0);
    ASSERT_NE(vsop_table(), nullptr);
    EXPECT_EQ(vsop_table()[kVsopMarkOffset], 255);
    EXPECT_EQ(vsop_table()[kVsopMarkOffset - 1], 'a');
    EXPECT_EQ(load_vsop_table(0), 0);
    EXPECT_EQ(vsop_table(), nullptr);
}

TEST_F(EngineTablesTest, BodyNamesByRange) {
    write_texts(
        {{659, "Sun"}, {1054, "Charon"}, {1644, "Neso"}, {899, "Iapetus"}, {1507, "Callirrhoe"}});
    EXPECT_STREQ(body_name(0), "Sun");
    EXPECT_STREQ(body_name(31), "Charon");
    EXPECT_STREQ(body_name(22), "Iapetus");
    EXPECT_STREQ(body_name(72), "Callirrhoe");
    EXPECT_STREQ(body_name(172), "Neso");
    EXPECT_EQ(body_name(173), nullptr);
    EXPECT_EQ(body_name(-1), nullptr);
    EXPECT_EQ(body_name(5), nullptr); // no text
}

TEST_F(EngineTablesTest, LegendTableTakesEveryLine) {
    std::string file = "# key left right middle\n";
    for (int k = 1; k <= 200; ++k)
        file += std::to_string(k) + " " + std::to_string(k + 1000) + " " +
                std::to_string(k + 2000) + " " + std::to_string(k + 3000) + "\n";
    file += "junk line\n" + std::string(1000, '7') + "\n300 1 2 3\n";
    write_file("legend.dat", file);
    int l = -5, r = -5, m = -5;
    EXPECT_EQ(legend_table_lookup(150, &l, &r, &m), 0);
    EXPECT_EQ(l, 1150);
    EXPECT_EQ(r, 2150);
    EXPECT_EQ(m, 3150);
    EXPECT_EQ(legend_table_lookup(300, &l, nullptr, nullptr), 0);
    EXPECT_EQ(l, 1);
    l = r = m = -5;
    EXPECT_EQ(legend_table_lookup(999, &l, &r, &m), -1);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(legend_table_lookup(-9999, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(legend_table_lookup(150, &l, nullptr, nullptr), 0); // reloaded
}

TEST_F(EngineTablesTest, MonthNames) {
    std::vector<std::pair<int, std::string>> texts;
    for (int i = 0; i < 12; ++i)
        texts.push_back({144 + i, "Month" + std::to_string(i + 1)});
    texts[0].second = std::string(200, 'J'); // longer than its slot
    write_texts(texts);
    load_month_names(0);
    EXPECT_EQ(std::string(loaded_month_name(1)), std::string(20, 'J'));
    EXPECT_STREQ(loaded_month_name(12), "Month12");
    EXPECT_STREQ(loaded_month_name(13), "");

    std::string cal = "2 14 ex\r\nlead\r\n";
    for (int i = 0; i < 14; ++i)
        cal += "Mes" + std::to_string(i + 1) + " (long explanation)\r\n";
    cal += "lead x\r\n";
    for (int i = 0; i < 14; ++i)
        cal += "X" + std::to_string(i) + "\r\n";
    write_file("calendar.dat", "3 1 e\r\nlead\r\nother\r\n" + cal);
    load_month_names(2);
    EXPECT_STREQ(loaded_month_name(1), "Mes1");
    EXPECT_STREQ(loaded_month_name(13), "Mes13");
    load_month_names(7);
    EXPECT_STREQ(loaded_month_name(1), "");
}

TEST_F(EngineTablesTest, ListNameSwap) {
    auto name33 = [](const char* n) {
        std::string s = n;
        s.resize(31, ' ');
        return s + "\r\n";
    };
    write_file("swapname.dat", "ed\n" + name33("Start-up chart") + name33("Startkarte"));
    std::string rec = "startup.mar    ";
    std::string desc = "Startkarte";
    desc.resize(30, ' ');
    std::string header = "0001" + std::string(47, ' ') + "!\n";
    write_file("marks.nam", header + rec + desc + "      !\n");
    set_language_letter('e');
    EXPECT_EQ(swap_list_names('e'), 0);
    EXPECT_EQ(read_file("marks.nam").substr(53 + 15, 14), "Start-up chart");
    std::filesystem::remove(folder / "swapname.dat");
    EXPECT_EQ(swap_list_names('e'), -1);
}

TEST_F(EngineTablesTest, LanguageSwitchFallsBackToEnglish) {
    write_texts({{1, "One"}});
    set_language_letter('f'); // no "strings.fra"
    switch_language();
    EXPECT_EQ(language_letter(), 'e');
    EXPECT_STREQ(get_text_string(1), "One");

    write_file("strings.fra", "Un\n");
    write_file("text/cd_data.fdf", "x");
    set_language_letter('f');
    switch_language();
    EXPECT_EQ(language_letter(), 'f');
    EXPECT_STREQ(get_text_string(1), "Un");
    EXPECT_TRUE(exists("cd_data.fdf")); // the language's catalogue definitions fetched
    set_language_letter('e');
    get_text_string(-1);
}

TEST_F(EngineTablesTest, MarksListRebuild) {
    auto rec = [](const char* file, const char* desc, bool overlay) {
        char line[64];
        if (overlay)
            snprintf(line, sizeof line, "%-12s * %-30s%-7s\n", file, desc, "180 0.0");
        else
            snprintf(line, sizeof line, "%-12s   %-30s%6s!\n", file, desc, "");
        return std::string(line);
    };
    char header[64];
    snprintf(header, sizeof header, "%04d%48s\n", 4, "!");
    write_file("marks.nam",
               header + rec("startup.mar", "Start", false) + rec("gone.mar", "Gone", false) +
                   rec("zeta.mar", "Zeta chart", false) + rec("old.mar", "Old", false));
    write_file("startup.mar", "51 language e 0\n");
    write_file("zeta.mar", "999 name    Zeta chart\n");
    write_file("old.mar", "1 ra 0\n");
    write_file("beta.mar", "999 name    Beta view   \n");
    write_file("plain.mar", "3  level    2\n");
    write_file("toolongname12345.mar", "");
    ASSERT_EQ(rebuild_file_list(0), 0);
    std::string now = read_file("marks.nam");
    ASSERT_EQ(now.size() % 53, 0u);
    EXPECT_EQ(now.substr(0, 4), "0005");
    EXPECT_EQ(now[51], '!');
    // Fixed first two (startup, then zeta once "gone" was dropped), then sorted by description.
    EXPECT_EQ(now.substr(53, 53), rec("startup.mar", "Start", false));
    EXPECT_EQ(now.substr(106, 53), rec("zeta.mar", "Zeta chart", false));
    EXPECT_EQ(now.substr(159, 53), rec("beta.mar", "Beta view", false));
    EXPECT_EQ(now.substr(212, 53), rec("old.mar", "Old", false));
    EXPECT_EQ(now.substr(265, 53), rec("plain.mar", "plain.mar", false));
    EXPECT_FALSE(exists("z.nam"));

    snprintf(header, sizeof header, "%04d%48s\n", 5, "!");
    write_file("overlays.nam",
               header + rec("constbnd", "Boundaries", true) + rec("constlin", "Lines", true) +
                   rec("constlab", "Labels", true) + rec("milkyway", "Milky Way", true) +
                   rec("lost.uov", "Lost", true));
    write_file("mine.uov", "n My drawing\n");
    ASSERT_EQ(rebuild_file_list(1), 0);
    now = read_file("overlays.nam");
    EXPECT_EQ(now.substr(0, 4), "0005");
    EXPECT_EQ(now.substr(53 * 4, 53), rec("milkyway", "Milky Way", true));
    std::string added = now.substr(53 * 5, 53);
    EXPECT_EQ(added.substr(0, 15), "mine.uov       ");
    EXPECT_EQ(added.substr(15, 10), "My drawing");
    EXPECT_EQ(added.substr(45, 7), "181 0.0");

    std::filesystem::remove(folder / "overlays.nam");
    EXPECT_EQ(rebuild_file_list(1), -1); // neither the list nor its ".err" twin
}

} // namespace
