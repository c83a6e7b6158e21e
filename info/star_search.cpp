// The star and miscellaneous catalogues of the object search (see star_search.h): fixed-column
// text files read line by line or by binary search over their fixed-length lines, typed
// catalogue lines, and the USNO-A2.0, UCAC2 and UCAC3 star files through their layers.
//
// Positions are engine pairs (minus RA, dec) in radians; the routines that read an older
// equinox say so and precess with precess_position (Julian epoch years, as the rest of the
// search does).
#include "info/star_search.h"

#include "catalogs/hipparcos_records.h"
#include "catalogs/record_lookups.h"
#include "catalogs/ucac3_layer.h"
#include "catalogs/ucac_extracts.h"
#include "catalogs/usno_a_layer.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "info/object_search.h"
#include "info/search_text.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "ephemkit/constants.h"

namespace {

constexpr double MAS = kArcsecToRad / 1000.0;
constexpr double TENTH_MINUTE_OF_TIME = 0.0004363323129985824;  // 6 s of time in radians

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool same_ignoring_case(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// One line of a text file into `width` columns: longer lines are cut (their rest passed
// over), the line end dropped, shorter lines padded with blanks so that every column can be
// read. false at the end of the file.
bool read_padded_line(FILE* f, char* line, int width) {
    int n = 0, c = 0;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c != '\r' && n < width) line[n++] = static_cast<char>(c);
    }
    if (!any) return false;
    std::memset(line + n, ' ', static_cast<size_t>(width - n));
    line[width] = 0;
    return true;
}

// A text copied into `width` blank-padded columns (cut when longer).
std::string padded(const char* text, size_t width) {
    std::string s(text, std::min(std::strlen(text), width));
    s.resize(width, ' ');
    return s;
}

// The record length of a file of fixed-length lines: that of its first line with its line
// end, so that copies with either line end read alike. 0 when the file has no line end within
// the longest record these files hold.
long first_line_length(FILE* f) {
    constexpr long kLongestRecord = 1024;
    std::rewind(f);
    long n = 0;
    int c;
    while (n < kLongestRecord && (c = std::fgetc(f)) != EOF) {
        ++n;
        if (c == '\n') return n;
    }
    return 0;
}

long file_size(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(f);
    return size < 0 ? 0 : size;
}

// Record i of length `length` into `out` (`length` + 1 bytes), blank-padded past a short last
// line and without its line end. false when it cannot be read.
bool read_record(FILE* f, long i, long length, char* out) {
    if (std::fseek(f, i * length, SEEK_SET) != 0) return false;
    const size_t got = std::fread(out, 1, static_cast<size_t>(length), f);
    if (got == 0) return false;
    for (size_t k = 0; k < static_cast<size_t>(length); ++k)
        if (k >= got || out[k] == '\r' || out[k] == '\n' || out[k] == 0) out[k] = ' ';
    out[length] = 0;
    return true;
}

