// The deep-sky information texts on small fixture files: the distance and luminosity derived
// from a long PGC record, the PGC look-up through the number index and the older record files,
// wrapped notes, the second observer's comments by block file, the first observer's notes
// through the constellation list, the catalogue records of the nebula and cluster classes,
// planetary nebulae by name, nebula components and the plate lists of a USNO-A star.
#include "info/dso_catalogue_remarks.h"
#include "info/galaxy_remarks.h"
#include "info/ngcic_remarks.h"
#include "info/survey_star_remarks.h"

#include "catalogs/constellation_overlays.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/core/config.h"
#include "engine/core/crunch.h"
#include "engine/core/canned_templates.h"
#include "engine/chart/object_kind.h"
#include "info/tests/info_fixture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include "platform/testing/oracle.h"
#include "ephemkit/constants.h"

namespace {

// Copies through iterators rather than a C string, so zero bytes inside a crunched file survive on
// the way to write().
std::string bytes_of(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// Puts the low byte first whatever the host's byte order, as the number index is written here:
// 2557 is 0x09FD and becomes FD 09 00 00. The cast keeps the low eight bits of each shift.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// A text at a column of a blank record.
void put(std::string& record, size_t column, const std::string& text) {
    // Padding comes first because std::string::replace throws when the column lies past the end.
    // Where the text fits, it overwrites as many characters as it has, so a fixed-width record
    // keeps its length; a text running over the end would lengthen the record and shift those
    // behind it.
    if (record.size() < column + text.size()) record.resize(column + text.size(), ' ');
    record.replace(column, text.size(), text);
}

// Gives the tests a temporary data folder, a J2000 chart and the real text table if it is
// installed. The data edition is global state that some tests change, so SetUp keeps the old value
// and TearDown puts it back.
class DeepSkyRemarks : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        forget_missing_template_files();
        saved_edition = engine_state.data_edition;
        chart = std::make_unique<ChartState>();
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        // The Julian date of J2000.0, so that the chart's time agrees with its epoch 2000.0 and
        // the letter J.
        chart->chart_jd = 2451545.0;
        // The installed text table, for the texts the producers print.
        const std::filesystem::path strings = std::filesystem::path(PORLA_DATA_DIR) / "text" / "strings.dat";
        // A missing table is tolerated here. Tests that compare the producers' fixed wording, such
        // as "Components:", still need it or an equal text from elsewhere.
        if (std::filesystem::exists(strings)) std::filesystem::copy_file(strings, home / "text" / "strings.dat");
        get_text_string(-1);
    }
    void TearDown() override {
        engine_state.data_edition = saved_edition;
        InfoFolder::TearDown();
        // Template files found missing here must not stay missing for the tests after.
        forget_missing_template_files();
        get_text_string(-1);
    }
    // The field of ten characters at a column of a record.
    static std::string field(const char* record, int column) {
        // Reads ten characters without looking for the terminator, so the record must reach column
        // + 10. Leading blanks go and trailing ones stay, so a value that was not right-aligned
        // would fail its comparison; a blank field gives an empty string.
        std::string f(record + column, 10);
        const size_t a = f.find_first_not_of(' ');
        return a == std::string::npos ? "" : f.substr(a);
    }
    std::unique_ptr<ChartState> chart;
    int saved_edition = 0;
};

// A long PGC record with the distance modulus and the absolute magnitude in their columns.
std::string long_pgc_record(const char* modulus, const char* absolute) {
    // The 1275 characters are the record before the derived fields are added. A null argument
    // leaves its columns blank, which stands for a galaxy without that measurement.
    std::string r(1275, ' ');
    put(r, 0, "PGC 1");
    if (modulus) put(r, 728, modulus);
    if (absolute) put(r, 738, absolute);
    return r;
}

}  // namespace

