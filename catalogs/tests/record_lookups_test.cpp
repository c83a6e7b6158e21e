// Record look-ups by number and designation over small fixtures written with either line end
// compared with a linear scan of the same file; searches that run off an end stop; the
// packed SAO record unpacks into its fields.
#include "catalogs/record_lookups.h"
#include "engine/core/crunch.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class Lookups : public WorkFolderTest {
  protected:
    // Lines padded to `width` characters, joined with the line end.
    static std::string join(const std::vector<std::string>& lines, size_t width, const std::string& end) {
        std::string out;
        for (std::string l : lines) {
            if (l.size() < width) l.resize(width, ' ');
            out += l + end;
        }
        return out;
    }
};

TEST(LookupNumbers, IndexesTemplatesAndStarts) {
    EXPECT_EQ(ngc2000_index(10001), 0);    // IC 1
    EXPECT_EQ(ngc2000_index(1), 5386);     // NGC 1
    EXPECT_EQ(ngc2000_index(7841), -1);
    EXPECT_EQ(ppm_start_index(181721), 181720);
    EXPECT_EQ(ppm_start_index(181722), 181720);
    EXPECT_EQ(ppm_start_index(500000), 378900);
    EXPECT_EQ(ppm_start_index(700000), 379181);
    struct Case {
        const char* format;
        const char* text;
        double value;
    } cases[] = {
        {"c224", "-123045", -(12 + 30 / 60.0 + 45 / 3600.0)},
        {"c224", "S123045", -(12 + 30 / 60.0 + 45 / 3600.0)},
        {"c224", "+123045", 12 + 30 / 60.0 + 45 / 3600.0},
        {"224", "1230450", 12 + 30 / 60.0 + 450 / 3600.0},
        {"23", "05 30", 5.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(parse_sexagesimal_columns(c.format, c.text), c.value, 1e-12) << c.format << " " << c.text;
}

TEST_F(Lookups, FixedRecordsTakeTheirLengthFromTheFirstLine) {
    for (const std::string end : {"\n", "\r\n"}) {
        write_file("fixed.dat", join({"alpha", "beta", "gamma"}, 8, end));
        char out[32];
        int length = 0;
        ASSERT_EQ(read_fixed_record_file("fixed.dat", out, sizeof out, 0, 2, 0, &length), 0);
        EXPECT_EQ(length, static_cast<int>(8 + end.size()));
        EXPECT_EQ(std::string(out).substr(0, 5), "gamma");
        EXPECT_EQ(read_fixed_record_file("fixed.dat", out, sizeof out, 0, 3, 0), -3);
        EXPECT_EQ(read_fixed_record_file("fixed.dat", out, 4, 0, 0, 0), -3); // longer than the output
    }
    char out[8];
    EXPECT_EQ(read_fixed_record_file("missing.dat", out, sizeof out, 4, 0, 0), -1);
}

// A whole MCG index: the zones from +15 down to +00 in entries 0..25034, then -01 down to -05
// up to entry 31916, each zone's fields and numbers rising; every entry's record is found by
// its designation, as a linear scan of the index finds it.
TEST_F(Lookups, McgRecordsEqualALinearScan) {
    struct Entry { int zone, field, number; };
    std::vector<Entry> entries;
    auto fill = [&](const std::vector<int>& zones, size_t total) {
        for (size_t k = 0; k < total; ++k) {
            const size_t per = (total + zones.size() - 1) / zones.size();
            const int n = static_cast<int>(k % per);
            entries.push_back({zones[k / per], 1 + n / 40, 1 + 3 * (n % 40)});
        }
    };
    fill({15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 25035);
    fill({-1, -2, -3, -4, -5}, 31917 - 25035);
    std::string index;
    std::vector<std::string> records;
    for (const Entry& e : entries) {
        char key[32];
        std::snprintf(key, sizeof key, "%c%02d-%02d-%03d ", e.zone < 0 ? '-' : '+', std::abs(e.zone), e.field, e.number);
        index += std::string(key) + "\r\n";
        records.push_back(std::string("MCG ") + key + "record " + std::to_string(records.size()));
    }
    write_file("galaxies/mercg/comp_mcg.idx", index);
    const std::vector<uint8_t> crunched = build_crunched_file(records);
    write_file("galaxies/mercg/comp_mcg.dat", std::string(crunched.begin(), crunched.end()));
    char out[200];
    for (size_t i = 0; i < entries.size(); i += (i % 1000 == 0 ? 1 : 97)) {
        const Entry& e = entries[i];
        ASSERT_EQ(find_mcg_record(e.zone, e.field, e.number, out, sizeof out), 0) << i;
        EXPECT_EQ(std::string(out), records[i]) << i;
    }
    for (size_t i : {size_t(0), size_t(25034), size_t(25035), entries.size() - 1}) {
        ASSERT_EQ(find_mcg_record(entries[i].zone, entries[i].field, entries[i].number, out, sizeof out), 0) << i;
        EXPECT_EQ(std::string(out), records[i]) << i;
    }
    // Zone -3, field 12, number 45 is among the negative zones' entries.
    ASSERT_EQ(find_mcg_record(-3, 12, 46, out, sizeof out), 0);
    EXPECT_EQ(std::string(out).substr(0, 15), "MCG -03-12-046 ");
    EXPECT_EQ(find_mcg_record(-3, 12, 45, out, sizeof out), kRecordNotFound); // numbers run 1, 4, 7, ...
    EXPECT_EQ(find_mcg_record(7, 99, 1, out, sizeof out), kRecordNotFound);
    EXPECT_EQ(find_mcg_record(16, 1, 1, out, sizeof out), kLookupFailed);
    EXPECT_EQ(find_mcg_record(-6, 1, 1, out, sizeof out), kLookupFailed);
    std::filesystem::remove(folder / "galaxies/mercg/comp_mcg.idx");
    EXPECT_EQ(find_mcg_record(1, 1, 1, out, sizeof out), kLookupFailed);
}

TEST_F(Lookups, UgcAndNgc2000RecordsEqualALinearScan) {
    std::vector<std::string> ugc;
    for (int n = 1; n <= 300; ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "UGC%5d %c data of %d", n, n % 7 == 0 ? 'A' : ' ', n);
        ugc.push_back(line);
        if (n % 7 == 0) {
            std::snprintf(line, sizeof line, "UGC%5d B second of %d", n, n);
            ugc.push_back(line);
        }
        if (n % 11 == 0) {
            std::snprintf(line, sizeof line, "UGC%5d   another %d", n, n);
            ugc.push_back(line);
        }
    }
    for (const std::string end : {"\n", "\r\n"}) {
        write_file("galaxies/ugc/ugc.dat", join(ugc, 83 - end.size(), end));
        for (int n = 1; n <= 300; ++n)
            for (int component : {0, 1}) {
                std::string expected;
                for (const std::string& l : ugc)
                    if (std::atoi(l.c_str() + 3) == n && l[9] == (component ? 'A' : ' ') && expected.empty())
                        expected = l;
                char out[128];
                const int r = read_ugc_record(n, component, out, sizeof out);
                if (expected.empty()) {
                    EXPECT_EQ(r, kRecordNotFound) << n << component;
                } else {
                    ASSERT_EQ(r, 0) << n << component;
                    EXPECT_EQ(std::string(out).substr(0, expected.size()), expected);
                }
            }
    }
    EXPECT_EQ(read_ugc_record(12922, 0, nullptr, 0), kLookupFailed);

    std::vector<std::string> ngc2000;
    for (int i = 0; i < 5386 + 20; ++i)
        ngc2000.push_back(i < 5386 ? "I" + std::to_string(i + 1) : "N" + std::to_string(i - 5385));
    write_file("ngc2000/ngc2000.dat", join(ngc2000, 100, "\n"));
    char out[128];
    ASSERT_EQ(read_ngc2000_record(10001, out, sizeof out), 0);
    EXPECT_EQ(std::string(out, 3), "I1 ");
    ASSERT_EQ(read_ngc2000_record(12, out, sizeof out), 0);
    EXPECT_EQ(std::string(out, 4), "N12 ");
    EXPECT_NE(read_ngc2000_record(30, out, sizeof out), 0); // beyond the fixture's end
}

TEST_F(Lookups, SacNotesByLineNumberWithEitherLineEnd) {
    std::vector<std::string> notes;
    for (int i = 0; i < 5400; ++i)
        notes.push_back("note " + std::to_string(i));
    write_file("sac/ngc_rem.txt", join(notes, 0, "\n"));
    char out[64];
    ASSERT_EQ(read_sac_note(10001, out, sizeof out), 0);
    EXPECT_STREQ(out, "note 0");
    ASSERT_EQ(read_sac_note(1, out, sizeof out), 0);
    EXPECT_STREQ(out, "note 5386");
    EXPECT_EQ(read_sac_note(100, out, sizeof out), kRecordNotFound);
}

TEST_F(Lookups, EsoUppsalaAndPgcSearchesEqualALinearScan) {
    std::mt19937 random(7);
    struct Eso {
        long ra;
        int field, number;
    };
    std::vector<Eso> eso;
    for (int i = 0; i < 3000; ++i)
        eso.push_back({static_cast<long>(random() % 86400), static_cast<int>(random() % 600), i});
    std::sort(eso.begin(), eso.end(), [](const Eso& a, const Eso& b) { return a.ra < b.ra; });
    std::vector<std::string> lines;
    for (const Eso& e : eso) {
        char line[64];
        std::snprintf(line, sizeof line, "%02ld%02ld%02ld        %3d    %5d", e.ra / 3600, e.ra / 60 % 60, e.ra % 60,
                      e.field, e.number);
        lines.push_back(line);
    }
    for (const std::string end : {"\n", "\r\n"}) {
        write_file("galaxies/esoupp/esoupp.dat", join(lines, 190 - end.size(), end));
        for (size_t i = 0; i < eso.size(); i += 37) {
            char out[256];
            ASSERT_EQ(find_eso_uppsala_record(eso[i].ra, eso[i].field, eso[i].number, out, sizeof out), 0) << i;
            EXPECT_EQ(std::string(out).substr(0, lines[i].size()), lines[i]);
            // A day earlier is the same right ascension.
            ASSERT_EQ(find_eso_uppsala_record(eso[i].ra - 86400, eso[i].field, eso[i].number, out, sizeof out), 0);
        }
        char out[256];
        EXPECT_EQ(find_eso_uppsala_record(100, 999, 99999, out, sizeof out), kRecordNotFound);
    }

    std::vector<std::array<long, 4>> pgc;
    for (long code = 1; code <= 5; ++code)
        for (long n = 1; n < 400; n += 1 + random() % 3)
            pgc.push_back({code, n, static_cast<long>(random() % 100) - 40, static_cast<long>(random() % 131000)});
    std::vector<std::string> text;
    std::string binary;
    for (const auto& e : pgc) {
        char line[32];
        std::snprintf(line, sizeof line, "%6ld%6ld%6ld%6ld", e[0], e[1], e[2], e[3]);
        text.push_back(line);
        int value = static_cast<int>(e[2]);
        if (e[3] >= 65536) value ^= 0x80;
        const char b[7] = {static_cast<char>(e[0]), 0, static_cast<char>(e[1] & 0xFF), static_cast<char>(e[1] >> 8),
                           static_cast<char>(e[3] & 0xFF), static_cast<char>(e[3] >> 8 & 0xFF),
                           static_cast<char>(value)};
        binary.append(b, 7);
    }
    for (int form = 0; form < 2; ++form) {
        if (form == 0) write_file("pgc/idrom.dat", join(text, 24, "\r\n"));
        else write_file("pgc/idrom.bin", binary);
        for (long code = 0; code <= 6; ++code)
            for (long n = 0; n < 402; n += 3) {
                std::string expected;
                for (const std::string& l : text)
                    if (std::atol(l.substr(0, 6).c_str()) == code && std::atol(l.substr(6, 6).c_str()) == n) expected = l;
                char out[64];
                const int r = find_pgc_identification(static_cast<int>(code), static_cast<int>(n), out, sizeof out, 0,
                                                      static_cast<long>(pgc.size()));
                if (expected.empty()) {
                    EXPECT_EQ(r, kRecordNotFound);
                } else {
                    ASSERT_EQ(r, 0) << form << " " << code << " " << n;
                    EXPECT_EQ(std::string(out), expected);
                }
            }
    }
}

TEST_F(Lookups, RevisionIndexIsBuiltAndRebuiltForAnotherCopy) {
    const std::vector<std::string> lines = {"6883  1 first line of 6883", "6884  1 planetary 6884",
                                            "6884 11 second part of 6884", "6885A 1 with a letter"};
    write_file("ngcic/revngc.txt", join(lines, 0, "\n"));
    char out[128];
    ASSERT_EQ(find_ngcic_revision(6766, 0, out, sizeof out), 0);
    EXPECT_STREQ(out, "6884  1 planetary 6884");
    EXPECT_TRUE(exists("revngc.idx"));
    ASSERT_EQ(find_ngcic_revision(6885, 'a', out, sizeof out), 0);
    EXPECT_STREQ(out, "6885A 1 with a letter");
    ASSERT_EQ(find_ngcic_revision(6884 + 13228, 0, out, sizeof out), 0);
    EXPECT_STREQ(out, "6884 11 second part of 6884");
    EXPECT_EQ(find_ngcic_revision(6886, 0, out, sizeof out), -2);
    // The same text with two-byte line ends: the old index no longer fits and is built again.
    write_file("ngcic/revngc.txt", join(lines, 0, "\r\n"));
    ASSERT_EQ(find_ngcic_revision(6885, 'A', out, sizeof out), 0);
    EXPECT_STREQ(out, "6885A 1 with a letter");
    EXPECT_EQ(find_ngcic_revision(7841 + 5, 0, out, sizeof out), -1); // no IC text
}

TEST_F(Lookups, ScansStopAtTheEndsOfTheFile) {
    // Five SAC records, all beyond the start the estimate gives: the stepping search runs
    // into the file's start and stops.
    std::vector<std::string> sac;
    for (int n : {5, 6, 7, 8, 9})
        sac.push_back("    " + std::string(4 - std::to_string(n).size(), ' ') + std::to_string(n) + " ");
    write_file("sac/sac_60.dat", join(sac, 237, "\n"));
    char out[300];
    EXPECT_EQ(find_sac_record(0, 7, 0, out, sizeof out), 0);
    EXPECT_EQ(find_sac_record(0, 2000, 0, out, sizeof out), kRecordNotFound);
    EXPECT_EQ(find_sac_record(0, 1, 0, out, sizeof out), kRecordNotFound);
    EXPECT_EQ(find_sac_record(1, 5, 0, out, sizeof out), -1);

    std::string ppm;
    for (int n = 1; n <= 1000; ++n) {
        uint8_t record[50] = {};
        const int number = n + (n > 600 ? 1 : 0); // one number missing
        std::memcpy(record + 16, &number, 4);
        ppm.append(reinterpret_cast<const char*>(record), 50);
    }
    write_file("ppm/ppm.dat", ppm);
    uint8_t record[50];
    EXPECT_EQ(read_ppm_record(record, 500), 499);
    EXPECT_EQ(read_ppm_record(record, 601), kRecordNotFound);
    EXPECT_EQ(read_ppm_record(record, 5000), kRecordNotFound);
    EXPECT_EQ(read_ppm_record(record, 0), kLookupFailed);
}

TEST(SaoRecord, BitFieldsUnpack) {
    uint8_t p[36] = {};
    auto put = [&p](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, static_cast<uint32_t>(-123456789));
    put(4, 987654321);
    put(8, (static_cast<uint32_t>(-1000) << 14) | 0x1234);
    put(12, (2000u << 14) | 0x2ABC);
    put(16, (0xABCu << 20) | (0x123u << 8) | 0x45);
    p[20] = 0x10, p[21] = 0x00, p[22] = 0xFE, p[23] = 0xFF;
    put(24, (5000u << 19) | ((650 + 200) << 8) | 'K');
    put(28, (static_cast<uint32_t>(static_cast<uint8_t>(-23)) << 24) | (4321u << 8) | '5');
    put(32, ((1u << 23) << 8) | 'V');
    SaoRecord r{};
    unpack_sao_record(&r, p);
    EXPECT_EQ(r.ra, -123456789);
    EXPECT_EQ(r.dec, 987654321);
    EXPECT_EQ(r.pm_ra, -1000);
    EXPECT_EQ(r.aux_ra, 0x1234);
    EXPECT_EQ(r.pm_dec, 2000);
    EXPECT_EQ(r.aux_dec, 0x2ABC);
    EXPECT_EQ(r.value_12a, 0xABC);
    EXPECT_EQ(r.value_12b, 0x123);
    EXPECT_EQ(r.low_byte, 0x45);
    EXPECT_EQ(r.value_a, 16);
    EXPECT_EQ(r.value_b, -2);
    EXPECT_EQ(r.bright_star, 5000 + 8192);
    EXPECT_EQ(r.magnitude, 850);
    EXPECT_EQ(r.dm_zone, -23);
    EXPECT_EQ(r.dm_number, 4321);
    EXPECT_EQ(std::string(r.spectral, 3), "K5V");
    EXPECT_EQ(r.flags, 1 << 23);
}

} // namespace