// An unsigned decimal number of at least one digit; false on overflow of `limit`.
bool read_unsigned(const char*& p, unsigned long limit, unsigned long* value) {
    if (!is_digit(*p)) return false;
    unsigned long v = 0;
    for (; is_digit(*p); ++p) {
        const unsigned long d = static_cast<unsigned long>(*p - '0');
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    *value = v;
    return true;
}

void precess_to_j2000(double pos[2], double from_year) { precess_position(pos, pos, from_year, 2000.0); }

double chart_jd(const ChartState* chart) { return chart ? chart->chart_jd : kJ2000; }

int le32(const uint8_t* b) {
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// The folder named by a configuration key, then the first data root: the two places the
// published UCAC zone files are looked for (each reader tries the working folder first).
template <typename Reader>
int read_from_catalogue_folders(const char* key, Reader read) {
    int result = -1;
    const char* configured = get_config(key);
    if (configured && *configured) {
        result = read(configured);
        if (result == 0) return 0;
    }
    std::string root;
    if (data_root(root, 0) == 0) result = read(root.c_str());
    return result;
}

// ---- double stars ----

struct DoubleKey {
    bool ads;
    char code[4];
    long number;
};

// Orders a line of the sorted file against the key: the ADS file by the number at the line
// start, the name file by the three-character code and then the number at column 3.
int compare_double_line(const char* line, const DoubleKey& key) {
    if (!key.ads) {
        for (int i = 0; i < 3; ++i) {
            const int a = upper(line[i]), b = upper(key.code[i]);
            if (a != b) return a < b ? -1 : 1;
        }
    }
    const long n = std::atol(key.ads ? line : line + 3);
    return n < key.number ? -1 : n > key.number ? 1 : 0;
}

// The position columns of a found line from column c: "hhmmt" and "sddmm" (hours, minutes
// and tenths of a minute of time; degrees and minutes) when a sign stands at c + 5, else
// "hhmmss" at c + 1 and "sddmmss" at c + 7. B1900.
void double_line_position(const char* line, int c, double out[2]) {
    if (line[c + 5] == '-' || line[c + 5] == '+') {
        const int tenths = is_digit(line[c + 4]) ? line[c + 4] - '0' : 0;
        out[0] = -parse_sexagesimal_columns("22", line + c) * kHourToRad - tenths * TENTH_MINUTE_OF_TIME;
        out[1] = parse_sexagesimal_columns("c22", line + c + 5) * kDegToRad;
    } else {
        out[0] = -parse_sexagesimal_columns("222", line + c + 1) * kHourToRad;
        out[1] = parse_sexagesimal_columns("c222", line + c + 7) * kDegToRad;
    }
}

// ---- open-cluster aliases ----

constexpr int kAliasFieldBytes = 44;

// A field of an alias record: when it names the cluster (the name between blanks at columns
// 1..39 - length, followed by the typed number unless that is 0) and carries coordinates
// ('C', RA as hhmm from column 1, declination in tenths of a degree from column 5), its B1950
// position.
bool alias_field_position(const char* field_bytes, const std::string& name, long number, double out[2]) {
    char field[kAliasFieldBytes + 1];
    std::memcpy(field, field_bytes, kAliasFieldBytes);
    field[kAliasFieldBytes] = 0;
    if (field[0] != 'C') return false;
    const int length = static_cast<int>(name.size());
    for (int p = 1; p <= 39 - length; ++p) {
        if (field[p - 1] != ' ' || field[p + length] != ' ') continue;
        if (!same_ignoring_case(field + p, name.c_str(), name.size())) continue;
        if (number != 0 && std::atol(field + p + length) != number) continue;
        const int hhmm = std::atoi(field + 1);
        const int tenths = std::atoi(field + 5);
        out[0] = -(hhmm / 100 + (hhmm % 100) / 60.0) * kHourToRad;
        out[1] = tenths / 10.0 * kDegToRad;
        return true;
    }
    return false;
}

// ---- Hipparcos variables ----

// The name of a variable record: bytes 92..103 without trailing blanks, '_' read as a blank.
std::string hipparcos_variable_name(const char* record) {
    std::string name(record + 92, 12);
    for (char& c : name)
        if (c == '_') c = ' ';
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace

int find_supernova(const char* text, double out[2]) {
    const char* start = skip_blanks(text);
    const long year = std::strtol(start, nullptr, 10);
    if (year <= 1000 || year >= 2040) return -1;
    FILE* f = open_data_file("text\\supernov.txt", "rb");
    if (!f) return -1;
    // The designation as the file's first six columns hold it: the text and two blanks.
    const std::string key = padded(start, 6);
    constexpr int kWidth = 199;
    char line[kWidth + 1];
    int result = -1;
    while (read_padded_line(f, line, kWidth)) {
        const bool by_name = same_ignoring_case(line, key.c_str(), 6);
        const bool by_year = year < 1700 && std::atol(line + 25) == year;
        if (!by_name && !by_year) continue;
        if (line[88] != ' ') {
            out[0] = -parse_sexagesimal_columns("236", line + 87) * kHourToRad;
            out[1] = parse_sexagesimal_columns("c235", line + 99) * kDegToRad;
        } else {
            out[0] = -parse_sexagesimal_columns("25", line + 37) * kHourToRad;
            out[1] = parse_sexagesimal_columns("c23", line + 45) * kDegToRad;
        }
        result = 0;
        break;
    }
    std::fclose(f);
    return result;
}

int find_ppm_line(ChartState* chart, const char* text, double out[2]) {
    const std::string line = padded(text, 80);
    const long number = line[16] == '.' ? std::atol(line.c_str() + 28) : std::atol(text);
    if (number > 0) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%ld", number);
        if (find_object_by_code(chart, kSearchPpm, digits, out) == 0) return 0;
    }
    // Without the star's record the line itself carries its J2000 place.
    long n = 0;
    double ra_tenths = 0, dec_arcsec = 0;
    if (std::sscanf(text, "%ld%lf%lf", &n, &ra_tenths, &dec_arcsec) != 3) return -1;
    if (!std::isfinite(ra_tenths) || !std::isfinite(dec_arcsec) || std::fabs(dec_arcsec) > 324000.0) return -1;
    out[0] = -ra_tenths / 10.0 / 3600.0 * kHourToRad;
    out[1] = dec_arcsec * kArcsecToRad;
    return 0;
}

int find_double_star(const char* key_text, double out[2]) {
    if (std::strlen(key_text) < 4) return -1;
    DoubleKey key{};
    for (int i = 0; i < 3; ++i) key.code[i] = static_cast<char>(upper(key_text[i]));
    key.ads = std::memcmp(key.code, "ADS", 3) == 0;
    if (std::memcmp(key.code, "KRU", 3) == 0) key.code[2] = ' ';
    key.number = std::atol(key_text + 3);
    if (key.number <= 0) return -1;
    FILE* f = open_data_file(key.ads ? "crossid\\adssort.dat" : "crossid\\namesort.dat", "rb");
    if (!f) return -1;
    const long length = first_line_length(f);
    const long count = length > 0 ? (file_size(f) + length - 1) / length : 0;
    const int column = key.ads ? 13 : 8;
    int result = -1;
    if (length > column + 14 && count > 0) {
        std::string buffer(static_cast<size_t>(length) + 1, ' ');
        char* line = buffer.data();
        // The last line ordered before the key, by halving steps; the key's line follows it.
        long step = 1L << 19;
        while (step < count) step <<= 1;
        long before = -1;
        bool readable = true;
        for (; step > 0 && readable; step >>= 1) {
            const long probe = before + step;
            if (probe >= count) continue;
            readable = read_record(f, probe, length, line);
            if (readable && compare_double_line(line, key) < 0) before = probe;
        }
        if (readable && before + 1 < count && read_record(f, before + 1, length, line) &&
            compare_double_line(line, key) == 0) {
            double_line_position(line, column, out);
            result = 0;
        }
    }
    std::fclose(f);
    return result;
}

int find_double_star_j2000(const char* key, double out[2]) {
    if (find_double_star(key, out) != 0) return -1;
    precess_to_j2000(out, 1900.0);
    return 0;
}

int find_double_star_by_name(const char* text, double out[2]) {
    int letters = 0;
    while (letters < 4 && is_letter(text[letters])) ++letters;
    if (letters < 1 || letters > 3) return -1;
    std::string key(text, static_cast<size_t>(letters));
    key.resize(3, ' ');
    key += text + letters;
    for (char& c : key) c = static_cast<char>(upper(c));
    FILE* f = open_data_file("text\\double.nam", "rb");
    if (!f) return -1;
    char line[200];
    bool known = false;
    while (!known && read_trimmed_line(line, sizeof line, f))
        known = std::strlen(line) >= 3 && same_ignoring_case(line, key.c_str(), 3);
    std::fclose(f);
    if (!known) return -1;
    return find_double_star_j2000(key.c_str(), out);
}

int find_open_cluster_alias(const char* text, double out[2]) {
    std::string typed = skip_blanks(text);
    while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.pop_back();
    size_t digits_at = typed.size();
    while (digits_at > 0 && is_digit(typed[digits_at - 1])) --digits_at;
    const long number = std::atol(typed.c_str() + digits_at);
    std::string name = typed.substr(0, digits_at);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name.empty() || name.size() > 38) return -1;
    FILE* f = open_data_file("clusters\\open\\alias.dat", "rb");
    if (!f) return -1;
    const long length = first_line_length(f);
    const long count = length > 0 ? (file_size(f) + length - 1) / length : 0;
    int result = -1;
    if (length >= 3 * kAliasFieldBytes) {
        std::string buffer(static_cast<size_t>(length) + 1, ' ');
        for (long i = 0; i < count && result != 0; ++i) {
            if (!read_record(f, i, length, buffer.data())) break;
            for (int k = 0; k < 3 && result != 0; ++k)
                if (alias_field_position(buffer.data() + k * kAliasFieldBytes, name, number, out)) result = 0;
        }
    }
    std::fclose(f);
    return result;
}

int find_open_cluster_alias_j2000(const char* text, double out[2]) {
    if (find_open_cluster_alias(text, out) != 0) return -1;
    precess_to_j2000(out, 1950.0);
    return 0;
}

long find_hipparcos_variable(const char* typed) {
    std::string name = skip_blanks(typed);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name.empty()) return 0;
    for (const char* file : {"hipp\\hip_va_1", "hipp\\hip_va_2"}) {
        FILE* f = open_data_file(file, "rb");
        if (!f) return -1;
        const long length = first_line_length(f);
        const long count = length > 0 ? (file_size(f) + length - 1) / length : 0;
        long hip = 0;
        if (length > 104) {
            std::string record(static_cast<size_t>(length) + 1, ' ');
            for (long i = 0; i < count && hip == 0; ++i) {
                if (!read_record(f, i, length, record.data())) break;
                const std::string candidate = hipparcos_variable_name(record.data());
                if (candidate.size() == name.size() && same_ignoring_case(candidate.c_str(), name.c_str(), name.size()))
                    hip = std::atol(record.c_str());
            }
        }
        std::fclose(f);
        if (hip > 0) return hip;
    }
    return 0;
}