TEST_F(DeepSkyRemarks, DerivedDistancesAndLuminositiesKeepTwoFiguresOfTheRoundedValue) {
    struct Case {
        const char* modulus;   // "%9.2f", point at 734
        const char* absolute;  // point at 744
        const char* megaparsecs, *light_years, *billions, *milky_ways;
    } cases[] = {
        // 778 kpc: 0.778 Mpc prints one decimal; 2.54 Mly; L = 3.5e10: 35 billion Suns, 1.5.
        {"    24.45", "   -21.05", "0.8", "2.5", "40", "1.7"},
        // m = 30.0: 10 Mpc, 32.6 Mly -> 33; M = -23: L = 2.4e11 Suns, 240 billion, 10.4 Milky Ways.
        {"    30.00", "   -23.00", "10", "33", "240", "10"},
        // 9.908 Mpc prints one decimal; 9.954 rounds to 10.0 at one decimal and so prints 10,
        // never "10.0" cut to "1000".
        {"    29.98", nullptr, "9.9", "32", "", ""},
        {"    29.99", nullptr, "10", "32", "", ""},
        // A large distance: 12,359 Mpc to two figures.
        {"    45.46", nullptr, "12000", "40000", "", ""},
        // No distance: the four fields stay blank.
        {nullptr, nullptr, "", "", "", ""},
    };
    // The distance is 10^(modulus/5 - 5) megaparsecs. For 45.46 that is 10^4.092 = 12,359, printed
    // as 12000, and times 3.26 it is about 40,300 million light years, printed as 40000. The light
    // years come from the unrounded distance: 9.954 Mpc gives 32, although it prints as 10.
    for (const Case& c : cases) {
        char record[kPgcRecordBuffer];
        const std::string r = long_pgc_record(c.modulus, c.absolute);
        // The terminator is copied too, because the fields are appended to the string in place.
        // That is why the array has kPgcRecordBuffer characters and not just the record's 1275.
        std::memcpy(record, r.c_str(), r.size() + 1);
        fill_pgc_derived_fields(record);
        // Three characters follow the 1275 of the record, then four fields of ten: 1275 + 3 + 40 =
        // 1318. The length is the same when values are missing, so blank fields must still be
        // written out.
        EXPECT_EQ(std::strlen(record), 1318u);
        EXPECT_EQ(field(record, 1278), c.megaparsecs) << (c.modulus ? c.modulus : "none");
        EXPECT_EQ(field(record, 1288), c.light_years) << (c.modulus ? c.modulus : "none");
        EXPECT_EQ(field(record, 1298), c.billions) << (c.absolute ? c.absolute : "none");
        EXPECT_EQ(field(record, 1308), c.milky_ways) << (c.absolute ? c.absolute : "none");
    }
}

// The position of a number in pgc.idx is the position of its record in the crunched file. The
// lookup is tried by itself first, then through the record reader, then through the printed galaxy
// text.
TEST_F(DeepSkyRemarks, PgcRecordsAreFoundThroughTheNumberIndex) {
    engine_state.data_edition = 8;
    std::string a = long_pgc_record("    24.45", "   -21.05"), b = long_pgc_record(nullptr, nullptr);
    put(a, 0, "PGC 2557");
    // Right ascension in hours at column 58 and declination in degrees at column 68, both as
    // decimal numbers. The short records of the older edition use sexagesimal digits instead.
    put(a, 58, "  0.712314");
    put(a, 68, " +41.26875");
    put(b, 0, "PGC 5818");
    put(b, 58, "  1.564139");
    put(b, 68, " +30.66017");
    write("pgc/pgc.idx", le32(2557) + le32(5818) + le32(4000000));
    // Three records for the three index entries, so that the entry 4000000 also has one behind it.
    write("pgc/comp_pgc.dat", bytes_of(build_crunched_file({a, b, b})));
    EXPECT_EQ(pgc_index_lookup(2557), 0);
    EXPECT_EQ(pgc_index_lookup(5818), 1);
    EXPECT_EQ(pgc_index_lookup(4000000), 2);
    // One number below the first entry, one between two entries and one above the last: the places
    // where a search of an ascending list can go wrong.
    for (long missing : {1L, 2558L, 5000000L}) EXPECT_EQ(pgc_index_lookup(missing), -1) << missing;
    char record[kPgcRecordBuffer];
    double position[2];
    ASSERT_EQ(lookup_pgc_record(5818, record, position), 0);
    EXPECT_EQ(std::string(record, 8), "PGC 5818");
    // position[0] holds the right ascension in radians with its sign reversed, hence the minus.
    // The hours become degrees by the factor 15: 1.564139 h is 23.462085 degrees.
    EXPECT_NEAR(-position[0] / kDegToRad, 1.564139 * 15.0, 1e-9);
    EXPECT_NEAR(position[1] / kDegToRad, 30.66017, 1e-9);
    // The galaxy text: its position, the derived fields through its template, printed once.
    write("text/ecanned.dat", "~pgc99\n~r1 12    [%s]\\n\n~r1279 10 [%s Mpc]\\n\nend\n");
    // Template columns count from 1 and record offsets from 0, so column 1279 in the template is
    // offset 1278, the first derived field. A wrong offset in either place would show here as a
    // cut or empty distance.
    collect();
    print_galaxy_remarks(chart.get(), 2557);
    // The same galaxy is asked for again on the same chart, with remarks_done left as it is; this
    // call must add nothing to the text.
    print_galaxy_remarks(chart.get(), 2557);
    const std::string text = collected();
    EXPECT_NE(text.find("[PGC 2557]\n[0.8 Mpc]\n"), std::string::npos) << text;
    // The search starts one character after the first hit, so finding anything means the record
    // was printed twice.
    EXPECT_EQ(text.find("PGC 2557", text.find("PGC 2557") + 1), std::string::npos) << text;
    // Without the index only PGC 1 has a place: record 0.
    std::filesystem::remove(home / "pgc/pgc.idx");
    EXPECT_EQ(pgc_index_lookup(1), 0);
    EXPECT_EQ(pgc_index_lookup(2557), -1);
}

