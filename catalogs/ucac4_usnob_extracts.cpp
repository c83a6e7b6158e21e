// Text extracts of UCAC4 and USNO-B1.0.
#include "catalogs/ucac4_usnob_extracts.h"

#include "catalogs/extract_files.h"
#include "platform/fixed_format.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Extracts the stars of a sky box from the UCAC4 and USNO-B1.0 zone files as fixed-width text
// lines. extract_ucac4 and extract_usno_b1 split a box that crosses RA 0 into shifted ranges and
// add up the counts of a one-range worker. The worker goes zone by zone, narrows the place in the
// file with an index line, searches for the starting RA and scans forward, which relies on records
// sorted by RA. Matching records go to put_ucac4_star or put_usnob_star, which fill the line
// buffer of an ExtractOutput; with a null stream they are just counted.
static FILE* open_ucac4_index(const char* folder);

static FILE* open_ucac4_zone(int zone, const char* folder);

namespace {

constexpr double MAS_TO_DEG = 2.7777777777777776e-7;
constexpr double CENTIARCSEC_TO_DEG = 2.777777777777778e-6;
constexpr int UCAC4_ZONES = 900;
constexpr int UCAC4_BINS = 1440;
constexpr int32_t UCAC4_BIN_MAS = 900000;  // 0.25 degree
constexpr int BLOCK_RECORDS = 400;
constexpr long FULL_TURN_CENTIARCSEC = 129600000;

int32_t mas(double degrees) { return static_cast<int32_t>(degrees * 3600000.0); }

struct HighMotion {
    int32_t number, ra, dec;
};
// Motions for records whose 16-bit fields cannot hold them, such as 41087 against a limit of
// 32767; ucac4_high_pm looks them up by the number at byte 68.
constexpr HighMotion HIGH_MOTIONS[] = {
    {1, 41087, 31413},          {2, 41558, 32586},          {200137, -37758, 7655},
    {200168, -36004, 9521},     {200169, -36782, 4818},     {200229, 39624, -25374},
    {200400, 65051, -57308},    {200503, 56347, -23377},    {200530, 67682, 13275},
    {200895, -22401, -34203},   {201050, -7986, 103281},    {201349, 22819, 53694},
    {201526, -5803, -47659},    {201550, 40033, -58151},    {201567, 41683, 32691},
    {201633, -44099, 9416},     {201803, 34222, -15989},    {249921, -10015, -35427},
    {249984, -9994, -35419},    {268357, 5713, -36943},     {80118783, 32962, 5639},
    {93157181, -22393, -34199}, {106363470, -37060, -11490}, {110589580, -38420, -27250},
    {113038183, 10990, -51230},
};

// The last index line read, kept between calls; keyed by the index file and the offset.
struct Ucac4IndexCache {
    std::string file;
    // No line has a negative offset, so a fresh cache cannot match.
    long offset = -1;
    long start = 0, end = 0;
};

bool read_ucac4_index(FILE* index, const std::string& key, long offset, long* start, long* end) {
    static Ucac4IndexCache cache;
    if (cache.file == key && cache.offset == offset) {
        *start = cache.start;
        *end = cache.end;
        return true;
    }
    char line[32] = {};
    if (std::fseek(index, offset, SEEK_SET) != 0 || std::fread(line, 1, 24, index) == 0) return false;
    long s = 0, n = 0;
    // The line gives a start and a count: 120 and 35 become records 120 up to, but not including,
    // 155.
    if (std::sscanf(line, "%ld %ld", &s, &n) != 2 || s < 0 || n < 0) return false;
    *start = s;
    *end = s + n;
    cache = {key, offset, *start, *end};
    return true;
}

// One line of the UCAC4 extract at `out`, its line end included; returns its end.
char* put_ucac4_star(int zone, long number, char* out, const uint8_t* r);

// "%2u.%03u" of value / 1000 and value % 1000; the whole part of a 16-bit value is at most 65.
void put_unsigned_mmag(char*& p, uint16_t value) {
    // 12345 gives 12.345, and 5007 gives a blank and 5.007, so six characters come out in both
    // cases.
    const unsigned whole = value / 1000u, part = value % 1000u;
    p[0] = whole >= 10 ? static_cast<char>('0' + whole / 10) : ' ';
    p[1] = static_cast<char>('0' + whole % 10);
    p[2] = '.';
    p[3] = static_cast<char>('0' + part / 100);
    p[4] = static_cast<char>('0' + part / 10 % 10);
    p[5] = static_cast<char>('0' + part % 10);
    p += 6;
}

// Handles one RA range without wrap; extract_ucac4 calls it again for the part beyond 0 or 360.
// The index is optional: without a usable line the search starts from the whole file. A zone file
// that cannot be opened is skipped and leaves no trace in the count.
long extract_ucac4_once(FILE* out, double ra_lo_deg, double ra_hi_deg, double dec_lo, double dec_hi,
                        const char* folder, int, uint8_t* block) {
    const double spd_lo_deg = dec_lo + 90, spd_hi_deg = dec_hi + 90;
    // Zones are 0.2 degree high and count from 1: polar distance 90 falls in zone 451.
    const int first = std::max(1, 1 + static_cast<int>(5 * spd_lo_deg));
    const int last = std::min(UCAC4_ZONES, 1 + static_cast<int>(5 * spd_hi_deg));
    const int bin = std::clamp(static_cast<int>(4 * ra_lo_deg), 0, UCAC4_BINS - 1);
    const int32_t ra_lo = mas(ra_lo_deg), ra_hi = mas(ra_hi_deg);
    const int32_t spd_lo = mas(spd_lo_deg), spd_hi = mas(spd_hi_deg);
    FILE* index = open_ucac4_index(folder);
    const std::string key = index ? catalogue_path(folder, "u4index.asc") : "";
    long count = 0;
    ExtractOutput output(out);
    for (int z = first; z <= last; ++z) {
        FILE* f = open_ucac4_zone(z, folder);
        if (!f) continue;
        long s = 0, e = 0;
        int64_t span_lo = 0, span_hi = 1296000000;
        if (index && read_ucac4_index(index, key, ucac4_index_offset(z, bin), &s, &e)) {
            span_lo = static_cast<int64_t>(bin) * UCAC4_BIN_MAS;
            span_hi = span_lo + UCAC4_BIN_MAS;
        } else {
            s = 0;
            e = file_records(f, UCAC4_RECORD_BYTES);
        }
        // Interpolate on the RA span until few records are left; equal edges end it.
        while (e - s > 40 && span_hi > span_lo) {
            const int64_t n = e - s;
            // An even spread of stars is assumed for the guess: 1000 records over 0 to 900000 with
            // ra_lo 225000 give 250.
            int64_t k = n * (static_cast<int64_t>(ra_lo) - span_lo) / (span_hi - span_lo);
            // The clamp cuts off at least an eighth of the records a step, even where stars crowd
            // at one end. For 1000 records it holds the guess within 126 to 874.
            k = std::clamp<int64_t>(k, n / 8 + 1, n - (n / 8 + 1));
            int32_t ra;
            // Breaking off costs time alone: s still stands at or before the first wanted record,
            // and the scan filters out the others.
            if (!record_ra(f, s + static_cast<long>(k), UCAC4_RECORD_BYTES, &ra)) break;
            if (ra < ra_lo) {
                s += static_cast<long>(k);
                span_lo = ra;
            } else {
                e = s + static_cast<long>(k);
                span_hi = ra;
            }
        }
        bool done = std::fseek(f, s * UCAC4_RECORD_BYTES, SEEK_SET) != 0;
        long number = s;
        while (!done) {
            const size_t got = std::fread(block, UCAC4_RECORD_BYTES, BLOCK_RECORDS, f);
            if (got == 0) break;
            for (size_t i = 0; i < got; ++i) {
                const uint8_t* r = block + i * UCAC4_RECORD_BYTES;
                const int32_t ra = record_int32(r, 0), spd = record_int32(r, 4);
                ++number;
                // The search was limited by e, but the scan is not: it runs on through later bins
                // until the first RA past the range.
                if (ra > ra_hi) {
                    done = true;
                    break;
                }
                // The bounds are exclusive, and a record whose integer at byte 30 is 0 is neither
                // counted nor written.
                if (ra > ra_lo && spd > spd_lo && spd < spd_hi && record_int32(r, 30) != 0) {
                    ++count;
                    if (out) output.done(put_ucac4_star(z, number, output.line_room(), r));
                }
            }
        }
        std::fclose(f);
    }
    if (index) std::fclose(index);
    return count;
}

std::string usnob_path(const char* folder, int zone, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%03d\\b%04d.%s", zone / 10, zone, extension);
    return catalogue_path(folder, name);
}

// One line of the USNO-B1.0 extract, as the printf formats "%04d-%07ld %10.6lf %10.6lf " and
// on wrote it, put together at `line`; returns its end.
char* put_usnob_star(char* line, int zone, long number, const int32_t* w) {
    auto yn = [](long word) { return decimal_digit_field(word, 9, 1) ? 'Y' : 'N'; };
    char* p = put_char(put_int(line, zone, 4, true), '-');
    p = put_char(put_int(p, number, 7, true), ' ');
    p = put_char(fixed_format::put_fixed(p, w[0] * CENTIARCSEC_TO_DEG, 10, 6), ' ');
    p = put_char(fixed_format::put_fixed(p, w[1] * CENTIARCSEC_TO_DEG - 90.0, 10, 6), ' ');
    const long motion = w[2], errors = w[3], fit = w[4];
    // Motions are stored halved and shifted by 5000: a field of 5010 prints as 20, 4990 as -20.
    p = put_int(put_char(p, ' '), 2 * decimal_digit_field(motion, 0, 4) - 10000, 6);
    p = put_int(put_char(p, ' '), 2 * decimal_digit_field(motion, 4, 4) - 10000, 6);
    p = put_int(put_char(p, ' '), decimal_digit_field(motion, 8, 1), 0);
    p = put_char(put_char(p, ' '), yn(motion));
    p = put_char(put_char(p, ' '), yn(errors));
    for (int d : {8, 7, 6}) p = put_int(put_char(p, ' '), decimal_digit_field(errors, d, 1), 0);
    p = put_int(put_blanks(p, 2), decimal_digit_field(errors, 3, 3), 3);
    p = put_int(put_blanks(p, 2), decimal_digit_field(errors, 0, 3), 3);
    p = put_char(put_char(p, ' '), yn(fit));
    p = put_int(put_char(p, ' '), decimal_digit_field(fit, 6, 3) + 19500, 5);
    p = put_int(put_char(p, ' '), decimal_digit_field(fit, 3, 3), 3);
    p = put_int(put_char(p, ' '), decimal_digit_field(fit, 0, 3), 3);
    for (int k = 5; k < 10; ++k) {
        const long v = w[k];
        // A zero word prints as 16 blanks, the width of a filled entry, so later columns stay in
        // place.
        if (v == 0) {
            p = put_blanks(p, 16);
            continue;
        }
        // The word's decimal digits are its fields: 1234561987 prints as 12, 3, 456 and 19.87.
        p = put_int(put_blanks(p, 2), decimal_digit_field(v, 8, 2), 2);
        p = put_int(put_char(p, ' '), decimal_digit_field(v, 7, 1), 0);
        p = put_int(put_char(p, ' '), decimal_digit_field(v, 4, 3), 3, true);
        p = put_int(put_char(p, ' '), decimal_digit_field(v, 2, 2), 2);
        p = put_int(put_char(p, '.'), decimal_digit_field(v, 0, 2), 2, true);
    }
    for (int k = 10; k < 15; ++k) {
        const long v = w[k];
        if (v == 0) {
            p = put_blanks(p, 17);
            continue;
        }
        // Both values are in hundredths and shifted by 5000: 5123 prints as +01.23, 4950 as
        // -00.50. The sign goes out by itself because a whole part of 0 would lose it.
        const long a = decimal_digit_field(v, 0, 4) - 5000, b = decimal_digit_field(v, 4, 4) - 5000;
        p = put_int(put_blanks(p, 2), decimal_digit_field(v, 8, 1), 0);
        p = put_int(put_char(put_char(p, ' '), a > 0 ? '+' : '-'), std::labs(a) / 100, 2, true);
        p = put_int(put_char(p, '.'), std::labs(a) % 100, 2, true);
        p = put_int(put_char(put_char(p, ' '), b > 0 ? '+' : '-'), std::labs(b) / 100, 2, true);
        p = put_int(put_char(p, '.'), std::labs(b) % 100, 2, true);
    }
    for (int k = 15; k < 20; ++k) {
        if (w[k] == 0)
            p = put_blanks(p, 8);
        else
            p = put_int(put_char(p, ' '), static_cast<long>(w[k]), 7);
    }
    *p++ = '\n';
    return p;
}

}  // namespace

