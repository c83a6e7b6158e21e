// The shipped asteroid element sets: which set serves a date (the dense window of 50-day
// sets, 200 days elsewhere, the lone first set) and the working copies made from them (the
// epoch word, the count limit, kept until the wanted set changes).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/testing/work_folder_fixture.h"
#include "solar/asteroid_files.h"

namespace {

class AsteroidSets : public WorkFolderTest {
  protected:
    long kept_lo = 0, kept_hi = 0;
    void SetUp() override {
        WorkFolderTest::SetUp();
        kept_lo = engine_state.asteroid_count_3;
        kept_hi = engine_state.asteroid_count_4;
        reset_asteroid_files(1000000000);
        scan_asteroid_element_sets();
    }
    void TearDown() override {
        grab_asteroid_file(0, -1, 0);
        reset_asteroid_files(1000000000);
        engine_state.asteroid_count_3 = kept_lo;
        engine_state.asteroid_count_4 = kept_hi;
        scan_asteroid_element_sets();
        WorkFolderTest::TearDown();
    }
    // A shipped set of n records: its epoch word, a 2-byte count, then records whose bytes
    // hold the record's number.
    void write_set(long epoch, const char* extension, int n, int record_size) {
        std::string bytes(4, '\0');
        for (int k = 0; k < 4; ++k) bytes[k] = char((epoch >> (8 * k)) & 0xFF);
        if (record_size == 24) bytes += std::string("\x07\x00", 2);
        for (int r = 1; r <= n; ++r) bytes += std::string(record_size, char(r));
        write_file("asteroid/asteroid/" + std::to_string(epoch / 1000) + "/" + std::to_string(epoch) + extension, bytes);
    }
    static int32_t epoch_word(const std::string& file) {
        int32_t e = 0;
        for (int k = 3; k >= 0; --k) e = (e << 8) | static_cast<unsigned char>(file[k]);
        return e;
    }
};

TEST_F(AsteroidSets, TheSetForADate) {
    engine_state.asteroid_count_3 = 2460040; // the dense window, exclusive at both ends
    engine_state.asteroid_count_4 = 2460960;
    const struct { double jd; int flag; long set; } cases[] = {
        {2460500.7, 0, 2460500}, {2460500.7, 1, 2460500}, {2460524.9, 0, 2460500},
        {2460525.0, 0, 2460550}, {2460549.0, 1, 2460500}, {2460959.0, 0, 2460950},
        {2460041.0, 0, 2460050},
        // On the window's edges and outside it the sets lie 200 days apart.
        {2460040.0, 0, 2460000}, {2460040.0, 1, 2460000}, {2460960.0, 0, 2461000},
        {2460960.0, 1, 2460800}, {2459999.0, 1, 2459800}, {2459899.0, 0, 2459800},
        {2459900.0, 0, 2460000}, {2461150.0, 0, 2461200},
    };
    for (const auto& c : cases) EXPECT_EQ(element_set_epoch(c.jd, c.flag), c.set) << c.jd << " " << c.flag;
    // With only the first shipped set, the dates it serves alone take it.
    write_set(2453400, ".ast", 3, 24);
    scan_asteroid_element_sets();
    EXPECT_EQ(element_set_epoch(2453700.0, 0), 2453400);
    EXPECT_EQ(element_set_epoch(2453801.0, 1), 2453800);
}

TEST_F(AsteroidSets, WorkingCopiesOfAShippedSet) {
    engine_state.asteroid_count_3 = engine_state.asteroid_count_4 = 0;
    write_set(2453400, ".ast", 5, 24);
    write_set(2453400, ".lim", 5, 4);
    FILE* f = grab_asteroid_file(2453400.0, 0, 0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::string copy = read_file("astdata.ast");
    EXPECT_EQ(epoch_word(copy), 2453400);
    EXPECT_EQ(copy.size(), 6u + 5 * 24);
    EXPECT_EQ(asteroid_set_count(), 5);
    EXPECT_EQ(copy[6 + 24 * 4], char(5)); // the last record, where its number puts it
    // The copy serves until another set is wanted: a changed copy is kept as it is.
    write_file("astdata.ast", copy.substr(0, 6 + 24 * 2));
    f = grab_asteroid_file(2453410.0, 0, 0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(asteroid_set_count(), 2);
    // Forgetting the epochs reads the copy's own epoch word again, which still matches.
    grab_asteroid_file(0, -1, 0);
    f = grab_asteroid_file(2453400.0, 0, 0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(asteroid_set_count(), 2);

    // A count limit copies that many records (with the count word) or zone entries.
    reset_asteroid_files(3);
    f = grab_asteroid_file(2453400.0, 0, 0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(read_file("astdata.ast").size(), 4u + 3 * 24 + 2);
    EXPECT_EQ(asteroid_set_count(), 3);
    f = grab_asteroid_file(2453400.0, 1, 0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    copy = read_file("astdata.lim");
    EXPECT_EQ(epoch_word(copy), 2453400);
    EXPECT_EQ(copy.size(), 4u + 3 * 4);
    EXPECT_EQ(copy.substr(4), read_file("asteroid/asteroid/2453/2453400.lim").substr(0, 3 * 4));
    // A set that is not shipped gives no file.
    EXPECT_EQ(grab_asteroid_file(2453600.0, 0, 0), nullptr);
}

} // namespace