TEST_F(DeepSkyRemarks, OlderEditionsFallBackToTheShortRecordsOneLookUpAtATime) {
    // Below the edition 8 of the test before, there is no index here: the PGC number itself picks
    // the record, number 1 being the first.
    engine_state.data_edition = 7;
    std::string first(975, ' '), empty(975, ' ');
    put(first, 0, "PGC1");
    put(first, 48, "  0.00000");
    put(first, 58, " +47.26472");
    // Record 2 is blank in the long file: PGC 2 comes from the short records, and PGC 3 after
    // it from the long file again.
    std::string third = first;
    put(third, 0, "PGC3");
    write("pgc/comp_pgc.dat", bytes_of(build_crunched_file({first, empty, third})));
    std::string short_records;
    for (int n = 1; n <= 3; ++n) {
        // 605 characters plus the line end make 607, the distance from one short record to the
        // next.
        std::string r(605, ' ');
        put(r, 0, "PGC" + std::to_string(n));
        put(r, 12, "001002.5");  // 00h 10m 02.5s
        put(r, 20, "-100203");   // -10 02' 03"
        short_records += r + "\r\n";
    }
    write("pgc/tablep.dat", short_records);
    char record[kPgcRecordBuffer];
    double position[2];
    ASSERT_EQ(lookup_pgc_record(2, record, position), 0);
    // The length tells which source answered: 607 is a short record with its line end, 975 a long
    // one. The fallback for PGC 2 must not change how the next number is read.
    EXPECT_EQ(std::strlen(record), 607u);
    EXPECT_NEAR(-position[0] / kDegToRad, (10.0 / 60.0 + 2.5 / 3600.0) * 15.0, 1e-9);
    // The minus sign applies to degrees, minutes and seconds together: -10 02 03 is -10.034167,
    // not -10 + 0.034167.
    EXPECT_NEAR(position[1] / kDegToRad, -(10.0 + 2.0 / 60.0 + 3.0 / 3600.0), 1e-9);
    ASSERT_EQ(lookup_pgc_record(3, record, position), 0);
    EXPECT_EQ(std::strlen(record), 975u);
    EXPECT_NEAR(position[1] / kDegToRad, 47.26472, 1e-9);
    // Beyond the short records a blank long record is no galaxy.
    write("pgc/comp_pgc.dat", bytes_of(build_crunched_file(std::vector<std::string>(73199, empty))));
    // With 73199 long records, number 73198 lies inside the long file, so the failure comes from
    // its blank record and not from reading past the end. The short file holds just three records
    // and cannot help.
    EXPECT_EQ(lookup_pgc_record(73198, record, position), -1);
}