// Skips d decimal digits from the right and returns the next n: word 1234561987 with d 4 and n 3
// gives 456. The largest divisor used here, for d 9, still fits a 32-bit long.
long decimal_digit_field(long word, int d, int n) {
    long divisor = 1, modulus = 1;
    for (int i = 0; i < d; ++i) divisor *= 10;
    for (int i = 0; i < n; ++i) modulus *= 10;
    return (word / divisor) % modulus;
}

// The byte is taken as signed and biased: -128 to 122 become 0 to 250, and the top five codes, 123
// to 127, give 275 to 500 from the table.
int decode_mag_error(int byte) {
    const int v = static_cast<int8_t>(byte);
    static const int TOP[] = {275, 325, 375, 450, 500};
    return v < 123 ? v + 128 : TOP[v - 123];
}

// An unlisted star returns 32767, the same mark that put_ucac4_star tests for, so its line shows
// 32767.
int ucac4_high_pm(const uint8_t* r, int which) {
    const int32_t number = record_int32(r, 68);
    for (const HighMotion& h : HIGH_MOTIONS)
        if (h.number == number) return which == 0 ? h.ra : h.dec;
    return 32767;
}

// A zone takes 1440 lines of 21 bytes plus 6 more on its first line, 30246 bytes in total, so bins
// after the first start 6 bytes on. Zone 2, bin 1 is at 30246 + 27 = 30273.
long ucac4_index_offset(int zone, int bin) { return (zone - 1) * 30246L + 21L * bin + (bin != 0 ? 6 : 0); }

