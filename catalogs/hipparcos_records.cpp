// Hipparcos, second-reduction, annex, ACT and WDS record readers (see hipparcos_records.h).
#include "catalogs/hipparcos_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogs/record_lookups.h"
#include "catalogs/star_records.h"
#include "engine/core/crunch.h"
#include "engine/core/kept_files.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

// Finds single star records by number in several catalogue files and turns their columns into
// engine values. Numbered records go through read_packed_line, which takes the packed form if it
// is there and the crunched one otherwise. The second reduction has gaps, so a bit set of the
// numbers present turns a star number into a record index. Region files are scanned within one
// region's run, and sorted text files are searched by halving. The bit set and the handle of the
// last sorted file are static state that outlives a call.
constexpr size_t kHip2IndexBytes = 15125;

struct File {
    FILE* f;
    explicit File(FILE* s) : f(s) {}
    ~File() {
        if (f) std::fclose(f);
    }
};

// Record n of the packed ".rai" form, else of the crunched ".dat" form; its length or -1.
int read_packed_line(const char* rai, const char* dat, int n, char* out, int out_size) {
    // Once the packed file opens it decides the result: a failed read gives -1 and the crunched
    // file is not tried.
    if (FILE* f = open_data_file(rai, "rb")) {
        RaiFile* h = open_rai_file(f);
        int length = -1;
        if (h) {
            // The strict comparison keeps one byte of out free for the terminating zero.
            if (h->record_length < out_size && read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), n) == 0)
                length = h->record_length;
            close_rai_file(h);
        }
        if (length >= 0) {
            out[length] = 0;
            return length;
        }
        return -1;
    }
    File f(open_kept_data_file(dat));
    if (!f.f) return -1;
    int header[2] = {};
    CrunchedFile* h = open_crunched_file(f.f, 16, header);
    if (!h) return -1;
    int length = -1;
    if (header[1] < out_size && read_crunched_record(h, reinterpret_cast<uint8_t*>(out), n, &length) != 0) length = -1;
    close_crunched_file(h);
    if (length < 0) return -1;
    out[length] = 0;
    return length;
}

// The length is tested first, so a short line answers false instead of being read past its end.
bool has_point(const char* s, int column) {
    return static_cast<int>(std::strlen(s)) > column && s[column] == '.';
}

// Record i of the second reduction: the packed ".rai" form, else the ".dat" text lines of the
// first line's length. Its length, or -1.
int read_hip2_record(int i, char* out, int out_size) {
    if (FILE* f = open_data_file("hipp\\hip2.rai", "rb")) {
        std::fclose(f);
        return read_packed_line("hipp\\hip2.rai", "", i, out, out_size);
    }
    int length = 0;
    if (read_fixed_record_file("hipp\\hip2.dat", out, out_size, 0, i, 0, &length) != 0) return -1;
    return length;
}

struct Hip2Index {
    bool loaded = false;
    std::vector<uint8_t> bits;
};
Hip2Index& hip2_index() {
    static Hip2Index index;
    return index;
}

const KeptState kept_state("HIP2 index", KeptState::Memory, [] { hip2_index() = Hip2Index{}; });

// Number n is bit n % 8 of byte n / 8, lowest bit first: 10 is bit 2 of byte 1. Numbers outside
// the set read as absent.
bool bit_set(const std::vector<uint8_t>& bits, long n) {
    return n >= 0 && static_cast<size_t>(n / 8) < bits.size() && (bits[static_cast<size_t>(n / 8)] >> (n % 8)) & 1;
}

} // namespace

int lookup_hip_comp_record(int n, char* record, double position[2], double jd) {
    record[0] = 0;
    if (n < 1) return -1;
    const int length = read_packed_line("hipp\\hip_comp.rai", "hipp\\hip_comp.dat", n, record, kHipRecordBuffer);
    if (length < 80) return -1;
    double ra = 0, dec = 0;
    // A point in column 54 means the line has its position in decimal degrees at 51 and 64.
    // Without it the position is rebuilt from the hours and degrees columns at 17 and 30.
    if (record[54] == '.') {
        ra = std::atof(record + 51);
        dec = std::atof(record + 64);
    } else {
        double h = 0, m = 0, s = 0, d = 0, dm = 0, ds = 0;
        if (std::sscanf(record + 17, "%lf %lf %lf", &h, &m, &s) != 3) return -1;
        if (std::sscanf(record + 30, "%lf %lf %lf", &d, &dm, &ds) != 3) return -1;
        ra = (h + m / 60.0 + s / 3600.0) * 15.0;
        dec = std::fabs(d) + dm / 60.0 + ds / 3600.0;
        // The sign is taken from its own column because the number after it cannot carry it when
        // the degrees are 00: "-00 30 00" must give -0.5, not +0.5.
        if (record[29] == '-') dec = -dec;
    }
    // Proper motions (mas/yr, the RA motion on the sky) at 87 and 96 with their points.
    if (has_point(record, 92) && has_point(record, 101)) {
        // The constant is 1 / (3600000 x 365.25). For J2000 the interval is 3195.9375 days, so 100
        // mas a year moves a star by 0.000243 degrees, or 0.875 arc-second.
        const double factor = (jd - kHipparcosEpochJd) * 7.605141075366948e-10;  // mas/yr x days -> degrees
        const double cos_dec = std::cos(dec * kPi / 180.0);
        // The motion is measured on the sky, so it is divided by cos dec to become a change of RA.
        // At the pole that quotient has no meaning and RA stays as it was.
        if (cos_dec > 1e-9) ra += std::atof(record + 87) * factor / cos_dec;
        dec += std::atof(record + 96) * factor;
    }
    // Minus RA is kept as a positive angle: RA 90 degrees becomes 270.
    position[0] = (360.0 - ra) * kPi / 180.0;
    position[1] = dec * kPi / 180.0;
    return 0;
}

