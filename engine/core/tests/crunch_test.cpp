// Packed record files: the decompressor's byte cases, the encoder round trip, and the two
// file readers on files written by our encoder and on damaged ones.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/crunch.h"
#include "engine/testing/work_folder_fixture.h"

namespace {

std::string unpack(std::vector<uint8_t> in, int out_size, int mode) {
    std::string out(size_t(out_size), '\0');
    int n =
        uncrunch(reinterpret_cast<uint8_t*>(&out[0]), in.data(), int(in.size()), out_size, mode);
    out.resize(size_t(n));
    return out;
}

TEST(Uncrunch, ByteCases) {
    struct Case {
        std::vector<uint8_t> in;
        int mode;
        std::string out;
    };
    const Case cases[] = {
        {{125}, 0, "06"},
        {{129}, 0, "0."},
        {{227}, 0, "99"},
        {{228}, 0, "9."},
        {{229}, 0, ".0"},
        {{239}, 0, ".."},
        {{119}, 0, "00"},
        {{118, 200}, 0, "\xc8"},
        {{'A', 'b', 117}, 0, "Ab\x75"},
        {{255, 4}, 0, std::string(20, ' ')},
        {{240}, 0, "  "},
        {{254}, 0, std::string(16, ' ')},
        {{'A', 246}, 1, "AAAAA"},
        {{243}, 1, "     "},
        {{244}, 1, "  "}, // fill starts blank
        {{'Q', 255, 3}, 1, "QQQQ"},
        {{'Q', 255, 0}, 1, "Q"},
        {{'7', 240, 245}, 1, "7     "},
        {{125, 245}, 1, "06666"}, // the last byte written is the pair's second digit
        {{118}, 0, ""},
        {{255}, 0, ""}, // escapes cut by the end of the input
    };
    for (const Case& c : cases)
        EXPECT_EQ(unpack(c.in, 64, c.mode), c.out);
}

TEST(Uncrunch, OutputIsCutAtItsSize) {
    EXPECT_EQ(unpack({125}, 1, 0), "0"); // the pair's second character has no room
    EXPECT_EQ(unpack({255, 200}, 10, 0), std::string(10, ' '));
    EXPECT_EQ(unpack({'Q', 255, 255}, 7, 1), "QQQQQQQ");
}

TEST(Crunch, RoundTripsAnyBytesInBothModes) {
    std::mt19937 rng(7);
    std::vector<std::string> samples = {
        "",
        "  12345.678  -0.5 HD 123456   K0III  ..9",
        std::string(300, ' ') + "x" + std::string(3, '7'),
    };
    for (int i = 0; i < 200; ++i) {
        std::string s(rng() % 400, ' ');
        const char alphabet[] = "0123456789. .  AZaz+-\x80\xff\x76\x77";
        for (char& ch : s)
            ch = alphabet[rng() % (sizeof alphabet - 1)];
        samples.push_back(s);
    }
    for (const std::string& s : samples) {
        for (int mode : {0, 1}) {
            std::vector<uint8_t> packed = crunch(s, mode);
            EXPECT_EQ(unpack(packed, int(s.size()), mode), s);
        }
    }
    // Fixed-column text shrinks.
    std::string line = "  1234.56   789.012        +12.34  5.67     ";
    EXPECT_LT(crunch(line, 0).size(), line.size() / 2);
}

class CrunchFileTest : public WorkFolderTest {
  protected:
    FILE* open_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        write_file(name, std::string(bytes.begin(), bytes.end()));
        return fopen((folder / name).c_str(), "rb");
    }
    static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
};

TEST_F(CrunchFileTest, RecordFileReadsInAndOutOfOrder) {
    std::vector<std::string> records;
    for (int i = 0; i < 25; ++i)
        records.push_back("REC " + std::to_string(i * 1111) + std::string(size_t(i), ' ') + "12.5");
    FILE* f = open_bytes("x.crn", build_crunched_file(records));
    int header[2];
    CrunchedFile* h = open_crunched_file(f, 4, header);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(header[0], 25);
    EXPECT_EQ(header[1], int(records.back().size()));
    std::vector<uint8_t> out(static_cast<size_t>(header[1]));
    int length = 0;
    for (int n : {0, 1, 2, 3, 4, 5, 24, 9, 10, 3, 0}) {
        ASSERT_EQ(read_crunched_record(h, out.data(), n, &length), 0) << n;
        EXPECT_EQ(std::string(out.begin(), out.begin() + length), records[size_t(n)]);
    }
    for (int n : {25, -1, -1000000, 1 << 30})
        EXPECT_EQ(read_crunched_record(h, out.data(), n), -1);
    close_crunched_file(h);
    fclose(f);

    EXPECT_EQ(read_crunched_file_record("x.crn", out.data(), 7), 0);
    EXPECT_EQ(read_crunched_file_record("x.crn", out.data(), 25), -1);
    EXPECT_EQ(read_crunched_file_record("missing.crn", out.data(), 0), -1);
}