TEST_F(DeepSkyRemarks, WrappedTextBreaksAtTheLastBlankAndCutsRunsWithoutOne) {
    struct Case {
        const char* text;
        int limit;
        const char* out;
    } cases[] = {
        {"one two three", 7, "one two\nthree\n"},
        {"one two three", 8, "one two\nthree\n"},
        {"abcdefghijkl mn", 5, "abcde\nfghij\nkl mn\n"},
        {"short", 75, "short\n"},
        {"a ^b^ c", 75, "a \x1e" "b\x1e c\n"},
    };
    // With limit 7, "one two" fills the line exactly and the blank right after it still counts as
    // a break. With limit 5, the run without blanks is cut into fives until "kl mn" fits whole.
    // The last expected text is split after \x1e because a hexadecimal escape would otherwise take
    // in the following "b".
    for (const Case& c : cases) {
        collect();
        print_wrapped_text(c.text, c.limit);
        EXPECT_EQ(collected(), c.out) << c.text;
    }
}

TEST_F(DeepSkyRemarks, CommentsComeFromTheBlockFileOfTheNumberUpToTheNextHeader) {
    // The notes are looked for in the folder named by this setting, so it has to point into the
    // test's own folder before the first print.
    set_config("NGCIC_PATH", (home / "veltrast").string().c_str());
    write("veltrast/ics-allc.txt",
          "IC 0433\nnot this one\nIC 0434 = Horsehead region\nfaint glow, ^u x^\nseen at 60x\nIC 0435\nnext object\n");
    write("veltrast/n7501-n7840c.txt", "NGC 7662\nBlue Snowball\nNGC 7663\n");
    write("veltrast/n0001-n0500c.txt", "NGC 0224 = M 31\nbright core\nNGC 0225\n");
    collect();
    // IC numbers are passed with 10000 added, so 10434 is IC 434. The entry has to be found by its
    // four-digit form "IC 0434", after the entry of another object, and must end before "IC 0435".
    print_ngcic_comments(10434);
    EXPECT_EQ(collected(),
              "\nComments from ^Veltrast^'s notes:\n\nIC 0434 = Horsehead region\nfaint glow, \x1eu x\x1e\nseen at 60x\n");
    collect();
    print_ngcic_comments(7662);
    EXPECT_EQ(collected(), "\nComments from ^Veltrast^'s notes:\n\nNGC 7662\nBlue Snowball\n");
    collect();
    print_ngcic_comments(224);
    EXPECT_EQ(collected(), "\nComments from ^Veltrast^'s notes:\n\nNGC 0224 = M 31\nbright core\n");
    // Nothing for a number outside the NGC and the IC.
    collect();
    // 7841 is one past the last NGC number and still below the IC range that starts above 10000.
    // Not even the heading may be printed.
    print_ngcic_comments(7841);
    EXPECT_EQ(collected(), "");
}