// Tries the bare name, then the one under u4b, then both inside the folder. The first that opens
// wins, and a null or empty folder ends the search after the first two.
static FILE* open_ucac4_zone(int zone, const char* folder) {
    if (zone < 1 || zone > UCAC4_ZONES) return nullptr;
    char plain[16], nested[24];
    std::snprintf(plain, sizeof plain, "z%03d", zone);
    std::snprintf(nested, sizeof nested, "u4b\\z%03d", zone);
    if (FILE* f = open_path(plain, "rb")) return f;
    if (FILE* f = open_path(nested, "rb")) return f;
    if (!folder || !folder[0]) return nullptr;
    if (FILE* f = open_path(catalogue_path(folder, plain), "rb")) return f;
    return open_path(catalogue_path(folder, nested), "rb");
}

static FILE* open_ucac4_index(const char* folder) { return open_catalogue_file("u4index.asc", folder); }

namespace {

char* put_ucac4_star(int zone, long number, char* out, const uint8_t* r) {
    char* p = out;
    p = put_char(put_int(p, zone, 3, true), '-');
    p = put_char(put_int(p, number, 6, true), ' ');
    p = put_char(fixed_format::put_fixed(p, record_int32(r, 0) * MAS_TO_DEG, 12, 8), ' ');
    p = put_char(fixed_format::put_fixed(p, record_int32(r, 4) * MAS_TO_DEG - 90.0, 12, 8), ' ');
    put_unsigned_mmag(p, record_uint16(r, 8));
    *p++ = ' ';
    put_unsigned_mmag(p, record_uint16(r, 10));
    p = put_char(put_int(put_char(p, ' '), record_int8(r, 12), 3), ' ');
    p = put_char(put_int(p, record_int8(r, 13), 2), ' ');
    p = put_char(put_int(p, record_int8(r, 14), 2), ' ');
    // The epochs are stored in hundredths of a year from 1900: 9950 becomes 199950 and prints as
    // 1999.50.
    for (int at : {20, 22}) {
        const int epoch = record_int16(r, at) + 190000;
        p = put_char(put_int(put_char(put_int(p, epoch / 100, 4), '.'), epoch % 100, 2, true), ' ');
    }
    p = put_char(put_int(p, record_int8(r, 15) + 128, 3), ' ');
    p = put_char(put_int(p, record_int8(r, 16) + 128, 3), ' ');
    for (int at : {17, 18, 19}) p = put_char(put_int(p, record_int8(r, at), 2), ' ');
    int pm_ra = record_int16(r, 24), pm_dec = record_int16(r, 26);
    if (pm_ra == 0 && pm_dec == 0) {
        p = put_blanks(p, 22);
    } else {
        // 32767 in either field marks a motion too large for 16 bits, and both are then replaced
        // from the table.
        if (pm_ra == 32767 || pm_dec == 32767) {
            pm_ra = ucac4_high_pm(r, 0);
            pm_dec = ucac4_high_pm(r, 1);
        }
        p = put_char(put_int(p, pm_ra, 6), ' ');
        p = put_char(put_int(p, pm_dec, 6), ' ');
        p = put_char(put_int(p, decode_mag_error(r[28]), 3), ' ');
        p = put_char(put_int(p, decode_mag_error(r[29]), 3), ' ');
    }
    p = put_char(put_int(p, record_int32(r, 30), 10), ' ');
    for (int at : {34, 36, 38}) {
        put_unsigned_mmag(p, record_uint16(r, at));
        *p++ = ' ';
    }
    for (int at : {43, 44, 45}) p = put_char(put_int(p, r[at], 3, true), ' ');
    for (int at : {40, 41, 42}) p = put_char(put_int(p, r[at], 2, true), ' ');
    for (int k = 0; k < 5; ++k) {
        const unsigned v = record_uint16(r, 46 + 2 * k);
        // 0 and 20000 both print as seven blanks, the width of a value and its space.
        if (v == 0 || v == 20000) {
            p = put_blanks(p, 7);
        } else {
            put_unsigned_mmag(p, v);
            *p++ = ' ';
        }
    }
    for (int k = 0; k < 5; ++k) {
        if (r[56 + k] == 0)
            p = put_blanks(p, 6);
        else
            p = put_char(put_int(put_char(put_char(p, '0'), '.'), r[56 + k], 3, true), ' ');
    }
    p = put_int(p, record_int32(r, 62), 9, true);
    p = put_int(put_char(p, ' '), record_int8(r, 61), 2);
    p = put_int(put_char(p, ' '), r[66], 3, true);
    p = put_int(put_char(p, ' '), r[67], 3, true);
    p = put_int(put_char(p, ' '), record_int32(r, 68), 9);
    const int zone2 = record_int16(r, 72);
    if (zone2 == 0) {
        p = put_blanks(p, 11);
    } else {
        p = put_int(put_char(p, ' '), zone2, 3, true);
        p = put_int(put_char(p, '-'), record_int32(r, 74), 6, true);
    }
    *p++ = '\n';
    return p;
}

}  // namespace