TEST_F(CrunchFileTest, DamagedRecordFilesGiveTheFailureResult) {
    std::vector<std::string> records = {"alpha", "beta", "gamma"};
    std::vector<uint8_t> good = build_crunched_file(records);
    uint8_t out[16];

    std::vector<uint8_t> bad = good;
    bad[0] ^= 1; // magic
    FILE* f = open_bytes("m.crn", bad);
    EXPECT_EQ(open_crunched_file(f, 1), nullptr);
    fclose(f);

    bad = good;
    put32(bad, 4, 0x7FFFFFFF); // a count the file cannot hold
    f = open_bytes("n.crn", bad);
    EXPECT_EQ(open_crunched_file(f, 1), nullptr);
    fclose(f);

    struct OffsetCase {
        size_t entry;
        uint32_t value;
        int bad_record, good_record;
    };
    const OffsetCase offsets[] = {
        {1, 2, 1, 2},        // record 1 starts inside the header
        {2, 20, 1, 0},       // record 1 runs backwards
        {3, 1u << 30, 2, 1}, // the last record ends past the file
    };
    for (const OffsetCase& c : offsets) {
        bad = good;
        put32(bad, 12 + 4 * c.entry, c.value);
        f = open_bytes("o.crn", bad);
        CrunchedFile* h = open_crunched_file(f, 2);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(read_crunched_record(h, out, c.bad_record), -1) << c.entry;
        EXPECT_EQ(read_crunched_record(h, out, c.good_record), 0) << c.entry;
        close_crunched_file(h);
        fclose(f);
    }
}

TEST_F(CrunchFileTest, OverlongCompressedRecordIsReadSafely) {
    // L says 4, but record 0's compressed bytes would give far more (and are longer than L).
    std::vector<uint8_t> b;
    auto add = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    add(kCrunchedFileMagic);
    add(1);
    add(4);
    std::vector<uint8_t> packed(5000, 'Z');
    add(20);
    add(20 + uint32_t(packed.size()));
    b.insert(b.end(), packed.begin(), packed.end());
    FILE* f = open_bytes("long.crn", b);
    CrunchedFile* h = open_crunched_file(f, 1);
    ASSERT_NE(h, nullptr);
    uint8_t out[8] = {0};
    int length = 0;
    EXPECT_EQ(read_crunched_record(h, out, 0, &length), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "ZZZZ");
    EXPECT_EQ(out[4], 0);
    close_crunched_file(h);
    fclose(f);
}

TEST_F(CrunchFileTest, BlockFileReadsColumnsBack) {
    const int N = 10, R = 7, B = 4;
    std::string records;
    for (int i = 0; i < N; ++i)
        records += "r" + std::to_string(i) + "  " + "9.5";
    ASSERT_EQ(records.size(), size_t(N * R));
    std::vector<uint8_t> file =
        build_rai_file(reinterpret_cast<const uint8_t*>(records.data()), N, R, B);
    RaiFile* h = open_rai_file(open_bytes("x.rai", file));
    ASSERT_NE(h, nullptr);
    char out[R];
    for (int n : {0, 9, 8, 3, 4, 7}) {
        ASSERT_EQ(read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), n), 0);
        EXPECT_EQ(std::string(out, R), records.substr(size_t(n * R), R)) << n;
    }
    read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), 9);
    EXPECT_EQ(h->block_records, 2); // the last block holds records 8 and 9
    EXPECT_EQ(read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), 10), -1);
    EXPECT_EQ(read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), -1), -1);
    EXPECT_EQ(close_rai_file(h), 0);

    EXPECT_EQ(read_rai_record("x.dat", reinterpret_cast<uint8_t*>(out), 5), 0);
    EXPECT_EQ(std::string(out, R), records.substr(5 * R, R));
    EXPECT_EQ(open_rai_file(nullptr), nullptr);
    std::vector<uint8_t> bad = file;
    bad[3] ^= 0x40;
    EXPECT_EQ(open_rai_file(open_bytes("bad.rai", bad)), nullptr); // stream closed by it

    bad = file;
    put32(bad, 20 + 4, 1u << 30); // block 1 starts past the file
    h = open_rai_file(open_bytes("bad2.rai", bad));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), 5), -1);
    EXPECT_EQ(read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), 1), -1); // ends there
    EXPECT_EQ(read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), 9), 0);
    close_rai_file(h);
}

