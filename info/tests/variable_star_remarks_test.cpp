// The variable-star texts on small fixture files: the sparse line index (written once, kept
// on a miss, rebuilt when the data is newer), compressed lines, the GCVS number fix-ups and
// line layouts, the NSV numbering of the older editions, type explanations, the NSV
// cross-index and the cross-identification list; variable-star names.
#include "info/variable_star_remarks.h"

#include "catalogs/variable_star_names.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/core/texts.h"
#include "engine/core/canned_templates.h"
#include "info/tests/info_fixture.h"

#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <cstring>
#include <memory>
#include "ephemkit/constants.h"

namespace {

void put(std::string& record, size_t column, const std::string& text) {
    if (record.size() < column + text.size()) record.resize(column + text.size(), ' ');
    record.replace(column, text.size(), text);
}

// A current-edition GCVS line of key and name at 01h02m03.4s +05 06 07 with a type.
std::string gcvs_line(long key, const std::string& name, const std::string& type) {
    std::string l(80, ' ');
    char k[8];
    std::snprintf(k, sizeof k, "%06ld", key);
    put(l, 0, k);
    put(l, 8, name);
    put(l, 37, "010203.4");
    put(l, 45, "+050607");
    put(l, 54, type);
    return l;
}

class VariableRemarks : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        forget_missing_template_files();
        forget_variable_indexes();
        saved_edition = engine_state.data_edition;
        engine_state.data_edition = 8;
        chart = std::make_unique<ChartState>();
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        chart->chart_jd = 2451545.0;
        const std::filesystem::path strings = std::filesystem::path(PORLA_DATA_DIR) / "text" / "strings.dat";
        if (std::filesystem::exists(strings)) std::filesystem::copy_file(strings, home / "text" / "strings.dat");
        get_text_string(-1);
        write("variable/var_type.dat", "EA      00 Algol-type eclipsing binary\nSD      00 semi-detached\n"
                                      "SRC     40 semiregular supergiant\n");
    }
    void TearDown() override {
        engine_state.data_edition = saved_edition;
        forget_variable_indexes();
        InfoFolder::TearDown();
        // Template files found missing here must not stay missing for the tests after.
        forget_missing_template_files();
        get_text_string(-1);
    }
    std::unique_ptr<ChartState> chart;
    int saved_edition = 0;
};

}  // namespace

TEST_F(VariableRemarks, TheSparseIndexIsWrittenOnceKeptOnAMissAndRebuiltWhenTheDataIsNewer) {
    std::string data;
    for (int n = 1; n <= 100; ++n) data += gcvs_line(10000 + 2 * n, "X And", "EA") + "\n";
    write("variable/gcvs_cat.dat", data);
    char out[400];
    double position[2];
    EXPECT_EQ(lookup_variable_record(out, 10000 + 2 * 77, position, false), 1);
    EXPECT_EQ(std::string(out, 6), "010154");
    EXPECT_NEAR(-position[0] / kDegToRad, (1 + 2 / 60.0 + 3.4 / 3600.0) * 15.0, 1e-9);
    EXPECT_NEAR(position[1] / kDegToRad, 5 + 6 / 60.0 + 7 / 3600.0, 1e-9);
    // One pair per 40 lines: lines 0, 40 and 80.
    const std::string index = read("gcvs_cat.idx");
    ASSERT_EQ(index.size(), 24u);
    int32_t pairs[6];
    std::memcpy(pairs, index.data(), sizeof pairs);
    EXPECT_EQ(pairs[0], 10002);
    EXPECT_EQ(pairs[2], 10082);
    EXPECT_EQ(pairs[3], static_cast<int32_t>(40 * 81));
    EXPECT_EQ(pairs[4], 10162);
    // A number that is not there fails and leaves the index as it was.
    forget_variable_indexes();
    struct stat before {};
    stat((home / "gcvs_cat.idx").c_str(), &before);
    EXPECT_EQ(lookup_variable_record(out, 10003, position, false), 0);
    EXPECT_EQ(lookup_variable_record(out, 99999, position, false), 0);
    struct stat after {};
    ASSERT_EQ(stat((home / "gcvs_cat.idx").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // A deleted index is written again; a data file newer than the index replaces it.
    std::filesystem::remove(home / "gcvs_cat.idx");
    forget_variable_indexes();
    EXPECT_EQ(lookup_variable_record(out, 10002, position, false), 1);
    EXPECT_EQ(read("gcvs_cat.idx").size(), 24u);
    write("variable/gcvs_cat.dat", gcvs_line(10001, "R And", "M") + "\n" + data);
    const utimbuf old_times{1000000000, 1000000000};
    utime((home / "gcvs_cat.idx").c_str(), &old_times);
    forget_variable_indexes();
    EXPECT_EQ(lookup_variable_record(out, 10001, position, false), 1);
    EXPECT_EQ(lookup_variable_record(out, 10200, position, false), 1);
}

TEST_F(VariableRemarks, CompressedLinesDecodeByteByByte) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string(1, static_cast<char>(123 + 1 * 11 + 2)), "12"},
        {std::string(1, static_cast<char>(123 + 10 * 11 + 5)), ".5"},
        {std::string(1, static_cast<char>(123 + 3 * 11 + 10)), "3."},
        {"a?!b", "a!b"},
        {"@x", std::string(32, ' ') + "x"},
        {"!", std::string(64, ' ')},
        {std::string("\x01\x02\x06", 3), std::string(2 + 3 + 4, ' ')},
        {std::string("\x1f", 1), std::string(19, ' ')},
        {std::string("\xf4\xfe\xff", 3), std::string(20 + 30 + 31, ' ')},
        {"plain text", "plain text"},
    };
    for (const Case& c : cases) {
        char line[200];
        std::snprintf(line, sizeof line, "%s", c.in.c_str());
        decode_variable_line(line, sizeof line);
        EXPECT_EQ(std::string(line), c.out) << c.in;
    }
    // The output stays inside its buffer however far the blanks reach.
    char small[16] = "!!!";
    decode_variable_line(small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(15, ' '));
}

