// HD and HDE records by number (see hd_records.h).
#include "catalogs/hd_records.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/crunch.h"
#include "engine/core/data_files.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

constexpr long kHdTableHeader = 14400;
constexpr double kHundredthSecondOfTime = 7.27220521664304e-7;  // radians
constexpr double kTenthArcsecond = kArcsecToRad / 10;

// The files are kept open between look-ups: a text reads many neighbouring stars.
struct HdFiles {
    FILE* table = nullptr;       // "hd\hd.fit"
    bool table_failed = false;   // after one failure the block file serves every HD star
    RaiFile* small = nullptr;    // "hd\hd_small.rai" or "hd\hd_small.dat"
    FILE* extension = nullptr;   // "hd\hde.dat"
    int extension_length = 0;    // 61 with CR LF, 60 for an LF copy
    long extension_count = 0;
};
HdFiles files;
// The files are opened again on the next start's data roots, and a failed table tried again.
const KeptState kept_state("HD files", KeptState::Memory, [] {
    if (files.table) std::fclose(files.table);
    if (files.small) close_rai_file(files.small);
    if (files.extension) std::fclose(files.extension);
    files = HdFiles{};
});

// The integer of `width` digit columns at `column` (blanks read as nothing).
int digits_at(const char* record, int column, int width) {
    char text[8] = {};
    std::memcpy(text, record + column, static_cast<size_t>(width));
    return std::atoi(text);
}

int read_from_table(char* out, long n) {
    if (files.table_failed) return -1;
    if (!files.table) files.table = open_data_file("hd\\hd.fit", "rb");
    if (files.table && std::fseek(files.table, kHdTableHeader + (n - 1) * kHdRecordLength, SEEK_SET) == 0 &&
        std::fread(out, 1, kHdRecordLength, files.table) == static_cast<size_t>(kHdRecordLength))
        return 0;
    files.table_failed = true;
    if (files.table) std::fclose(files.table);
    files.table = nullptr;
    return -1;
}

// -1 not in the file, -2 no block file.
int read_from_small(char* out, long n) {
    if (!files.small) {
        files.small = open_rai_file(open_data_file("hd\\hd_small.rai", "rb"));
        if (!files.small) files.small = open_rai_file(open_data_file("hd\\hd_small.dat", "rb"));
    }
    if (!files.small) return -2;
    if (files.small->record_length != kHdRecordLength) return -1;
    return read_rai_file_record(files.small, reinterpret_cast<uint8_t*>(out), static_cast<int>(n - 1)) == 0 ? 0 : -1;
}

bool open_extension() {
    if (files.extension) return true;
    files.extension = open_data_file("hd\\hde.dat", "rb");
    if (!files.extension) return false;
    // The record length is that of the first line, so that a copy with LF line ends reads too.
    int c, length = 0;
    while ((c = std::fgetc(files.extension)) != EOF && ++length < 200 && c != '\n') {}
    std::fseek(files.extension, 0, SEEK_END);
    const long size = std::ftell(files.extension);
    files.extension_length = (c == '\n' && (length == kHdeRecordLength || length == kHdeRecordLength - 1)) ? length : 0;
    files.extension_count = files.extension_length ? size / files.extension_length : 0;
    return true;
}

// Record i of "hd\hde.dat" into out (zero-terminated, the line end dropped); false when it
// cannot be read.
bool read_extension_record(long i, char* out) {
    if (i < 0 || i >= files.extension_count) return false;
    if (std::fseek(files.extension, i * files.extension_length, SEEK_SET) != 0) return false;
    if (std::fread(out, 1, static_cast<size_t>(files.extension_length), files.extension) !=
        static_cast<size_t>(files.extension_length))
        return false;
    int end = files.extension_length;
    while (end > 0 && (out[end - 1] == '\n' || out[end - 1] == '\r')) --end;
    out[end] = 0;
    return true;
}

} // namespace

int lookup_hde_record(long n, char* record) {
    const bool by_index = n >= kHdeRecordIndexBase;
    if (!by_index && (n <= kLastHdNumber || n > kLastHdeNumber)) return -1;
    if (!open_extension()) return -2;
    if (by_index) return read_extension_record(n - kHdeRecordIndexBase, record) ? 0 : -1;
    // The numbers run with gaps: estimate the record from the mean gap, then move by the
    // difference of numbers until it is met; coming back to a record already read means the
    // number is not in the file.
    const long last = std::min(88882L, files.extension_count - 1);
    if (last < 0) return -1;
    const long offset = n - (kLastHdNumber + 1);
    long i = std::min(last, offset + offset * 1950 / 86932);
    std::vector<bool> seen(static_cast<size_t>(last + 1), false);
    while (!seen[static_cast<size_t>(i)]) {
        seen[static_cast<size_t>(i)] = true;
        if (!read_extension_record(i, record)) return -1;
        const long number = std::atol(record);
        if (number == n) return 0;
        i = std::clamp(i + (n - number), 0L, last);
    }
    return -1;
}

int lookup_hd_record(char* record, long n, double position[2]) {
    char buffer[kHdeRecordLength + 1];
    char* r = record ? record : buffer;
    if (n < 1) return -1;
    if (n > kLastHdNumber) {
        const int found = lookup_hde_record(n, r);
        if (found != 0) return found;
        const double ra = (((digits_at(r, 20, 2) * 60.0 + digits_at(r, 23, 2)) * 60.0 + digits_at(r, 26, 2)) * 100.0 +
                           digits_at(r, 29, 2)) * kHundredthSecondOfTime;
        double dec = (((digits_at(r, 33, 2) * 60.0 + digits_at(r, 36, 2)) * 60.0 + digits_at(r, 39, 2)) * 10.0 +
                      digits_at(r, 42, 1)) * kTenthArcsecond;
        if (r[32] == '-') dec = -dec;
        position[0] = -ra;
        position[1] = dec;
        return 0;
    }
    int found = read_from_table(r, n);
    if (found != 0) found = read_from_small(r, n);
    if (found != 0) return found;
    r[kHdRecordLength] = 0;
    const double hours = digits_at(r, 18, 2) + digits_at(r, 20, 3) / 600.0;
    double dec = (digits_at(r, 24, 2) + digits_at(r, 26, 2) / 60.0) * kDegToRad;
    if (r[23] == '-') dec = -dec;
    position[0] = -hours * 15.0 * kDegToRad;
    position[1] = dec;
    return 0;
}

void forget_hd_files() {
    if (files.table) std::fclose(files.table);
    if (files.small) close_rai_file(files.small);
    if (files.extension) std::fclose(files.extension);
    files = HdFiles{};
}