void forget_hip2_index() {
    hip2_index() = Hip2Index{};
}

// The answer comes from a rank: the count of present numbers below n is the index of n's record.
// This holds only while the file has one record per number in ascending order.
int lookup_hip2_record(int n, char* record) {
    record[0] = 0;
    // 15125 bytes hold the bits of 0..120999, so a larger number is refused before the set is
    // touched.
    if (n < 1 || static_cast<size_t>(n / 8) >= kHip2IndexBytes) return 0;
    Hip2Index& index = hip2_index();
    if (!index.loaded) {
        FILE* probe = open_data_file("hipp\\hip2.rai", "rb");
        if (!probe) probe = open_data_file("hipp\\hip2.dat", "rb");
        // With no data file the index stays unloaded, so a later call looks again.
        if (!probe) return 0;
        std::fclose(probe);
        index.bits.assign(kHip2IndexBytes, 0);
        if (FILE* f = open_data_file("hipp\\hip2.idx", "rb")) {
            const bool whole = std::fread(index.bits.data(), 1, kHip2IndexBytes, f) == kHip2IndexBytes;
            std::fclose(f);
            index.loaded = whole;
        }
        if (!index.loaded) {
            // Built from the records: the number at each record's start. The note is for whoever
            // wonders why the first request took long; the reader of the remarks has no use for it.
            debug_log("Making index buffer\n");
            // A short index file may have filled part of the set; those bits are cleared before
            // the rebuild.
            index.bits.assign(kHip2IndexBytes, 0);
            char line[kHipRecordBuffer];
            // The loop has no record count to go by and ends at the first index that cannot be
            // read.
            for (int i = 0; read_hip2_record(i, line, sizeof line) >= 0; ++i) {
                const long hip = std::atol(line);
                if (hip > 0 && static_cast<size_t>(hip / 8) < kHip2IndexBytes)
                    index.bits[static_cast<size_t>(hip / 8)] |= static_cast<uint8_t>(1 << (hip % 8));
            }
            // The result of the save is not looked at, since the set in memory serves this run
            // either way.
            save_whole_file("hip2.idx", index.bits.data(), index.bits.size());
            index.loaded = true;
        }
    }
    if (!bit_set(index.bits, n)) return 0;
    // If 1, 2 and 5 are present, n = 5 counts two numbers below it and reads record 2, the third
    // one.
    long at = 0;
    for (long k = 1; k < n; ++k)
        if (bit_set(index.bits, k)) ++at;
    if (read_hip2_record(static_cast<int>(at), record, kHipRecordBuffer) <= 0) return 0;
    debug_log("Star %d is record %ld\n", n, at);
    return 1;
}

namespace {

// The sorted file searched last, kept open: finding a file through the data path costs more
// than the search itself. Known by its name, the working folder and the data roots.
struct SortedFile {
    std::string key;
    FILE* f = nullptr;
    int length = 0;
    long count = 0;
};

// Returns a pointer to the one static entry, which stays valid until a call for another file or
// data path closes its handle. Callers must not close it themselves.
SortedFile* open_sorted_file(const char* file) {
    static SortedFile held;
    // Folder and roots are part of the key because the same name can lead to another file once
    // either changes.
    const std::string key = std::string(file) + '\n' + working_folder().string() + '\n' + data_roots();
    if (held.f && held.key == key) return &held;
    if (held.f) std::fclose(held.f);
    held = SortedFile{};
    FILE* f = open_data_file(file, "rb");
    if (!f) return nullptr;
    // The first line, with its line end, sets the record length for the whole file, so every line
    // must have that length.
    int length = 0, c;
    while ((c = std::fgetc(f)) != EOF && length < 1000) {
        ++length;
        if (c == '\n') break;
    }
    if (length == 0 || std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return nullptr;
    }
    held.key = key;
    held.f = f;
    held.length = length;
    held.count = std::ftell(f) / length;
    return &held;
}

} // namespace

