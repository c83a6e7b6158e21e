// The UCAC2, UCAC3, UCAC4 and USNO-B1.0 text extracts against an independent formatter: a
// Python script writes small catalogues in the published layouts with their indexes and the
// text each extract must give, across RA 0 and up to the poles; the extracts must match it
// byte for byte, with and without the indexes. Also the single-record look-ups and the small
// decoders.
#include "catalogs/ucac4_usnob_extracts.h"
#include "catalogs/ucac_extracts.h"
#include "platform/paths.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Case {
    std::string name, kind;
    double a, b, c, d;
    int supplement = 0;
};

class CatalogueExtracts : public WorkFolderTest {
  protected:
    static void SetUpTestSuite() {
        base = fs::temp_directory_path() / ("porla_extracts_" + std::to_string(getpid()));
        fs::remove_all(base);
        fs::create_directories(base);
        const std::string command = "python3 '" + std::string(PORLA_FIXTURES) + "/catalogue_extracts.py' '" +
                                    base.string() + "' > '" + (base / "cases.txt").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::istringstream in(read_all(base / "cases.txt"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            Case c;
            fields >> c.name >> c.kind >> c.a >> c.b >> c.c >> c.d >> c.supplement;
            cases.push_back(c);
        }
    }
    static void TearDownTestSuite() { fs::remove_all(base); }
    // The extract of one case as text, and its count.
    static std::string run(const Case& c, long* count) {
        char* data = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&data, &size);
        const std::string folder = (base / c.kind).string();
        if (c.kind == "ucac3")
            *count = extract_ucac3(out, c.a, c.b, c.c, c.d, folder.c_str(), c.supplement, 2);
        else if (c.kind == "ucac2")
            *count = extract_ucac2(out, c.a, c.b, c.c, c.d, folder.c_str(), c.supplement);
        else if (c.kind == "ucac4")
            *count = extract_ucac4(out, c.a, c.b, c.c, c.d, folder.c_str(), 2);
        else
            *count = extract_usno_b1(out, folder.c_str(), static_cast<long>(c.a), static_cast<long>(c.b),
                                     static_cast<long>(c.c), static_cast<long>(c.d));
        std::fclose(out);
        std::string text(data, size);
        std::free(data);
        return text;
    }
    static long lines_of(const std::string& text) { return static_cast<long>(std::count(text.begin(), text.end(), '\n')); }
    static fs::path base;
    static std::vector<Case> cases;
};
fs::path CatalogueExtracts::base;
std::vector<Case> CatalogueExtracts::cases;

TEST_F(CatalogueExtracts, EveryCaseMatchesTheIndependentFormatterByteForByte) {
    ASSERT_GE(cases.size(), 10u);
    for (const Case& c : cases) {
        const std::string expected = read_all(base / "expected" / (c.name + ".txt"));
        long count = 0;
        const std::string got = run(c, &count);
        EXPECT_GT(lines_of(expected), 3) << c.name << ": the case must hold stars";
        EXPECT_EQ(count, lines_of(expected)) << c.name;
        if (got != expected) {
            // Show the first line that differs.
            std::istringstream a(got), b(expected);
            std::string la, lb;
            while (std::getline(a, la) && std::getline(b, lb) && la == lb) {
            }
            ADD_FAILURE() << c.name << "\n got: " << la << "\nwant: " << lb;
        }
    }
}

TEST_F(CatalogueExtracts, WithoutTheIndexesTheExtractsAreTheSame) {
    std::vector<std::pair<Case, std::string>> before;
    for (const Case& c : cases)
        if (c.kind != "usnob") {
            long count = 0;
            before.emplace_back(c, run(c, &count));
        }
    for (const char* index : {"ucac3/u3index.bin", "ucac2/u2index.da", "ucac4/u4index.asc"})
        fs::rename(base / index, base / (std::string(index) + ".away"));
    for (const auto& [c, text] : before) {
        long count = 0;
        EXPECT_EQ(run(c, &count), text) << c.name;
    }
    for (const char* index : {"ucac3/u3index.bin", "ucac2/u2index.da", "ucac4/u4index.asc"})
        fs::rename(base / (std::string(index) + ".away"), base / index);
}