// Adds the closing zero that put_ucac4_star leaves out, so out needs room for the line, its line
// end and one byte more. The last parameter is unused.
void format_ucac4_star(int zone, long number, char* out, const uint8_t* r, int) {
    *put_ucac4_star(zone, number, out, r) = 0;
}

long extract_ucac4(FILE* out, double centre_ra, double centre_dec, double width, double height, const char* folder,
                   int form) {
    // One read buffer serves up to three passes; -1 reports that it could not be allocated.
    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(BLOCK_RECORDS) * UCAC4_RECORD_BYTES);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const double ra_lo = centre_ra - width / 2, ra_hi = centre_ra + width / 2;
    const double dec_lo = centre_dec - height / 2, dec_hi = centre_dec + height / 2;
    long count = extract_ucac4_once(out, ra_lo, ra_hi, dec_lo, dec_hi, folder, form, block.data());
    if (centre_ra > 0 && centre_ra < 360) {
        // A box centred at 0.1 and 0.4 wide covers -0.1 to 0.3; this second pass over 359.9 to
        // 360.3 picks up the stars just below 360.
        if (ra_lo < 0) count += extract_ucac4_once(out, ra_lo + 360, ra_hi + 360, dec_lo, dec_hi, folder, form, block.data());
        if (ra_hi > 360) count += extract_ucac4_once(out, ra_lo - 360, ra_hi - 360, dec_lo, dec_hi, folder, form, block.data());
    }
    return count;
}

