// Asteroid element files: MPCORB conversion, shipped sets and their working copies, the name
// file and the loading of one asteroid. See asteroid_files.h.
#include "platform/ascii_case.h"
#include "solar/asteroid_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "solar/asteroid_numbers.h"
#include "solar/orbit_elements.h"
#include "engine/core/text_lines.h"
#include "engine/core/kept_state.h"

namespace {

// A limit at or above this value counts as no limit: convert_mpcorb then reads to the end of its
// source and grab_asteroid_file copies a shipped set whole.
constexpr long kNoLimit = 1000000000L;
// The index of an epoch here is its bit number in shipped_sets.
constexpr int kSetEpochs[2] = {2453400, 2453600};

int shipped_sets = 0;         // bit 0: set 2453400, bit 1: set 2453600
// -1 stands for not known yet; grab_asteroid_file then reads the epoch from the first four bytes
// of the copy on disk.
long cached_epoch[2] = {-1, -1}; // epochs of "astdata.ast" and "astdata.lim"
// Both describe the set converted or opened last, so they change whenever grab_asteroid_file opens
// an element file of another set.
long set_count = 0, set_numbered = 0;
long loaded_epoch = -1, loaded_number = -1;
// The record as loaded: a comet or another asteroid put into the current small body since
// then makes the next load of the same number read it again.
double loaded_perihelion_time = 0, loaded_eccentricity = -1;
FILE* names_file = nullptr;
bool names_file_mpcorb = false; // opened for a chart of an MPCORB set (or for no chart)
// The length of the first line, line end included, serves as the stride for seeking.
// names_next_line is the line the handle stands at, so reading in sequence needs no seek; -1
// forces one.
long names_line_length = 0, names_next_line = -1;
// asteroid_name_list_entry returns a pointer to this buffer, so each call overwrites the text of
// the one before. read_asteroid_name_line needs at least 50 bytes of it.
char name_entry[64];
// The shipped sets, the epochs of the element files made from them, the record loaded and the
// names file are found again on the next start's data roots.
const KeptState kept_state("asteroid files", KeptState::Memory, [] {
    shipped_sets = 0;
    cached_epoch[0] = cached_epoch[1] = -1;
    set_count = set_numbered = 0;
    loaded_epoch = loaded_number = -1;
    loaded_perihelion_time = 0;
    loaded_eccentricity = -1;
    if (names_file) std::fclose(names_file);
    names_file = nullptr;
    names_line_length = 0;
    names_next_line = -1;
    name_entry[0] = 0;
});

// One whole line (longer lines are cut, the rest dropped) with its line end removed; the
// length of the kept text in *length.
bool read_line(FILE* f, char* out, int size, size_t* length) {
    if (!read_cut_line(out, size, f, LineTail::Returns)) return false;
    *length = std::strlen(out);
    return true;
}

// Digits give 0 to 9, capitals 10 to 35 and small letters 36 to 61; -1 for any other character,
// which callers must test before using the value.
int base62(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 36;
    return -1;
}

// The digits of a fixed field of `decimals` decimals with its '.' skipped (leading blanks
// allowed), or -1 when the field holds anything else: no number, or its point out of place
// ("1.2345678" in an angle's field is no angle of 123.45678 degrees).
int64_t field_digits(const char* line, int column, int width, int decimals) {
    int64_t v = 0;
    int k = 0;
    while (k < width && line[column + k] == ' ') ++k;
    // The index the point must stand at: width 9 with 5 decimals gives 3, so "123.45678" reads as
    // 12345678; with 7 decimals it gives 1, so "0.1234567" reads as 1234567.
    const int point = width - 1 - decimals;
    // At least one digit must precede the point. A blank field also ends here, since k has then
    // run to the full width.
    if (k >= point) return -1;
    for (; k < width; ++k) {
        const char c = line[column + k];
        if (k == point) {
            if (c != '.') return -1;
            continue;
        }
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Whether the fields of an MPCORB line (angles in 1e-5 degree and the eccentricity in 1e-7
// as field_digits reads them, -1 for a field that holds no number; a in AU) can be an
// asteroid's orbit: every element given, angles within their circle, inclination 0..180, an
// ellipse (0 <= e < 1) and a finite semi-major axis above zero and within the solar system's
// reach.
bool plausible_mpcorb_orbit(int64_t m, int64_t w, int64_t node, int64_t inc, int64_t ecc, double a) {
    // The limits in the units of the fields: 360 and 180 degrees in 1e-5 degree, and an
    // eccentricity of 1 in 1e-7. A full circle is still accepted, an eccentricity of exactly 1 is
    // not.
    constexpr int64_t kCircle = 36000000, kHalfCircle = 18000000, kOne = 10000000;
    return m >= 0 && w >= 0 && node >= 0 && inc >= 0 && ecc >= 0 && m <= kCircle && w <= kCircle &&
           node <= kCircle && inc <= kHalfCircle && ecc < kOne && std::isfinite(a) && a > 0 && a < 1e6;
}

// The minor-planet number of a packed designation (0 for provisional ones).
long packed_number(const char* p) {
    // A tilde is followed by four base-62 digits counting up from 620000: "~0000" is 620000 and
    // "~000z" is 620061.
    if (p[0] == '~') {
        long v = 0;
        for (int k = 1; k <= 4; ++k) {
            const int d = base62(static_cast<unsigned char>(p[k]));
            if (d < 0) return 0;
            v = v * 62 + d;
        }
        return 620000 + v;
    }
    // A number has decimal digits in places 1 to 4 and none in place 5; anything else is taken as
    // a provisional designation.
    for (int k = 1; k <= 4; ++k)
        if (!std::isdigit(static_cast<unsigned char>(p[k]))) return 0;
    if (std::isdigit(static_cast<unsigned char>(p[5]))) return 0;
    const int head = base62(static_cast<unsigned char>(p[0]));
    if (head < 0) return 0;
    // The first character counts ten thousands in base 62: "00433" is 433 and "A0345" is 10 *
    // 10000 + 345 = 100345. The highest, "z9999", is 619999, just below where the tilde form
    // starts.
    return head * 10000L + std::atol(std::string(p + 1, 4).c_str());
}

// Writes the bytes in the machine's own order, which is also how the readers here take them back
// with fread.
void write_int32(FILE* f, int32_t v) {
    std::fwrite(&v, 4, 1, f);
}

} // namespace

FILE* open_mpcorb_file(const char* path) {
    if (path && *path) {
        // A path that is no folder is tried as a file first; if that fails it is still tried as a
        // folder name below, and at last the data roots are searched.
        if (!path_is_folder(path))
            if (FILE* f = open_path(path, "rb")) return f;
        std::string folder = path;
        if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
        std::string name = folder + "mpcorb.dat";
        if (FILE* f = open_path(name, "rb")) return f;
        // Replaces the ending ".dat", so that "mpcorb.dat" becomes "mpcorbcr.dat".
        name.replace(name.size() - 4, 4, "cr.dat");
        if (FILE* f = open_path(name, "rb")) return f;
    }
    return open_data_file("asteroid\\mpcorb.dat", "rb");
}

int decode_packed_epoch(const char* p) {
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (!alnum(p[0]) || !digit(p[1]) || !digit(p[2]) || !alnum(p[3]) || !alnum(p[4])) return -1;
    // The century letter counts from A = 10, so K is 20: "K239D" gives 2000 + 20 + 3 = 2023, month
    // 9 and day 13.
    const long year = 100L * (p[0] - 55) + 10 * (p[1] - '0') + (p[2] - '0');
    // Month and day are one character each, 1 to 9 and then A = 10 onwards, in either case; a '0'
    // gives 0 and is refused by the range test.
    auto value = [](char c) { return c <= '9' ? c - '0' : ascii_toupper(static_cast<unsigned char>(c)) - 'A' + 10; };
    const int month = value(p[3]), day = value(p[4]);
    if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
    // The set's epoch is JD E + 0.5, while a day number is floor(JD + 0.5) and its day begins at
    // JD day - 0.5. Taking one off makes E + 0.5 fall on 0h of the date.
    return static_cast<int>(day_number_from_date(day, month, year, 0) - 1);
}

int32_t mpcorb_header_checksum(FILE* f) {
    std::rewind(f);
    uint32_t h = 253633;
    long data_start = 0;
    char line[256];
    size_t n = 0;
    // The loop goes on past the line of dashes, so the first element lines enter the sum too. Only
    // the part of a line that fits the buffer counts.
    for (int k = 0; k < 100 && read_line(f, line, sizeof line, &n); ++k) {
        for (size_t i = 0; i < n; ++i) {
            // The shift of the signed value spreads the sign, so the top two bits come back as -2
            // to 1 and are mixed into the low end. The rest is done unsigned, where overflow
            // wraps, and the cast to signed char gives bytes above 127 the same value whether or
            // not plain char is signed.
            const int32_t sh = static_cast<int32_t>(h) >> 30;
            h = (h * 2u) ^ static_cast<uint32_t>(sh) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(line[i])));
        }
        // Only the first such line counts. It has been read already, so ftell gives the start of
        // the line after it.
        if (std::strncmp(line, "---------", 9) == 0 && data_start == 0) data_start = std::ftell(f);
    }
    std::fseek(f, 0, SEEK_END);
    // Mixing in the file size lets a file that grew or shrank further down differ although its
    // first 100 lines are the same.
    h ^= static_cast<uint32_t>(std::ftell(f)) ^ 0x31415926u;
    std::fseek(f, data_start, SEEK_SET);
    return static_cast<int32_t>(h);
}

int convert_mpcorb(const char* path, long* count, long* numbered, long limit) {
    if (count) *count = 0;
    if (numbered) *numbered = 0;
    FILE* src = open_mpcorb_file(path);
    if (!src) return -1;
    const int32_t checksum = mpcorb_header_checksum(src);
    // The checksum function leaves the file at the first element line, so this must follow it
    // directly.
    const long data_start = std::ftell(src);
    if (FILE* names = open_path("astnames.dat", "rb")) {
        // The 16 bytes at the end of the name file, as written below: checksum, record count,
        // leading numbered count and epoch. When they match and the element file exists, nothing
        // is converted. The limit is not among them; reset_asteroid_files deletes these files when
        // it stores a new one.
        int32_t trailer[4];
        if (std::fseek(names, -16, SEEK_END) == 0 && std::fread(trailer, 4, 4, names) == 4 && trailer[0] == checksum &&
            path_exists("mpcorb.ast")) {
            std::fclose(names);
            std::fclose(src);
            if (count) *count = trailer[1];
            if (numbered) *numbered = trailer[2];
            set_count = trailer[1];
            set_numbered = trailer[2];
            return trailer[3];
        }
        std::fclose(names);
    }
    read_asteroid_name_line(nullptr, nullptr, 0); // the name file is about to change
    std::fseek(src, data_start, SEEK_SET);
    if (limit < 0) limit = 0;
    FileRewrite ast, names;
    FILE* out = nullptr;
    FILE* name_out = nullptr;
    long records = 0, leading = 0;
    int e0 = -1;
    std::vector<LargeAsteroidNumber> large_numbers;
    char line[320];
    size_t n = 0;
    while ((limit >= kNoLimit || records < limit) && read_line(src, line, sizeof line, &n)) {
        // Blank and short lines are passed over, which also keeps the fixed columns read below
        // within the text.
        if (n <= 178) continue;
        const int e = decode_packed_epoch(line + 20);
        if (e <= 0) continue;
        // The outputs are begun at the first line with a readable epoch, and that epoch becomes
        // the epoch of the whole set. A source without such a line replaces nothing and ends in
        // -1.
        if (!out) {
            e0 = e;
            out = begin_rewrite(ast, "mpcorb.ast");
            name_out = out ? begin_rewrite(names, "astnames.dat") : nullptr;
            if (!out || !name_out) {
                if (out) abandon_rewrite(ast);
                std::fclose(src);
                return -1;
            }
            // Holds the place of the epoch and the count, which are filled in after the last
            // record.
            const char header[6] = {0, 0, 0, 0, 0, 0};
            std::fwrite(header, 1, 6, out);
        }
        AsteroidRecord r{};
        const int64_t m = field_digits(line, 26, 9, 5), w = field_digits(line, 37, 9, 5), node = field_digits(line, 48, 9, 5),
                      inc = field_digits(line, 59, 9, 5), ecc = field_digits(line, 70, 9, 7);
        const double a = std::atof(line + 92);
        if (!plausible_mpcorb_orbit(m, w, node, inc, ecc, a)) {
            debug_log("MPCORB line with elements no orbit has: %.7s\n", line);
            continue;
        }
        double mean = m < 0 ? -1.0 : m * 100.0;
        // A set has one epoch, so a record of another date has its mean anomaly moved by the mean
        // motion, 360 / (365.256897 * a^1.5) degrees a day. With a = 4 and an epoch 200 days after
        // e0, it goes back by 24.64 degrees. The other elements stay as given.
        if (e != e0 && a > 0 && m >= 0) {
            double deg = mean * 1e-7 - 360.0 * (e - e0) / (365.256897 * std::pow(a, 1.5));
            deg = std::fmod(deg, 360.0);
            // fmod keeps the sign of its argument, so a negative angle has to be brought into 0 to
            // 360.
            if (deg < 0) deg += 360.0;
            mean = std::floor(deg * 1e7);
        }
        // Angles in 1e-7 degree reach 3600000000, past the range of int32_t, so they pass through
        // uint32_t and keep their bits: 300 degrees is stored as -1294967296. A reader must take
        // the field as unsigned.
        auto as_field = [](double v) { return static_cast<int32_t>(static_cast<uint32_t>(v < 0 ? 4294967295.0 : v)); };
        r.mean_anomaly_e7 = as_field(mean);
        r.peri_e7 = as_field(w < 0 ? -1.0 : w * 100.0);
        r.node_e7 = as_field(node < 0 ? -1.0 : node * 100.0);
        r.incl_e7 = as_field(inc < 0 ? -1.0 : inc * 100.0);
        r.ecc_e8 = ecc < 0 ? -1 : static_cast<int32_t>(ecc * 10);
        r.axis_code = static_cast<int32_t>(encode_semi_major_axis(a));
        std::fwrite(&r, sizeof r, 1, out);
        ++records;

        // The layout of the 36 bytes: H and G at 0, the designation at 12, the number at 29 and
        // the line end at 34. Every line must have this length, because readers find line n by
        // seeking to n times the length.
        char name_line[kNameLineSize + 1];
        std::memset(name_line, ' ', kNameLineSize);
        std::memcpy(name_line, line + 8, 12);
        char designation[18] = "";
        if (n <= 174) {
            std::snprintf(designation, sizeof designation, "%.7s", line);
            if (n > 159 && std::strncmp(line + 150, "NEOCP", 5) == 0)
                std::snprintf(designation, sizeof designation, "%.7s %.5s", line, line + 155);
        } else {
            std::snprintf(designation, sizeof designation, "%.17s", line + (line[174] == ' ' ? 175 : 174));
        }
        // Blanks out everything from the terminator or the first character outside plain ASCII, so
        // that no zero byte gets into the line and cuts it short for fgets.
        for (size_t k = 0; k < 17; ++k) {
            const unsigned char c = static_cast<unsigned char>(designation[k]);
            if (c < 32 || c >= 128) {
                std::memset(designation + k, ' ', 17 - k);
                break;
            }
        }
        std::memcpy(name_line + 12, designation, 17);
        // A number past the five hexadecimal digits of the line goes to "astnums.dat" beside
        // it (and the line reads as unnumbered to a reader that knows only the line).
        long number = packed_number(line);
        if (number > kMostLineNumber) {
            // The record index counts from 0, hence records - 1 after the increment above.
            large_numbers.push_back({static_cast<int32_t>(records - 1), static_cast<int32_t>(number)});
            number = 0;
        }
        char number_text[8];
        // Five hexadecimal places, padded with blanks: 433 becomes "  1b1", an unnumbered object "
        // 0".
        std::snprintf(number_text, sizeof number_text, "%5lx", number);
        std::memcpy(name_line + 29, number_text, 5);
        name_line[34] = '\r';
        name_line[35] = '\n';
        std::fwrite(name_line, 1, kNameLineSize, name_out);
        // The leading numbered records: "(k)" of the readable designation at record k.
        for (int c = 165; c <= 174 && c < static_cast<int>(n); ++c)
            if (line[c] == '(' && std::atol(line + c + 1) == records && leading == records - 1) {
                // The count stops for good at the first gap: if (3) was skipped, (4) arrives as
                // record 3, does not match, and leading stays 2.
                leading = records;
                break;
            }
    }
    std::fclose(src);
    if (!out) return -1;
    const int32_t trailer[4] = {checksum, static_cast<int32_t>(records), static_cast<int32_t>(leading), e0};
    std::fwrite(trailer, 4, 4, name_out);
    std::fseek(out, 0, SEEK_SET);
    write_int32(out, e0);
    // Only the low 16 bits of the count fit here: 1300000 records leave 54816. grab_asteroid_file
    // therefore takes the count from the file size.
    const uint16_t low = static_cast<uint16_t>(records & 0xFFFF);
    std::fwrite(&low, 2, 1, out);
    if (finish_rewrite(ast) != 0 || finish_rewrite(names) != 0) return -1;
    write_large_asteroid_numbers(large_numbers);
    // These belong to the set just replaced and would no longer fit the new records.
    remove_path("mpcorb.lim");
    remove_path("ast_com.dat");
    set_count = records;
    set_numbered = leading;
    // A new set may change H, G or the name of a record whose elements stay the same.
    loaded_epoch = loaded_number = -1;
    if (count) *count = records;
    if (numbered) *numbered = leading;
    return e0;
}

void scan_asteroid_element_sets() {
    shipped_sets = 0;
    for (int k = 0; k < 2; ++k) {
        char name[64];
        // The folder is the epoch in thousands, as in "asteroid\asteroid\2453\2453400.ast".
        std::snprintf(name, sizeof name, "asteroid\\asteroid\\%d\\%d.ast", kSetEpochs[k] / 1000, kSetEpochs[k]);
        if (FILE* f = open_data_file(name, "c0rb")) {
            shipped_sets |= 1 << k;
            std::fclose(f);
        }
    }
}

long asteroid_number_limit() {
    return settings_engine_values().asteroid_number_limit;
}

long reset_asteroid_files(long limit) {
    // Closes the name file before it is deleted.
    read_asteroid_name_line(nullptr, nullptr, 0);
    for (const char* name : {"mpcorb.ast", "mpcorb.lim", "ast_com.dat", "astnames.dat", "astdata.ast", "astdata.lim",
                             "astnums.dat", "astnames.idx"})
        remove_path(name);
    if (limit < 0) limit = 0;
    settings_engine_values().asteroid_number_limit = limit;
    // The copies are gone, so their epochs must be forgotten too; otherwise grab_asteroid_file
    // would take the wanted set as present and not copy it again under the new limit.
    cached_epoch[0] = cached_epoch[1] = -1;
    loaded_epoch = loaded_number = -1;
    return limit;
}

long element_set_epoch(double jd, int flag) {
    if (!std::isfinite(jd)) return -1;
    const long j = static_cast<long>(jd);
    const long lo = engine_state.asteroid_count_3, hi = engine_state.asteroid_count_4;
    // Sets lie 50 days apart strictly between the two bounds and 200 days apart elsewhere.
    const long step = (j > lo && j < hi) ? 50 : 200;
    // Half a step added before rounding down gives the nearest epoch. With a step of 200, day
    // 2453520 goes to 2453600 for flag 0 and to 2453400 for flag 1.
    long e = j + (flag == 0 ? step / 2 : 0);
    e -= e % step;
    // With only the 2453400 set installed, dates up to 2453800 use it whatever the rounding gave.
    if (shipped_sets == 1 && j >= 2453401 && j <= 2453800) return 2453400;
    return e;
}

// The caller owns the returned file and closes it. An element file is returned rewound, with the
// epoch as the next four bytes.
FILE* grab_asteroid_file(double jd, int index, int mpcorb_epoch) {
    if (index < 0) {
        cached_epoch[0] = cached_epoch[1] = -1;
        return nullptr;
    }
    FILE* result = nullptr;
    if (mpcorb_epoch && index == 0) {
        result = open_path("mpcorb.ast", "rb");
    } else if (index == 0 || index == 1) {
        const char* copy = index == 0 ? "astdata.ast" : "astdata.lim";
        // Lets a copy made in an earlier run be used again without copying.
        if (cached_epoch[index] < 0) {
            if (FILE* f = open_path(copy, "rb")) {
                int32_t e = -1;
                if (std::fread(&e, 4, 1, f) == 1) cached_epoch[index] = e;
                std::fclose(f);
            }
        }
        // A jd that is not finite gives -1 here, and the copy already present is opened as it is.
        const long wanted = element_set_epoch(jd, index);
        if (wanted > 0 && wanted != cached_epoch[index]) {
            char name[64];
            std::snprintf(name, sizeof name, "asteroid\\asteroid\\%ld\\%ld%s", wanted / 1000, wanted, index == 0 ? ".ast" : ".lim");
            FILE* shipped = open_data_file(name, "c0rb");
            if (!shipped) return nullptr;
            FileRewrite rewrite;
            FILE* out = begin_rewrite(rewrite, copy);
            if (!out) {
                std::fclose(shipped);
                return nullptr;
            }
            write_int32(out, static_cast<int32_t>(wanted));
            // The epoch just written takes the place of the shipped element file's first four
            // bytes. A zone file is copied whole behind its epoch.
            if (index == 0) std::fseek(shipped, 4, SEEK_SET);
            const long limit = asteroid_number_limit();
            // The bytes still to copy, -1 for all. An element file needs 24 for each asteroid and
            // 2 for the count field, so a limit of 1000 gives 24002; a zone file needs 4 for each.
            long long left = limit >= kNoLimit ? -1 : (index == 0 ? limit * 24LL + 2 : limit * 4LL);
            char block[16384];
            while (left != 0) {
                const size_t want = left < 0 || left > static_cast<long long>(sizeof block) ? sizeof block : static_cast<size_t>(left);
                const size_t got = std::fread(block, 1, want, shipped);
                if (got == 0) break;
                std::fwrite(block, 1, got, out);
                if (left > 0) left -= static_cast<long long>(got);
            }
            std::fclose(shipped);
            if (finish_rewrite(rewrite) != 0) return nullptr;
            // Set only once the copy is complete, so a failed copy is tried again on the next
            // call.
            cached_epoch[index] = wanted;
        }
        result = open_path(copy, "rb");
    }
    debug_log("grab_asteroid_file: %lf, %d, %d: '%s'; %p\n", jd, index, mpcorb_epoch,
              mpcorb_epoch && index == 0 ? "mpcorb.ast" : index == 0 ? "astdata.ast" : "astdata.lim",
              static_cast<void*>(result));
    if (result && index == 0) {
        std::fseek(result, 0, SEEK_END);
        // The 6 header bytes are taken off first: a file of 24006 bytes holds 1000 records.
        set_count = (std::ftell(result) - 6) / 24;
        if (set_count < 0) set_count = 0;
        std::rewind(result);
        // A shipped set's leading numbered asteroids are the ones "asteroid\astnum" counts;
        // an MPCORB set's come from its conversion.
        if (!mpcorb_epoch) set_numbered = std::min(engine_state.asteroid_numbered, set_count);
    }
    return result;
}

long asteroid_set_count() {
    return set_count;
}
long asteroid_set_numbered() {
    return set_numbered;
}

int read_asteroid_name_line(ChartState* chart, char* buffer, long n) {
    if (!buffer) {
        if (names_file) std::fclose(names_file);
        names_file = nullptr;
        names_line_length = 0;
        names_next_line = -1;
        return 0;
    }
    buffer[0] = 0;
    // A handle left open by a chart of the other set names other asteroids.
    if (names_file && chart && names_file_mpcorb != (chart->mpcorb_epoch != 0)) read_asteroid_name_line(nullptr, nullptr, 0);
    if (!names_file) {
        // The working folder's file is for MPCORB charts or no chart. The shipped file serves
        // other charts, and also stands in when the working folder has none.
        names_file = (chart && chart->mpcorb_epoch) || !chart ? open_path("astnames.dat", "rb") : nullptr;
        names_file_mpcorb = !chart || chart->mpcorb_epoch != 0;
        if (!names_file) names_file = open_data_file("asteroid\\astnames.dat", "c0rb");
        if (!names_file) return 254;
        char first[128];
        if (!std::fgets(first, sizeof first, names_file)) {
            read_asteroid_name_line(nullptr, nullptr, 0);
            return 254;
        }
        names_line_length = static_cast<long>(std::strlen(first));
        names_next_line = 1;
    }
    if (n < 0 || names_line_length <= 0) return 254;
    if (n != names_next_line && std::fseek(names_file, n * names_line_length, SEEK_SET) != 0) return 255;
    char line[128];
    if (!std::fgets(line, sizeof line, names_file)) {
        // The position is unknown after a failed read, so the next call has to seek.
        names_next_line = -1;
        return 254;
    }
    names_next_line = n + 1;
    size_t len = std::strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    if (len < 29) return 254; // the trailer, not a name line
    std::snprintf(buffer, 50, "%.34s", line);
    return 0;
}

const char* asteroid_name_list_entry(ChartState* chart, long index) {
    if (read_asteroid_name_line(chart, name_entry, index) != 0) return nullptr;
    return name_entry;
}

namespace {
// The slope G of a name entry: bytes 0-4 hold H, 5 a blank, 6-10 G (MPCORB columns 8-19).
// A G field of blanks (MPCORB leaves it empty for many objects) keeps the usual 0.15.
double entry_slope(const char* entry) {
    char field[6] = {};
    const size_t len = std::strlen(entry);
    for (size_t k = 0; k < 5 && 6 + k < len; ++k) field[k] = entry[6 + k];
    char* end = nullptr;
    const double g = std::strtod(field, &end);
    // strtod leaves end at the start when it finds no number, which tells an empty field from a G
    // of 0.
    return end == field ? 0.15 : g;
}
} // namespace

int load_asteroid_position(ChartState* chart, long n, double jd, double out[2]) {
    if (n != -1) {
        // The sets go by TT while jd is UT; delta_t is in seconds, hence the division by 86400.
        const double td = jd + delta_t(jd) / 86400.0;
        // A chart's MPCORB epoch takes precedence over the choice by date.
        const long epoch = chart && chart->mpcorb_epoch ? chart->mpcorb_epoch : element_set_epoch(td, 0);
        if (epoch <= 0 || n < 1) return -1;
        const OrbitElements& current = current_orbit_elements();
        // The epoch and number alone do not show that the current small body is still this
        // asteroid, so the two stored elements are compared with it as well.
        if (epoch != loaded_epoch || n != loaded_number || current.perihelion_time != loaded_perihelion_time ||
            current.eccentricity != loaded_eccentricity) {
            FILE* f = grab_asteroid_file(td, 0, chart ? chart->mpcorb_epoch : 0);
            if (!f) return -1;
            int32_t set_epoch = static_cast<int32_t>(epoch);
            // The epoch in the file overrides the computed one, so the elements are dated by the
            // set actually opened.
            std::fread(&set_epoch, 4, 1, f);
            AsteroidRecord r;
            // Asteroid 433 lies at 6 + 24 * 432 = 10374. A number past the end of the set fails in
            // the read and gives -1.
            const bool ok = std::fseek(f, 6 + 24L * (n - 1), SEEK_SET) == 0 && std::fread(&r, sizeof r, 1, f) == 1;
            std::fclose(f);
            if (!ok) return -1;
            OrbitElements& e = current_orbit_elements();
            if (unpack_asteroid_record(&e, &r, set_epoch + 0.5) != 0) return -1;
            char entry[50];
            // H has two places before its point, so a '.' at index 2 shows that a magnitude is
            // given. Without it, or without a name line, the elements are still used, with
            // magnitude 99 and an empty name.
            if (read_asteroid_name_line(chart, entry, n - 1) == 0 && entry[2] == '.') {
                e.abs_mag = std::atof(entry);
                e.slope = entry_slope(entry);
                char name[24];
                std::snprintf(name, sizeof name, "%.17s", entry + 12);
                size_t k = std::strlen(name);
                while (k > 0 && name[k - 1] == ' ') name[--k] = 0;
                set_current_orbit_name(name);
            } else {
                e.abs_mag = 99.0;
                set_current_orbit_name("");
            }
            // Recorded only after the whole load succeeded; the early returns above leave the
            // former key in place.
            loaded_epoch = epoch;
            loaded_number = n;
            loaded_perihelion_time = e.perihelion_time;
            loaded_eccentricity = e.eccentricity;
        }
    }
    // Without out or a chart the call only loads the elements.
    if (!out || !chart) return 0;
    return current_small_body_position(chart, jd, out);
}