int find_hipparcos_variable_star(const ChartState* chart, const char* name, double out[2]) {
    const long hip = find_hipparcos_variable(name);
    if (hip <= 0 || hip > INT_MAX) return -4;
    char record[kHipRecordBuffer];
    return lookup_hip_comp_record(static_cast<int>(hip), record, out, chart_jd(chart)) == 0 ? 0 : -4;
}

int find_moving_catalogue_line(const ChartState* chart, const char* text, double out[2]) {
    const std::string line = padded(text, 80);
    if (!is_digit(line[0]) && !is_digit(line[1])) return -1;
    if (std::strlen(text) < 14) return -1;
    const double ra = parse_sexagesimal_columns("233", line.c_str()) * kHourToRad;
    const double dec = parse_sexagesimal_columns("c25", line.c_str() + 9) * kDegToRad;
    const double mu = std::atof(line.c_str() + 18) * kArcsecToRad;    // per year
    const double angle = std::atof(line.c_str() + 25) * kDegToRad;
    if (!std::isfinite(ra) || !std::isfinite(dec) || std::fabs(dec) > kPi / 2 || !std::isfinite(mu) ||
        !std::isfinite(angle))
        return -1;
    // The catalogue's places are of 1950: the motion runs from then to the chart's time.
    const double shift = mu * (50.0 + (chart_jd(chart) - kJ2000) / 365.25);
    const double c = std::cos(dec);
    out[0] = -ra - (c > 1e-9 ? std::sin(angle) * shift / c : 0.0);
    out[1] = dec + std::cos(angle) * shift;
    precess_to_j2000(out, 1950.0);
    return 0;
}