TEST_F(DeepSkyRemarks, ObserverNotesAreReadFromTheConstellationsFileAndNeverFromAPath) {
    const std::filesystem::path boundaries = std::filesystem::path(PORLA_DATA_DIR) / "text" / "constbnd.ove";
    // The constellation is worked out from the position, and its abbreviation picks the notes
    // file, so the test means nothing without the real boundaries.
    if (!std::filesystem::exists(boundaries)) ORACLE_MISSING() << "the constellation boundaries are not built";
    std::filesystem::copy_file(boundaries, home / "text" / "constbnd.ove");
    // Andromeda's file: the notes of NGC 224 end where the next catalogue entry begins.
    write("ngcic/dalvirek/dvk.dat", "AND andromed.txt\nORI ../orion.txt\nPER sub/perseus.txt\n");
    // "NGC 2240" begins with the wanted "NGC 224" and stands first, so a plain prefix comparison
    // would stop at the wrong entry.
    write("ngcic/dalvirek/andromed.txt",
          "NGC 2240 not this\nNGC 224 Great spiral, large and bright\nwith a dust lane\nNGC 225 next\nmore\n");
    // This file and the next really exist where the listed names lead. The empty output therefore
    // shows that a name with a path in it is refused, not that the file could not be opened.
    write("ngcic/orion.txt", "NGC 1976 M42\n");
    write("ngcic/dalvirek/sub/perseus.txt", "NGC 869 double cluster\n");
    struct Case {
        double ra, dec;
        const char* designation;
        const char* out;
    } cases[] = {
        {10.68, 41.27, "NGC 224", "NGC 224 Great spiral, large and bright\nwith a dust lane\n"},
        {83.82, -5.39, "NGC 1976", ""},  // "../orion.txt"
        {34.75, 57.13, "NGC 869", ""},   // "sub/perseus.txt"
    };
    for (const Case& c : cases) {
        const double position[2] = {-c.ra * kDegToRad, c.dec * kDegToRad};
        collect();
        print_observer_ngcic_notes(position, c.designation);
        const std::string text = collected();
        if (c.out[0]) {
            // A heading may stand before the notes, so here the text is searched. For the refused
            // names the output must be empty, heading included.
            EXPECT_NE(text.find(c.out), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "") << c.designation;
        }
    }
    // The boundaries loaded into the overlay cache go with the test.
    while (load_ove_file(nullptr) != 0) {}
}

TEST_F(DeepSkyRemarks, PlanetaryNebulaLinesMatchByNumberDesignationOrMessierNumber) {
    std::string ring(60, ' '), ic418(60, ' '), zero(60, ' ');
    put(ring, 0, "063+13.1");
    put(ring, 45, "N");
    put(ring, 48, "6720");
    put(ic418, 0, "215-24.1");
    put(ic418, 45, "I");
    put(ic418, 48, "418");
    // A line with NGC number 0 is the trap for Messier names without an NGC number: if the lookup
    // gave 0 for M 40 and that were compared as a number, this line would match.
    put(zero, 0, "000+00.0");
    put(zero, 45, "N");
    put(zero, 48, "0");
    struct Case {
        const std::string* line;
        const char* name;
        bool matches;
    } cases[] = {
        {&ring, "NGC 6720", true}, {&ring, "NGC 672", false}, {&ring, "IC 6720", false},
        {&ic418, "IC 418", true},  {&ring, "PK 063+13.1", true}, {&ring, "PK 063+13", false},
        {&ring, "M 57", true},     {&ring, "M 27", false},
        // Messier numbers outside 1..110 name no NGC number; neither does an empty table entry.
        {&zero, "M 0", false},     {&zero, "M 111", false}, {&zero, "M 40", false},
    };
    for (const Case& c : cases) EXPECT_EQ(pk2_line_matches(c.line->c_str(), c.name), c.matches) << c.name;

    // The wanted line comes second, so the search has to step over a line that does not match. M
    // 57 is NGC 6720; the designation of the line found then leads to the note in pk2.not.
    write("nebulae/pln/pk2", ic418 + "\r\n" + ring + "\r\n");
    write("text/ecanned.dat", "~pk2\n~r1 10    PK %s\\n\nend\n");
    write("text/pk2.not", "~063+13.1\nthe Ring\n");
    collect();
    print_pn_remarks(chart.get(), "M 57");
    EXPECT_EQ(collected(), "PK 063+13.1\nthe Ring\n");
}