TEST_F(VariableRemarks, GcvsLinesOfEitherLayoutAreNormalised) {
    std::string shifted(80, ' ');
    put(shifted, 0, "010001");
    put(shifted, 20, "010203.4+050607  EA");
    char line[400];
    std::snprintf(line, sizeof line, "%s", shifted.c_str());
    normalise_gcvs_line(line, sizeof line);
    EXPECT_EQ(std::string(line + 37, 8), "010203.4");
    EXPECT_EQ(line[53], '|');
    std::string wide = gcvs_line(10001, "R And", "M");
    put(wide, 76, "12.5");  // a magnitude whose point fell at 78
    std::snprintf(line, sizeof line, "%s", wide.c_str());
    normalise_gcvs_line(line, sizeof line);
    EXPECT_EQ(std::string(line + 76, 5), " 12.5");
}

TEST_F(VariableRemarks, GcvsNumbersAreFixedUpBeforeTheLookUp) {
    std::string data;
    for (long key : {189201L, 189301L, 400004L, 409121L, 410004L, 419121L})
        data += gcvs_line(key, "key " + std::to_string(key), "EA") + "\n";
    write("variable/gcvs_cat.dat", data);
    struct Case {
        int constellation;
        long number;
        const char* key;
    } cases[] = {
        {40, 9121, "409121"},  // constellation 40 keeps 9121
        {41, 9121, "410004"},  // elsewhere 9121 is number 4
        {18, 9301, "189301"},  // 9301 - 100 = 9201, then + 100 in constellation 18
        {18, 9201, "189201"},  // 9201 - 100 = 9101, + 100 = 9201
    };
    for (const Case& c : cases) {
        char out[400];
        double position[2];
        ASSERT_EQ(lookup_gcvs_record(out, c.constellation, c.number, position), 1) << c.key;
        EXPECT_EQ(std::string(out, 6), c.key);
    }
}