// A run of blanks with at most one of the separator characters in it; false when there is none.
static bool skip_separator(const char*& p, const char* characters) {
    const char* start = p;
    p = skip_blanks(p);
    if (*p && std::strchr(characters, *p)) p = skip_blanks(p + 1);
    return p != start;
}

int read_tycho_designation(const char* text, int* region, int* number, int* component) {
    const char* p = skip_blanks(text);
    unsigned long r = 0, n = 0, c = 0;
    if (!read_unsigned(p, 9999, &r) || !skip_separator(p, "-:") || !read_unsigned(p, INT_MAX, &n)) return 0;
    int count = 2;
    if (!only_blanks(p)) {
        if (!skip_separator(p, "-") || !read_unsigned(p, 9, &c) || !only_blanks(p)) return 0;
        count = 3;
    }
    *region = static_cast<int>(r);
    *number = static_cast<int>(n);
    *component = static_cast<int>(c);
    return count;
}

int find_usno_a2_designation(const char* text, double out[2]) {
    const char* p = skip_blanks(text);
    unsigned long zone = 0, record = 0;
    if (!read_unsigned(p, 1725, &zone)) return -1;
    if (!skip_separator(p, "-")) return -1;
    if (!read_unsigned(p, INT_MAX, &record) || !only_blanks(p) || record < 1) return -1;
    UsnoARecord raw;
    return find_usno_a2_star(static_cast<int>(zone), static_cast<int>(record), out, &raw) == 0 ? 0 : -1;
}

int find_ucac2_number(const char* text, double out[2]) {
    const char* p = skip_blanks(text);
    unsigned long number = 0;
    if (!read_unsigned(p, LONG_MAX, &number) || !only_blanks(p) || number < 1) return -1;
    uint8_t record[UCAC2_RECORD_BYTES];
    const int r = read_from_catalogue_folders("UCAC2_PATH", [&](const char* folder) {
        return read_ucac2_record(static_cast<long>(number), record, folder);
    });
    if (r != 0) return -1;
    out[0] = -le32(record) * MAS;
    out[1] = le32(record + 4) * MAS;
    return 0;
}

int find_ucac3_designation(const char* text, double out[2]) {
    const char* p = skip_blanks(text);
    unsigned long zone = 0, number = 0;
    if (!read_unsigned(p, 360, &zone) || *p != '-') return -1;
    ++p;
    if (!read_unsigned(p, INT_MAX, &number) || !only_blanks(p) || zone < 1 || number < 1) return -1;
    if (find_ucac3_star(out, static_cast<int>(zone), static_cast<int>(number)) == 0) return 0;
    uint8_t record[UCAC3_RECORD_BYTES];
    const int r = read_from_catalogue_folders("UCAC3_PATH", [&](const char* folder) {
        return read_ucac3_record(static_cast<int>(zone), static_cast<long>(number), record, folder);
    });
    if (r != 0) return -1;
    out[0] = -le32(record) * MAS;
    out[1] = le32(record + 4) * MAS - kPi / 2;
    return 0;
}