// One RA range: the count written, and the missing-file code (0, -1 or -2) in *missing.
static long extract_usno_b1_zone(FILE* out, const char* folder, long ra_min, long ra_max, long spd_min, long spd_max,
                          int* missing) {
    *missing = 0;
    long written = 0;
    ExtractOutput output(out);
    const int first = static_cast<int>(std::clamp<long>(spd_min / 36000, 0, 1799));
    const int last = static_cast<int>(std::clamp<long>(spd_max / 36000, 0, 1799));
    // The 96 bins are 1350000 units, or 3.75 degrees, wide; a negative ra_min from a shifted range
    // clamps to bin 0.
    const int bin = static_cast<int>(std::clamp<long>(ra_min / 1350000, 0, 95));
    for (int n = first; n <= last; ++n) {
        FILE* acc = open_path(usnob_path(folder, n, "acc"), "rb");
        if (!acc) {
            *missing = -2;
            continue;
        }
        char line[31] = {};
        const bool have = std::fseek(acc, 30L * bin, SEEK_SET) == 0 && std::fread(line, 1, 30, acc) == 30;
        std::fclose(acc);
        if (!have) continue;
        const long f = std::atol(line + 5), g = std::atol(line + 17);
        FILE* cat = open_path(usnob_path(folder, n, "cat"), "rb");
        if (!cat) {
            *missing = -1;
            continue;
        }
        long h = f;
        // Halving steps move h to the last record of the bin, f up to f + g, whose RA is at most
        // ra_min; h stays at f if no step qualifies. With f 100 and g 10, just the steps 8, 4, 2
        // and 1 can fit. A failed read counts as no step.
        for (long step = 1L << 27; step >= 1; step >>= 1) {
            int32_t ra;
            if (h + step < f + g && record_ra(cat, h + step, USNOB_RECORD_BYTES, &ra) && ra <= ra_min) h += step;
        }
        if (ra_min < ra_max && h >= 0 && std::fseek(cat, h * USNOB_RECORD_BYTES, SEEK_SET) == 0) {
            uint8_t r[USNOB_RECORD_BYTES];
            long number = h;
            while (std::fread(r, 1, sizeof r, cat) == sizeof r) {
                ++number;
                int32_t w[20];
                for (int k = 0; k < 20; ++k) w[k] = record_int32(r, 4 * k);
                // The search may leave h on a record before the range, so both RA bounds are
                // tested, inclusively.
                if (w[0] >= ra_min && w[0] <= ra_max && w[1] >= spd_min && w[1] <= spd_max) {
                    if (out) output.done(put_usnob_star(output.line_room(), n, number, w));
                    ++written;
                }
                if (w[0] >= ra_max) break;
            }
        }
        std::fclose(cat);
    }
    return written;
}

long extract_usno_b1(FILE* out, const char* folder, long ra_min, long ra_max, long spd_min, long spd_max) {
    long written = 0;
    int missing = 0;
    // A range of -100000 to 200000 is read as it stands and again a full turn on, as 129500000 to
    // 129800000; the turn back lies below 0 and is passed over.
    for (long shift : {-FULL_TURN_CENTIARCSEC, 0L, FULL_TURN_CENTIARCSEC}) {
        const long lo = ra_min + shift, hi = ra_max + shift;
        if (!(lo < FULL_TURN_CENTIARCSEC && hi > 0)) continue;
        int zone_missing = 0;
        written += extract_usno_b1_zone(out, folder, lo, hi, spd_min, spd_max, &zone_missing);
        if (zone_missing) missing = zone_missing;
    }
    // The code for a file that would not open is returned just when nothing was written; otherwise
    // the count is, even if some zones were skipped.
    return written == 0 && missing ? missing : written;
}
