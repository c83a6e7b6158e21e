// Bright Star records by number (see bright_star_records.h).
#include "catalogs/bright_star_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/data_files.h"

namespace {

constexpr double kTenthSecondOfTime = 7.27220521664304e-6;  // radians
constexpr double kArcsecond = 4.848136811095359e-6;         // radians

int32_t int32_at(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int16_t int16_at(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
void put32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
void put16(uint8_t* p, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}
void text_field(char* out, const uint8_t* p) {
    std::memcpy(out, p, 10);
    out[10] = 0;
    int end = static_cast<int>(std::strlen(out));
    while (end > 0 && out[end - 1] == ' ') out[--end] = 0;
}

} // namespace

static void unpack_record(const uint8_t* r, BrightStarRecord* out);

int read_bright_star_record(long n, BrightStarRecord* out) {
    if (n < 1 || n > kLastBrightStar) return -1;
    FILE* f = open_data_file("bsc\\compbsc4.dat", "rb");
    if (!f) return -2;
    uint8_t r[kBrightStarRecordLength];
    const bool read = std::fseek(f, (n - 1) * kBrightStarRecordLength, SEEK_SET) == 0 &&
                      std::fread(r, 1, sizeof r, f) == sizeof r;
    std::fclose(f);
    if (!read) return -1;
    unpack_record(r, out);
    return 0;
}

int find_bright_star_by_hd(long hd, BrightStarRecord* out) {
    if (hd < 1) return -1;
    FILE* f = open_data_file("bsc\\compbsc4.dat", "rb");
    if (!f) return -2;
    uint8_t r[kBrightStarRecordLength];
    int result = -1;
    for (long n = 1; n <= kLastBrightStar && std::fread(r, 1, sizeof r, f) == sizeof r; ++n) {
        if (int32_at(r + 4) != hd) continue;
        unpack_record(r, out);
        result = 0;
        break;
    }
    std::fclose(f);
    return result;
}

static void unpack_record(const uint8_t* r, BrightStarRecord* out) {
    out->hr = int32_at(r);
    out->hd = int32_at(r + 4);
    out->sao = int32_at(r + 8);
    out->dm_number = int32_at(r + 12);
    out->ra = int32_at(r + 16);
    out->dec = int32_at(r + 20);
    out->magnitude = int16_at(r + 24);
    out->pm_ra = int16_at(r + 26);
    out->pm_dec = int16_at(r + 28);
    out->parallax = int16_at(r + 30);
    out->dm_zone_code = static_cast<int8_t>(r[32]);
    out->parallax_flag = static_cast<char>(r[33]);
    text_field(out->name, r + 34);
    text_field(out->variable, r + 44);
}

void bright_star_position(const BrightStarRecord& record, double position[2]) {
    position[0] = -record.ra * kTenthSecondOfTime;
    position[1] = record.dec * kArcsecond;
}

void pack_bright_star_record(const BrightStarRecord& s, uint8_t out[kBrightStarRecordLength]) {
    std::memset(out, 0, kBrightStarRecordLength);
    put32(out, s.hr);
    put32(out + 4, s.hd);
    put32(out + 8, s.sao);
    put32(out + 12, s.dm_number);
    put32(out + 16, s.ra);
    put32(out + 20, s.dec);
    put16(out + 24, s.magnitude);
    put16(out + 26, s.pm_ra);
    put16(out + 28, s.pm_dec);
    put16(out + 30, s.parallax);
    out[32] = static_cast<uint8_t>(s.dm_zone_code);
    out[33] = static_cast<uint8_t>(s.parallax_flag);
    std::memset(out + 34, ' ', 20);
    std::memcpy(out + 34, s.name, std::min<size_t>(10, std::strlen(s.name)));
    std::memcpy(out + 44, s.variable, std::min<size_t>(10, std::strlen(s.variable)));
}