TEST_F(DeepSkyRemarks, CatalogueRecordsOfEachClassWithTheirFields) {
    chart->found.ra = -10.0 * kDegToRad;
    chart->found.dec = 20.0 * kDegToRad;
    chart->found.extra[2] = 125;  // 12.5'
    // Four FITS blocks of 2880 bytes stand before the table, 11520 in all, so record n begins at
    // 11520 + (n - 1) times the record width. The cluster file below has no such header.
    const std::string header(11520, ' ');
    std::string pn(52, ' ');
    put(pn, 0, "012+34.5");
    put(pn, 27, " 11.5");
    // The "<" in front of the magnitude has to come out as "brighter": a smaller magnitude means a
    // brighter object.
    put(pn, 33, "<15 ");
    std::string reflect_a(82, ' '), reflect_b(82, ' ');
    put(reflect_a, 30, "  5.0");
    put(reflect_a, 36, "  3.0");
    put(reflect_a, 42, "HD 23480");
    put(reflect_a, 53, " 23480");
    put(reflect_a, 60, "B6IV");
    put(reflect_a, 71, " 4.18");
    put(reflect_b, 30, "  2.0");
    std::string rich(142, ' ');
    put(rich, 40, " 2");
    put(rich, 43, " 1");
    put(rich, 46, " 0.01790");
    // Both planetary records are equal, since the cases test how the number is reduced: 2001
    // leaves 1 and 4002 leaves 2 after multiples of 2000 are taken off, while 2000 leaves 0, which
    // is no record.
    write("nebulae/pln/pln.fit", header + pn + pn);
    write("nebulae/reflect/reflect.fit", header + reflect_a + reflect_b);
    write("galaxies/clusters/richclus.dat", rich);
    write("text/ecanned.dat", "~pk\n~r1 9     [%s]\\n\nend\n~reflect\n~r31 5    [%s]\\n\nend\n");
    struct Case {
        int object_class;
        long n;
        std::vector<std::string> present, absent;
    } cases[] = {
        {4, 2001, {"[012+34.5]\n", "012+34.5", "11.5", "brighter"}, {"fainter"}},
        {4, 2000, {}, {"012+34.5"}},  // a multiple of 2000 names no record
        {4, 4002, {"012+34.5"}, {}},
        {6, 1, {"[5.0]\n", "^HD^ 23480\n", "B6IV", "4.18"}, {}},
        {6, 2, {"[2.0]\n"}, {"^HD^"}},  // without an HD field: no HD line
        {7, 1, {"2\n", "1\n", "0.01790", "12.5'"}, {}},
        {8, 1, {}, {"12.5'"}},          // no Zwicky file
    };
    for (const Case& c : cases) {
        // One chart serves the whole loop. Without this reset, remarks already marked as done
        // could be left out in later cases.
        chart->remarks_done = 0;
        collect();
        print_dso_catalogue_remarks(chart.get(), c.object_class, c.n);
        const std::string text = collected();
        for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << c.n << ": " << p << " in\n" << text;
        for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << c.n << ": " << a << " in\n" << text;
    }
}

TEST_F(DeepSkyRemarks, OpenClustersTakeTheOlderFileOnlyWhereTheCurrentOneIsMissing) {
    std::string current(516, ' '), older(536, ' ');
    put(current, 0, "current");
    // The column holds the logarithm of the age in years; the text gives the age to two figures,
    // so 283,793,000 is expected as 280,000,000.
    put(current, 100, " 8.453");  // 10^8.453 = 283,793,000 years
    put(older, 0, "older");
    write("text/ecanned.dat", "~openclu2\n~r1 7     [%s]\\n\nend\n~openclus\n~r1 5     [%s]\\n\nend\n");
    // Two older records, so that number 2 does exist in the older file when the current one is
    // added below with a single record.
    write("clusters/open/openclu2.dst", older + older);
    collect();
    print_dso_catalogue_remarks(chart.get(), 183, 2);
    EXPECT_NE(collected().find("[older]"), std::string::npos);
    write("clusters/open/openclu2.dat", current);
    // Number 2 lies past the end of the current file. It must print neither record: the older file
    // stands in for a missing file, not for a missing record.
    for (long n : {1L, 2L}) {
        chart->remarks_done = 0;
        collect();
        print_dso_catalogue_remarks(chart.get(), 183, n);
        const std::string text = collected();
        EXPECT_EQ(text.find("[older]"), std::string::npos) << n << text;
        EXPECT_EQ(text.find("[current]") != std::string::npos, n == 1) << text;
        if (n == 1) {
            EXPECT_NE(text.find("280,000,000"), std::string::npos) << text;
        }
    }
}