TEST_F(VariableRemarks, GcvsRemarksExplainEveryPartOfTheTypeAndFollowTheCrossReferences) {
    write("variable/gcvs_cat.dat", gcvs_line(600001, "R Ori", "EA/SD") + "\n" + gcvs_line(609001, "alf Ori", "SRC") + "\n");
    std::string key = "GCVS R Ori";
    key.resize(40, ' ');
    write("xrefs.txt", key + "HD 5678\r\n" + key + "NSV 77\n" + key + "HD 5678\n" + key + "GCVS alf Ori\n");
    write("text/ecanned.dat", "~gcvs2004\n~r9 10    star %s\\n\nend\n");
    write("variable/gcvs.not", "~R Ori\nnotes of R Ori\n");
    collect();
    print_gcvs_remarks(chart.get(), 60, 1);
    const std::string text = collected();
    EXPECT_NE(text.find("   Algol-type eclipsing binary\n   semi-detached\n"), std::string::npos) << text;
    EXPECT_NE(text.find("star R Ori\n"), std::string::npos) << text;
    EXPECT_NE(text.find("notes of R Ori\n"), std::string::npos) << text;
    // Each cross-reference is followed; each catalogue appears once, so the second GCVS star
    // of the list is not printed inside the first one's text.
    const size_t hd = text.find("^HD^ 5678\n");
    EXPECT_NE(hd, std::string::npos) << text;
    EXPECT_EQ(text.find("^HD^ 5678\n", hd + 1), std::string::npos) << text;
    EXPECT_NE(text.find("NSV 77\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("star alf Ori"), std::string::npos) << text;
    // A type of no known abbreviation is shown as it stands.
    collect();
    print_variable_type_text("XYZ:", 4);
    EXPECT_NE(collected().find("   XYZ\n"), std::string::npos);
}

TEST_F(VariableRemarks, NsvNumbersOfTheOlderEditionsAndTheCrossIndex) {
    engine_state.data_edition = 7;
    collect();
    print_nsv_remarks(chart.get(), 10361);
    EXPECT_NE(collected().find("NSV 10360\n"), std::string::npos);
    engine_state.data_edition = 8;
    // A star whose cross-index names an HD number gets the HD remarks once, though its
    // cross-identification list names the HD star as well.
    std::string nsv(60, ' ');
    put(nsv, 0, "  1234");
    put(nsv, 26, "0102034");
    put(nsv, 34, "+0506078");
    put(nsv, 43, "EA");
    write("variable/nsv_cat.dat", nsv + "\n");
    std::string cross(183, ' ');
    put(cross, 0, "1234");
    put(cross, 6, "HD 5678");
    write("variable/nsvx_0k.txt", cross + "\n");
    std::string xrefs = "NSV 1234";
    xrefs.resize(40, ' ');
    write("xrefs.txt", xrefs + "HD 5678\n");
    chart->remarks_done = 0;
    collect();
    print_nsv_remarks(chart.get(), 1234);
    const std::string text = collected();
    EXPECT_NE(text.find("NSV 1234\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Algol-type eclipsing binary\n"), std::string::npos) << text;
    const size_t hd = text.find("^HD^ 5678\n");  // after the cross-index line "HD 5678"
    ASSERT_NE(hd, std::string::npos) << text;
    EXPECT_GT(hd, text.find("HD 5678\n"));
    EXPECT_EQ(text.find("^HD^ 5678\n", hd + 1), std::string::npos) << text;
}

TEST(VariableNames, NamesGiveTheirConstellationAndNumber) {
    struct Case {
        const char* text;
        int result, constellation, number;
    } cases[] = {
        {"R And", 0, 1, 1},       {"RR Lyr", 0, 52, 10},   {"ZZ Cet", 0, 21, 54},   {"AA Cyg", 0, 31, 55},
        {"QZ Vul", 0, 88, 334},   {"V335 Cyg", 0, 31, 335}, {"alf Ori", 0, 60, 9001}, {"mu. Cep", 0, 20, 9012},
        {"V334 Cyg", -2, 0, 0},   {"JJ Cyg", -2, 0, 0},    {"R Xyz", -3, 0, 0},     {"R", -1, 0, 0},
    };
    for (const Case& c : cases) {
        int constellation = 0, number = 0;
        EXPECT_EQ(parse_variable_star_name(c.text, &constellation, &number), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(constellation, c.constellation) << c.text;
            EXPECT_EQ(number, c.number) << c.text;
            char back[12];
            ASSERT_EQ(variable_name_text(back, number), 0);
            EXPECT_EQ(std::string(c.text).substr(0, std::strlen(back)), back) << c.text;
        }
    }
}