TEST_F(CatalogueExtracts, RecordLookUpsByNumber) {
    uint8_t record[UCAC3_RECORD_BYTES];
    const std::string u3 = (base / "ucac3").string(), u2 = (base / "ucac2").string();
    EXPECT_EQ(read_ucac3_record(181, 1, record, u3.c_str()), 0);
    EXPECT_EQ(read_ucac3_record(181, 400, record, u3.c_str()), 0);
    EXPECT_EQ(read_ucac3_record(181, 401, record, u3.c_str()), -3);
    EXPECT_EQ(read_ucac3_record(181, 0, record, u3.c_str()), -1);
    EXPECT_EQ(read_ucac3_record(361, 1, record, u3.c_str()), -1);
    EXPECT_EQ(read_ucac3_record(182, 1, record, u3.c_str()), -4);
    // UCAC2 numbers run through the whole catalogue: zone 1 holds 200 stars, zone 180 the next.
    uint8_t r2[UCAC2_RECORD_BYTES], first180[UCAC2_RECORD_BYTES];
    FILE* z180 = std::fopen((base / "ucac2/z180").c_str(), "rb");
    ASSERT_NE(z180, nullptr);
    ASSERT_EQ(std::fread(first180, 1, sizeof first180, z180), sizeof first180);
    std::fclose(z180);
    EXPECT_EQ(read_ucac2_record(201, r2, u2.c_str()), 0);
    EXPECT_EQ(std::memcmp(r2, first180, sizeof r2), 0);
    EXPECT_EQ(read_ucac2_record(600, r2, u2.c_str()), 0);
    EXPECT_EQ(read_ucac2_record(601, r2, u2.c_str()), -1);
    EXPECT_EQ(read_ucac2_record(0, r2, u2.c_str()), -1);
    // Without the index the copy holds zones 1, 180 and 181 only: zone 1's stars are still
    // numbered from the start, but the stars after the missing zone 2 cannot be placed, so
    // they are not present rather than the first stars of zone 180.
    uint8_t first1[UCAC2_RECORD_BYTES];
    ASSERT_EQ(read_ucac2_record(1, first1, u2.c_str()), 0);
    fs::rename(base / "ucac2/u2index.da", base / "ucac2/away");
    EXPECT_EQ(read_ucac2_record(1, r2, u2.c_str()), 0);
    EXPECT_EQ(std::memcmp(r2, first1, sizeof r2), 0);
    EXPECT_EQ(read_ucac2_record(200, r2, u2.c_str()), 0);
    EXPECT_EQ(read_ucac2_record(201, r2, u2.c_str()), -2);
    EXPECT_EQ(read_ucac2_record(600, r2, u2.c_str()), -2);
    EXPECT_EQ(read_ucac2_record(0, r2, u2.c_str()), -1);
    fs::rename(base / "ucac2/away", base / "ucac2/u2index.da");
    // A copy of zone 180 alone, without the index: star 1 lies in zone 1, which is missing.
    const fs::path lone = base / "ucac2_lone";
    fs::create_directories(lone);
    fs::copy_file(base / "ucac2/z180", lone / "z180", fs::copy_options::overwrite_existing);
    EXPECT_EQ(read_ucac2_record(1, r2, lone.c_str()), -2);
}

TEST(ExtractDecoders, SmallFieldDecoders) {
    struct Error {
        int byte, value;
    } errors[] = {{0, 128}, {-128, 0}, {122, 250}, {123, 275}, {125, 375}, {127, 500}};
    for (const Error& e : errors) EXPECT_EQ(decode_mag_error(e.byte & 0xFF), e.value) << e.byte;
    EXPECT_EQ(decimal_digit_field(1234567890, 0, 4), 7890);
    EXPECT_EQ(decimal_digit_field(1234567890, 4, 4), 3456);
    EXPECT_EQ(decimal_digit_field(1234567890, 9, 1), 1);
    EXPECT_EQ(ucac4_index_offset(1, 0), 0);
    EXPECT_EQ(ucac4_index_offset(1, 1), 27);
    EXPECT_EQ(ucac4_index_offset(2, 0), 30246);
    uint8_t r[UCAC4_RECORD_BYTES] = {};
    const int32_t number = 201050;
    std::memcpy(r + 68, &number, 4);
    EXPECT_EQ(ucac4_high_pm(r, 0), -7986);
    EXPECT_EQ(ucac4_high_pm(r, 1), 103281);
}

}  // namespace

// An extract far longer than the output's buffer: a UCAC4 zone of 6000 stars of random
// fields, every one in the box, must come out as the star formatter's lines one after the
// other, none lost or cut where the buffer fills.
TEST_F(CatalogueExtracts, ALongExtractIsEveryLineOfTheFormatterInTurn) {
    const fs::path folder = base / "long_ucac4";
    fs::create_directories(folder);
    constexpr int kStars = 6000;
    std::vector<uint8_t> zone(static_cast<size_t>(kStars) * UCAC4_RECORD_BYTES);
    uint32_t seed = 46;
    for (uint8_t& b : zone) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    std::string expected;
    for (int i = 0; i < kStars; ++i) {
        uint8_t* r = &zone[static_cast<size_t>(i) * UCAC4_RECORD_BYTES];
        const int32_t ra = 200000 + i * 200000, spd = static_cast<int32_t>(90.1 * 3600000), key = i + 1;
        std::memcpy(r, &ra, 4);
        std::memcpy(r + 4, &spd, 4);
        std::memcpy(r + 30, &key, 4);
        char line[512];
        format_ucac4_star(451, i + 1, line, r, 2);
        expected += line;
    }
    ASSERT_GT(expected.size(), 4u << 16);
    std::ofstream(folder / "z451", std::ios::binary)
        .write(reinterpret_cast<const char*>(zone.data()), static_cast<std::streamsize>(zone.size()));
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    const long count = extract_ucac4(out, 180.0, 0.1, 359.9, 0.19, folder.string().c_str(), 2);
    std::fclose(out);
    const std::string got(data, size);
    std::free(data);
    EXPECT_EQ(count, kStars);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}
