// The Chinese calendar (calendar 7) from a table of its years, since its months follow the
// true new moons and solar terms and cannot be reckoned by rule. The data kit computes the
// table "text\chi_cal.dat" from its own solar and lunar theories (tools/kit_lunar_tables.cpp).
//
// Table layout (little-endian): "CHC1", int32 first year Y0 (the Gregorian year in which
// the first Chinese year begins), int32 count N; then N + 1 records of 8 bytes, record i for
// the Chinese year beginning in Gregorian year Y0 + i: int32 day number of its first day,
// uint16 month lengths (bit j set: month j + 1 has 30 days, else 29), uint8 months in the
// year (12 or 13), uint8 the number of its leap month counted through the year (0 none).
// Record N holds only the first day of the year after the last.
#include "ephemkit/calendars_internal.h"
#include "ephemkit/ephemkit.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kHeader = 12, kRecord = 8;
constexpr long long kEraOffset = 2697; // era year = Gregorian year of the new year + 2697

const unsigned char* g_table = nullptr;
long g_first_year = 0, g_count = 0;

int32_t read_i32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

struct YearRecord {
    long long first_day;
    unsigned lengths;
    int months;
    int leap;
};

YearRecord record(long i) {
    const unsigned char* p = g_table + kHeader + kRecord * i;
    return {read_i32(p), unsigned(p[4] | p[5] << 8), p[6], p[7]};
}

// Index of the year holding day_number, or -1.
long year_index(long long day_number) {
    if (!g_table || day_number < record(0).first_day || day_number >= record(g_count).first_day)
        return -1;
    long lo = 0, hi = g_count; // first_day(lo) <= day < first_day(hi)
    while (hi - lo > 1) {
        long mid = lo + (hi - lo) / 2;
        (record(mid).first_day <= day_number ? lo : hi) = mid;
    }
    return lo;
}

} // namespace

int set_chinese_calendar_data(const void* data, size_t size) {
    g_table = nullptr;
    g_count = 0;
    if (!data || size < kHeader) return data ? -1 : 0;
    const auto* p = static_cast<const unsigned char*>(data);
    if (std::memcmp(p, "CHC1", 4) != 0) return -1;
    long count = read_i32(p + 8);
    if (count < 1 || size < size_t(kHeader) + size_t(kRecord) * size_t(count + 1)) return -1;
    g_table = p;
    g_count = count;
    // Every year must be as long as its months say, or dates would fall outside them.
    for (long i = 0; i < count; ++i) {
        YearRecord r = record(i);
        long long days = 0;
        for (int m = 0; m < r.months; ++m)
            days += (r.lengths >> m & 1) ? 30 : 29;
        if ((r.months != 12 && r.months != 13) || r.leap > r.months ||
            days != record(i + 1).first_day - r.first_day) {
            g_table = nullptr;
            g_count = 0;
            return -1;
        }
    }
    g_first_year = read_i32(p + 4);
    return 0;
}

int chinese_leap_month(long day_number) {
    long i = year_index(day_number);
    return i < 0 ? 0 : record(i).leap;
}

bool chinese_calendar_date(long long day_number, int* day, int* month, long long* year) {
    long i = year_index(day_number);
    if (i < 0) return false;
    YearRecord r = record(i);
    long long left = day_number - r.first_day;
    int m = 0;
    for (; m < r.months - 1; ++m) {
        int length = (r.lengths >> m & 1) ? 30 : 29;
        if (left < length) break;
        left -= length;
    }
    *day = int(left) + 1;
    *month = m + 1;
    *year = g_first_year + i + kEraOffset;
    return true;
}