TEST_F(DeepSkyRemarks, NebulaComponentsStandFiveToALine) {
    std::string neb;
    // A component line carries the mark "c" and its parent's number at column 4, and leaves its
    // own number blank. The nebula's own line has the number at column 0 and the name at 63.
    auto line = [](const std::string& number, const std::string& mark, const std::string& parent,
                   const std::string& name, const std::string& component) {
        std::string l(90, ' ');
        put(l, 0, number);
        put(l, 4, parent);
        put(l, 8, mark);
        put(l, 63, name);
        put(l, 70, component);
        return l;
    };
    neb += line("7", "", "", "Veil", "") + "\n";
    // Six components are one more than a line holds, so the break after the fifth is tested. The
    // extra line with parent 8 must not appear.
    for (int i = 1; i <= 6; ++i) neb += line("", "c", "7", "", "part" + std::to_string(i)) + "\n";
    neb += line("", "c", "8", "", "other") + "\n";
    write("nebulae/neb.dat", neb);
    write("text/neb.not", "~Veil\nVeil notes\n");
    collect();
    print_nebula_remarks(chart.get(), 1);
    const std::string pad(10, ' ');
    // The fifth name is followed directly by the line end, without the ten blanks. The sixth keeps
    // its blanks, and its unfinished line is closed before the notes begin.
    EXPECT_EQ(collected(), "Components:\npart1" + pad + "part2" + pad + "part3" + pad + "part4" + pad + "part5\npart6" + pad +
                               "\nVeil notes\n");
    // Line 0 is no line.
    chart->remarks_done = 0;
    collect();
    print_nebula_remarks(chart.get(), 0);
    EXPECT_EQ(collected(), "");
}

TEST_F(DeepSkyRemarks, UsnoAPlatesComeFromTheNorthernListAboveSevenAndAHalfDegrees) {
    // The northern list has 258 characters a plate and the southern 90. The southern file also has
    // a second list 80460 characters after the first, so it is made long enough to hold both.
    std::string possi(258 * 700, '.'), south(90 * 700 + 80460, '.');
    auto mark = [](std::string& file, long at, const std::string& text) { file.replace(at, text.size(), text); };
    // Plates count from 1: 258 * 5 - 159 = 1131 is column 99 of the fifth record, and the second
    // plate's text stands 129 characters, half a record, further on. In the southern list 90 * 5 -
    // 52 = 398 is column 38 of the fifth record.
    mark(possi, 258 * 5 - 159, "POSS05a");
    mark(possi, 258 * 5 - 159 + 129, "POSS05b");
    mark(possi, 258 * 607 - 159, "POSS607");
    mark(south, 90 * 5 - 52, "SOUTH5a");
    mark(south, 90 * 5 - 52 + 80460, "SOUTH5b");
    write("realsky/possi.cat", possi);
    write("realsky/south.cat", south);
    write("text/ecanned.dat", "~a10_possi_plate\n~r1 7     <%s>\\n\nend\n~a10_south_plate\n~r1 7     {%s}\\n\nend\n");
    struct Case {
        double dec;
        int plate;
        const char* out;
    } cases[] = {
        {10.0, 5, "<POSS05a>\n<POSS05b>\n"},
        {0.0, 607, "<POSS607>\n<.......>\n"},
        {0.0, 5, "{SOUTH5a}\n{SOUTH5b}\n"},
        {-30.0, 0, ""},
    };
    // Declination alone does not decide: at 0 degrees plate 607 is read from the northern list and
    // plate 5 from the southern. Plate 607 has just its first text marked, so the second shows the
    // filler dots. Plate 0 prints no plate at all.
    for (const Case& c : cases) {
        // The found object is cleared for each case, so that no field of the case before can reach
        // the next one.
        chart->found = FoundObject{};
        chart->found.kind = kKindUsnoA;
        chart->found.dec = c.dec * kDegToRad;
        chart->found.extra[1] = c.plate;
        std::snprintf(chart->found.text, sizeof chart->found.text, "U0900_01234567");
        collect();
        print_usno_a_remarks(chart.get());
        const std::string text = collected();
        // Other text about the star may come first, so the comparison starts at the first bracket.
        // The templates use "<" for the northern list and "{" for the southern, which shows which
        // list was read.
        const size_t plates = text.find_first_of("<{");
        EXPECT_EQ(plates == std::string::npos ? "" : text.substr(plates), c.out) << c.dec << " " << c.plate;
    }
}