int bsearch_text_file(const char* file, char* out, int out_size, const char* key) {
    SortedFile* sorted = open_sorted_file(file);
    if (!sorted) {
        // The second probe tells a missing file (-1) from one that is present but cannot be
        // searched, such as an empty one (-2).
        FILE* probe = open_data_file(file, "rb");
        if (!probe) return -1;
        std::fclose(probe);
        return -2;
    }
    FILE* f = sorted->f;
    const int length = sorted->length;
    const long count = sorted->count;
    const size_t key_length = std::strlen(key);
    std::vector<char> line(static_cast<size_t>(length) + 1);
    auto read = [&](long k) {
        if (std::fseek(f, k * length, SEEK_SET) != 0) return false;
        if (std::fread(line.data(), 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) return false;
        line[static_cast<size_t>(length)] = 0;
        return true;
    };
    // lo is the last line known to sort before the key, -1 for none. Halving steps push it up to
    // the final such line, so lo + 1 is the first match even among duplicates. With 5 lines and
    // the match at 3, steps 4, 2 and 1 probe 3, 1 and 2 and leave lo at 2.
    long lo = -1;
    for (long step = 1L << 29; step > 0; step >>= 1) {
        const long probe = lo + step;
        if (probe >= count || !read(probe)) continue;
        if (std::strncmp(line.data(), key, key_length) < 0) lo = probe;
    }
    if (lo + 1 >= count || !read(lo + 1) || std::strncmp(line.data(), key, key_length) != 0) return -2;
    std::string text(line.data());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::snprintf(out, static_cast<size_t>(out_size), "%s", text.c_str());
    return 0;
}

namespace {

uint16_t u16_at(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
int16_t s16_at(const uint8_t* b) {
    return static_cast<int16_t>(u16_at(b));
}

// The record of Tycho number `number` in a file of per-region record runs: the region's first
// index at byte 4 x (region - 1) and the next region's as its end, fixed-size records from
// byte 38152 that begin with the 16-bit Tycho number. 0 with the record in out, -1 no file,
// -2 not found.
int find_region_record(const char* file, int region, int number, uint8_t* out, int size) {
    File f(open_data_file(file, "rb"));
    if (!f.f) return -1;
    // The index has 9538 entries of 4 bytes, which is where 38152 comes from; the last one serves
    // only as the end of region 9537.
    if (region < 1 || region > 9537 || number < 0 || number > 0xFFFF) return -2;
    uint8_t pair[8];
    if (std::fseek(f.f, 4L * (region - 1), SEEK_SET) != 0 || std::fread(pair, 1, 8, f.f) != 8) return -2;
    // The top byte is widened to unsigned first, because shifting it as an int could run into the
    // sign bit.
    const int64_t first = static_cast<int32_t>(pair[0] | (pair[1] << 8) | (pair[2] << 16) | (static_cast<uint32_t>(pair[3]) << 24));
    const int64_t end = static_cast<int32_t>(pair[4] | (pair[5] << 8) | (pair[6] << 16) | (static_cast<uint32_t>(pair[7]) << 24));
    if (first < 0 || end < first) return -2;
    if (std::fseek(f.f, static_cast<long>(38152 + size * first), SEEK_SET) != 0) return -2;
    // Each record read lands in out, so after -2 it may hold another star's bytes; callers use it
    // only on 0.
    for (int64_t i = first; i < end; ++i) {
        if (std::fread(out, 1, static_cast<size_t>(size), f.f) != static_cast<size_t>(size)) return -2;
        if (u16_at(out) == number) return 0;
    }
    return -2;
}

} // namespace

int lookup_act_record(int region, int number, double out[4]) {
    uint8_t r[10];
    const int status = find_region_record("act.dat", region, number, r, sizeof r);
    if (status != 0) return status;
    const uint32_t p = r[2] | (r[3] << 8) | (r[4] << 16) | (static_cast<uint32_t>(r[5]) << 24);
    const uint16_t second_error = u16_at(r + 8);
    // One 32-bit word packs both motions: the remainder is the RA motion shifted by 44764, the
    // quotient the size of the dec motion. For p = 2070000 they are 50000 - 44764 = 5236 and 20.
    out[0] = static_cast<double>(p % 101000) - 44764.0;
    out[1] = static_cast<double>(p / 101000);
    if (second_error & 0x4000) out[1] = -out[1];
    out[2] = u16_at(r + 6);
    out[3] = second_error & 0x3FFF;
    return 0;
}

int lookup_tycho_extension(int region, int number, TychoStar* star) {
    uint8_t r[16];
    const int status = find_region_record("hipp\\tyc_ext.dat", region, number, r, sizeof r);
    if (status != 0) return status;
    star->parallax = s16_at(r + 2);
    star->parallax_error = s16_at(r + 4);
    star->ra_error = s16_at(r + 6);
    star->dec_error = s16_at(r + 8);
    star->bt = s16_at(r + 10);
    star->vt = s16_at(r + 12);
    // The largest byte gives 255 x 100 = 25500, which still fits in 16 bits.
    star->pm_ra_error = static_cast<int16_t>(r[14] * 100);
    star->pm_dec_error = static_cast<int16_t>(r[15] * 100);
    return 0;
}

void parse_record_position(const char* record, double out[2]) {
    out[0] = 0;
    out[1] = 0;
    // A line too short for both fields leaves the position at 0, 0, with no other sign to the
    // caller.
    if (std::strlen(record) < 128) return;
    out[0] = parse_sexagesimal_columns("225", record + 112) * kPi / 12.0;
    out[1] = parse_sexagesimal_columns("c224", record + 121) * kPi / 180.0;
}