// Files written byte by byte from the published layout, not by our own writers.
TEST_F(CrunchFileTest, HandWrittenRecordFileReadsBack) {
    const std::vector<uint8_t> file = {
        0x3E, 0x1A, 0xC7, 0x30, // magic
        0x02, 0x00, 0x00, 0x00, // two records
        0x0A, 0x00, 0x00, 0x00, // the longest is 10 bytes
        0x18, 0x00, 0x00, 0x00, // record 0 at 24
        0x1D, 0x00, 0x00, 0x00, // record 1 at 29
        0x21, 0x00, 0x00, 0x00, // the end at 33
        'A', 125, 229, 241, 'Z', // "A", "06", ".0", three blanks, "Z"
        118, 240, 'c', 255,      // an escaped 240, "c", then a run without its count byte
    };
    // Record 1 ends with 255 and no count byte: the run reads nothing more.
    FILE* f = open_bytes("hand.crn", file);
    int header[2];
    CrunchedFile* h = open_crunched_file(f, 1, header);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(header[0], 2);
    EXPECT_EQ(header[1], 10);
    uint8_t out[16] = {0};
    int length = 0;
    ASSERT_EQ(read_crunched_record(h, out, 0, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(length)), "A06.0   Z");
    ASSERT_EQ(read_crunched_record(h, out, 1, &length), 0);
    ASSERT_GE(length, 2);
    EXPECT_EQ(out[0], 240);
    EXPECT_EQ(out[1], 'c');
    EXPECT_EQ(read_crunched_record(h, out, 2), -1);
    close_crunched_file(h);
    fclose(f);
}

TEST_F(CrunchFileTest, HandWrittenBlockFileReadsBack) {
    // Three records of three bytes, two to a block, stored column by column. (Bytes above
    // 117 are codes, so the letters here are low ones.)
    const std::vector<uint8_t> file = {
        0x3F, 0x1A, 0xC7, 0x30, // magic
        0x03, 0x00, 0x00, 0x00, // three records
        0x03, 0x00, 0x00, 0x00, // of three bytes
        0x00, 0x00, 0x00, 0x00, // (not read)
        0x02, 0x00, 0x00, 0x00, // two records to a block
        0x1C, 0x00, 0x00, 0x00, // block 0 at 28
        0x20, 0x00, 0x00, 0x00, // block 1 at 32
        'a', 'd', 'b', 245,     // "adb" and three more copies of "b": "adbbbb"
        'g', 240,               // "g", then blanks (cut at the block's three bytes)
    };
    RaiFile* h = open_rai_file(open_bytes("hand.rai", file));
    ASSERT_NE(h, nullptr);
    char out[3];
    // Byte t of record i is byte i + 2 t of the block: "abb" and "dbb".
    const char* expected[] = {"abb", "dbb", "g  "};
    for (int n : {0, 1, 2, 0}) {
        ASSERT_EQ(read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), n), 0) << n;
        EXPECT_EQ(std::string(out, 3), expected[n]) << n;
    }
    EXPECT_EQ(h->block_records, 2);
    read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), 2);
    EXPECT_EQ(h->block_records, 1);
    EXPECT_EQ(read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), 3), -1);
    close_rai_file(h);
}

TEST_F(CrunchFileTest, ShortReadsAreCounted) {
    FILE* f = open_bytes("short.bin", {1, 2, 3, 4, 5, 6});
    uint32_t words[4];
    EXPECT_EQ(read_with_report(words, 4, 4, f, 10, "here.cpp"), 1u);
    rewind(f);
    EXPECT_EQ(read_block(words, 2, 3, f), 3u);
    fclose(f);
}

} // namespace
