// Text extracts of UCAC2 and UCAC3.
#include "catalogs/ucac_extracts.h"

#include "catalogs/extract_files.h"
#include "platform/fixed_format.h"
#include "platform/paths.h"
#include "engine/core/kept_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Pulls the stars of a sky box out of binary UCAC2 and UCAC3 zone files and formats them as text
// lines, or fetches one raw record by its number. An extract turns the box into a range of
// declination zones, uses the index file to jump near the first wanted RA in a zone, then reads
// forward until RA passes the box; this relies on the zones being sorted by RA. The public extract
// functions run that pass again, shifted by 360 degrees, when a box crosses RA 0 or 360. A missing
// index costs extra reading but does not stop the work. Index pairs last read are shared between
// calls through one cache per catalogue.
static void format_ucac3_star(int zone, long number, char* out, const uint8_t record[UCAC3_RECORD_BYTES],
                       int output_form);

static void format_ucac2_star(long number, char* out, const uint8_t record[UCAC2_RECORD_BYTES]);

static FILE* open_ucac3_index(const char* folder, int supplement);

static FILE* open_ucac3_zone(int zone, int supplement, const char* folder);

static FILE* open_ucac2_zone(int zone, int supplement, const char* folder);

namespace {

// One milliarcsecond in degrees, 1 / 3,600,000; the records hold positions as integer
// milliarcseconds.
constexpr double MAS_TO_DEG = 2.7777777777777776e-7;
// Half-degree zones count up from the south pole, so 360 reach the north pole and 288 end at
// declination +54; the 36 supplement zones are 5 degrees high.
constexpr int UCAC3_ZONES = 360, UCAC2_ZONES = 288, SUPPLEMENT_ZONES = 36;
// Added to supplement star numbers. format_ucac2_star tells the two kinds apart by this value
// alone, so main catalogue numbers must stay at or below it.
constexpr long UCAC2_SUPPLEMENT_BASE = 50000000;

// Truncates toward zero. A full 360 degrees is 1,296,000,000, which still fits in 32 bits.
int32_t mas(double degrees) { return static_cast<int32_t>(degrees * 3600000.0); }

// The last bin-index position read, kept between calls: the same file and position give the
// same values without another read.
struct IndexCache {
    std::string file;
    long position = -1;
    int32_t values[2] = {0, 0};
};

// Reads two neighbouring 32-bit entries, position counted in entries and not bytes. On failure it
// returns false and leaves the cache as it was, so callers can fall back on scanning the zone. The
// cache is keyed by path and position, not by content.
bool read_index_pair(FILE* index, const std::string& name, long position, int32_t out[2], IndexCache& cache) {
    if (cache.file == name && cache.position == position) {
        out[0] = cache.values[0];
        out[1] = cache.values[1];
        return true;
    }
    uint8_t b[8];
    if (position < 0 || std::fseek(index, 4 * position, SEEK_SET) != 0 || std::fread(b, 1, 8, index) != 8) return false;
    out[0] = record_int32(b, 0);
    out[1] = record_int32(b, 4);
    cache = {name, position, {out[0], out[1]}};
    return true;
}

// Moves v up to the last record before RA lo, by halving steps, within [v, u).
long search_start(FILE* f, long v, long u, int size, int32_t ra_lo) {
    for (long step = 1L << 23; step >= 1; step >>= 1) {
        int32_t ra;
        if (v + step < u && record_ra(f, v + step, size, &ra) && ra < ra_lo) v += step;
    }
    return v;
}

// A box from centre and size, in degrees, and the repeats across RA 0 and 360.
struct Box {
    // RA edges are not wrapped: a centre of 0.5 with width 2 gives -0.5 to 1.5, and the extract
    // functions handle the part beyond 0 or 360 with a shifted copy.
    double ra_lo, ra_hi, dec_lo, dec_hi;
};
Box box_of(double centre_ra, double centre_dec, double width, double height) {
    return {centre_ra - width / 2, centre_ra + width / 2, centre_dec - height / 2, centre_dec + height / 2};
}

// A static inside the function is built on first use, so kept_state and the extracts can reach it
// whatever the order of start-up. UCAC2 has its own, so alternating between the catalogues does
// not evict either pair.
IndexCache& ucac3_cache() {
    static IndexCache cache;
    return cache;
}
IndexCache& ucac2_cache() {
    static IndexCache cache;
    return cache;
}

// The registered function empties both caches. Without that, an index file replaced under the same
// path could still answer with the old pair.
const KeptState kept_state("UCAC index pairs", KeptState::Memory, [] {
    ucac2_cache() = IndexCache{};
    ucac3_cache() = IndexCache{};
});

// Gives z007 for main zone 7 and s07 for supplement zone 7. Both catalogues use the same names, so
// the name alone does not say which one a file belongs to.
std::string zone_name(int zone, int supplement) {
    char name[16];
    if (supplement)
        std::snprintf(name, sizeof name, "s%02d", zone);
    else
        std::snprintf(name, sizeof name, "z%03d", zone);
    return name;
}

long extract_ucac3_once(FILE* out, const Box& box, const char* folder, int supplement, int form) {
    const double m = supplement ? 5.0 : 0.5;
    const int zones = supplement ? SUPPLEMENT_ZONES : UCAC3_ZONES;
    // Zones count from 1 at the south pole. With half-degree zones, declination -0.25 gives 89.75
    // / 0.5 = 179.5, hence zone 180. The upper limit matters at +90, which would otherwise give
    // zone 361.
    const int first = std::max(1, static_cast<int>((box.dec_lo + 90) / m) + 1);
    const int last = std::min(zones, static_cast<int>((box.dec_hi + 90) / m) + 1);
    // The index has 240 RA bins of 1.5 degrees. Clamping keeps a box that starts below 0 or beyond
    // 360 on a valid entry.
    const int bin = std::clamp(static_cast<int>(box.ra_lo / 1.5), 0, 239);
    const int32_t ra_lo = mas(box.ra_lo), ra_hi = mas(box.ra_hi);
    // UCAC3 records store the distance from the south pole, not declination, so the limits are
    // shifted by 90 degrees to match.
    const int32_t spd_lo = mas(box.dec_lo + 90), spd_hi = mas(box.dec_hi + 90);
    const char* index_name = supplement ? "bs3idx.bin" : "u3index.bin";
    FILE* index = open_ucac3_index(folder, supplement);
    // The full path is the cache key, so index files of the same name in two folders are kept
    // apart.
    const std::string index_key = catalogue_path(folder, index_name);
    long count = 0;
    ExtractOutput output(out);
    for (int z = first; z <= last; ++z) {
        FILE* f = open_ucac3_zone(z, supplement, folder);
        // An absent zone file is passed over, so a partial copy of the catalogue yields the stars
        // it has.
        if (!f) continue;
        long v = 0, u = 0;
        int32_t pair[2];
        // There are 241 entries per zone, one more than the bins, so the last bin also has an
        // entry after it to end its range. The values are record positions within the zone: bin 2
        // of zone 3 is read at entry 484.
        if (index && read_index_pair(index, index_key, 241L * (z - 1) + bin, pair, ucac3_cache())) {
            v = pair[0];
            u = pair[1];
        } else {
            // Without a usable index pair, the halving search covers the whole zone file.
            u = file_records(f, UCAC3_RECORD_BYTES);
        }
        if (v < 0) v = 0;
        v = search_start(f, v, u, UCAC3_RECORD_BYTES, ra_lo);
        if (std::fseek(f, v * UCAC3_RECORD_BYTES, SEEK_SET) == 0) {
            uint8_t r[UCAC3_RECORD_BYTES];
            // The bin end u bounds only the search; reading goes on through later bins until RA
            // passes the box or the file ends.
            while (std::fread(r, 1, sizeof r, f) == sizeof r) {
                const int32_t ra = record_int32(r, 0), spd = record_int32(r, 4);
                // Counted before the tests, so v is now the 1-based number of the record in r, the
                // same numbering read_ucac3_record takes.
                ++v;
                if (ra > ra_hi) break;
                // The box edges themselves are excluded, and a star whose field at byte 40 is zero
                // is neither counted nor written.
                if (ra > ra_lo && spd > spd_lo && spd < spd_hi && record_int32(r, 40) != 0) {
                    ++count;
                    if (out) {
                        char* line = output.line_room();
                        format_ucac3_star(z, v, line, r, form);
                        // The formatter ends its text with a zero byte, which is how the end of
                        // the line is found here.
                        output.done(line + std::strlen(line));
                    }
                }
            }
        }
        std::fclose(f);
    }
    if (index) std::fclose(index);
    return count;
}

// UCAC2 stars of the whole catalogue before zone z (from the index, else the zone files).
long ucac2_total_before(int z, int supplement, const char* folder, FILE* index) {
    if (z <= 1) return 0;
    if (index) {
        uint8_t b[4];
        if (std::fseek(index, 4L * (240L * (z - 1) - 1), SEEK_SET) == 0 && std::fread(b, 1, 4, index) == 4)
            return record_int32(b, 0);
    }
    long total = 0;
    for (int k = 1; k < z; ++k)
        if (FILE* f = open_ucac2_zone(k, supplement, folder)) {
            total += file_records(f, UCAC2_RECORD_BYTES);
            std::fclose(f);
        }
    return total;
}

FILE* open_ucac2_index(const char* folder, int supplement) {
    return open_catalogue_file(supplement ? "bsindex.da" : "u2index.da", folder);
}

long extract_ucac2_once(FILE* out, const Box& box, const char* folder, int supplement) {
    const double m = supplement ? 5.0 : 0.5;
    const int zones = supplement ? SUPPLEMENT_ZONES : UCAC2_ZONES;
    const int first = std::max(1, static_cast<int>((box.dec_lo + 90) / m) + 1);
    const int last = std::min(zones, static_cast<int>((box.dec_hi + 90) / m) + 1);
    const int bin = std::clamp(static_cast<int>(box.ra_lo / 1.5), 0, 239);
    const int32_t ra_lo = mas(box.ra_lo), ra_hi = mas(box.ra_hi);
    const int32_t dec_lo = mas(box.dec_lo), dec_hi = mas(box.dec_hi);
    FILE* index = open_ucac2_index(folder, supplement);
    const std::string index_key = catalogue_path(folder, supplement ? "bsindex.da" : "u2index.da");
    long written = 0;
    ExtractOutput output(out);
    long next_total = first <= last ? ucac2_total_before(first, supplement, folder, index) : 0;
    for (int z = first; z <= last; ++z) {
        FILE* f = open_ucac2_zone(z, supplement, folder);
        // s0 is the number of stars before this zone. Without an index it must be taken before the
        // next line adds this zone's own records.
        const long s0 = index ? ucac2_total_before(z, supplement, folder, index) : next_total;
        if (f && !index) next_total += file_records(f, UCAC2_RECORD_BYTES);
        if (!f) continue;
        long r = s0;
        int32_t pair[2];
        // The entry just before the bin holds the total of stars ahead of it. Bin 0 has no such
        // entry in its own zone, and s0 already is that total.
        if (index && bin != 0 && read_index_pair(index, index_key, 240L * (z - 1) + bin - 1, pair, ucac2_cache()))
            r = pair[0];
        if (r < s0) r = s0;
        // r counts over the whole catalogue while the file starts at its own zone: with s0 = 1000
        // and r = 1050 the read begins at record 50, and its star gets number 1051.
        if (std::fseek(f, (r - s0) * UCAC2_RECORD_BYTES, SEEK_SET) == 0) {
            uint8_t rec[UCAC2_RECORD_BYTES];
            // Scratch space for when out is null and the stars are only counted.
            char line[ExtractOutput::kLineRoom];
            while (std::fread(rec, 1, sizeof rec, f) == sizeof rec) {
                const int32_t ra = record_int32(rec, 0), dec = record_int32(rec, 4);
                ++r;
                if (ra > ra_hi) break;
                if (ra > ra_lo && dec > dec_lo && dec < dec_hi) {
                    char* text = out ? output.line_room() : line;
                    format_ucac2_star(supplement ? r + UCAC2_SUPPLEMENT_BASE : r, text, rec);
                    if (out) output.done(text + std::strlen(text));
                    ++written;
                }
            }
        }
        std::fclose(f);
    }
    if (index) std::fclose(index);
    return written;
}

}  // namespace

static FILE* open_ucac3_zone(int zone, int supplement, const char* folder) {
    return open_catalogue_file(zone_name(zone, supplement).c_str(), folder);
}
static FILE* open_ucac2_zone(int zone, int supplement, const char* folder) {
    return open_catalogue_file(zone_name(zone, supplement).c_str(), folder);
}
static FILE* open_ucac3_index(const char* folder, int supplement) {
    return open_catalogue_file(supplement ? "bs3idx.bin" : "u3index.bin", folder);
}

// The text lines of one star (line end included).
static void format_ucac3_star(int zone, long number, char* out, const uint8_t* r, int) {
    // p is the end of the text so far. The put functions return the new end, whereas
    // format_thousandths returns a length to add. Widths must stay fixed, because flag columns are
    // patched by position at the end.
    char* p = out;
    p = put_char(put_int(p, zone, 3, true), '-');
    p = put_char(put_int(p, number, 6, true), ' ');
    p = put_char(fixed_format::put_fixed(p, record_int32(r, 0) * MAS_TO_DEG, 12, 8), ' ');
    p = put_char(fixed_format::put_fixed(p, record_int32(r, 4) * MAS_TO_DEG - 90.0, 12, 8), ' ');
    p += format_thousandths(p, record_int16(r, 8));
    *p++ = ' ';
    p += format_thousandths(p, record_int16(r, 10));
    p = put_char(put_int(put_char(p, ' '), record_int16(r, 12), 3), ' ');
    p = put_char(put_int(p, record_int8(r, 14), 2), ' ');
    p = put_char(put_int(p, record_int8(r, 15), 1), ' ');
    for (int at : {24, 26}) {
        // Epochs are hundredths of a year after 1900: a stored 9950 becomes 199950 and prints as
        // 1999.50.
        const int epoch = record_int16(r, at) + 190000;
        p = put_char(put_int(put_char(put_int(p, epoch / 100, 4), '.'), epoch % 100, 2, true), ' ');
    }
    p = put_char(put_int(p, record_int16(r, 16), 3), ' ');
    p = put_char(put_int(p, record_int16(r, 18), 3), ' ');
    for (int at : {20, 21, 22}) p = put_char(put_int(p, record_int8(r, at), 2), ' ');
    p = put_char(put_int(p, record_int8(r, 23), 3), ' ');
    const int32_t pm_ra = record_int32(r, 28), pm_dec = record_int32(r, 32);
    if (pm_ra == 0 && pm_dec == 0) {
        // Two zero motions are taken as no motion, and their errors are left out too. The 22
        // blanks equal the fields of the other branch, 7 + 7 + 4 + 4, so later columns do not
        // move.
        p = put_blanks(p, 22);
    } else {
        p = put_char(put_int(p, pm_ra, 6), ' ');
        p = put_char(put_int(p, pm_dec, 6), ' ');
        p = put_char(put_int(p, record_int16(r, 36), 3), ' ');
        p = put_char(put_int(p, record_int16(r, 38), 3), ' ');
    }
    p = put_char(put_int(p, record_int32(r, 40), 10), ' ');
    for (int at : {44, 46, 48}) {
        p += format_thousandths(p, record_int16(r, at));
        *p++ = ' ';
    }
    for (int at : {53, 54, 55}) p = put_char(put_int(p, r[at], 3, true), ' ');
    for (int at : {50, 51, 52}) p = put_char(put_int(p, r[at], 2, true), ' ');
    bool blank[3];
    for (int k = 0; k < 3; ++k) {
        const int value = record_int16(r, 56 + 2 * k);
        blank[k] = value == 0;
        if (blank[k])
            p = put_blanks(p, 6);
        else
            p += format_thousandths(p, value);
        *p++ = ' ';
    }
    p = put_char(put_int(p, record_int8(r, 62), 2, true), ' ');
    for (int at : {63, 64, 65}) p = put_char(put_int(p, record_int8(r, at), 2), ' ');
    // The remainder keeps each value to one column; 12 would print as 2.
    for (int k = 0; k < 10; ++k) p = put_int(p, r[66 + k] % 10, 1);
    p = put_int(put_char(p, ' '), record_int8(r, 76), 1);
    p = put_int(put_char(p, ' '), record_int8(r, 77), 1);
    p = put_int(put_char(p, ' '), r[78], 3, true);
    p = put_int(put_char(p, ' '), r[79], 3, true);
    p = put_int(put_char(p, ' '), record_int32(r, 80), 9);
    *p++ = '\n';
    *p = 0;
    // A SuperCOSMOS magnitude that is missing takes the last digit of its quality flag along.
    const int flag_columns[3] = {197, 200, 203};
    // Offsets count from 0 and point at the second character of the fields from bytes 63, 64 and
    // 65. Changing the width of an earlier field means moving them.
    for (int k = 0; k < 3; ++k)
        if (blank[k] && p - out > flag_columns[k]) out[flag_columns[k]] = ' ';
}

static void format_ucac2_star(long number, char* out, const uint8_t* r) {
    const bool supplement = number > UCAC2_SUPPLEMENT_BASE;
    // Supplement epochs are stored in hundredths of a year and main ones in thousandths, both from
    // 1975. A main value of 25000 and a supplement value of 2500 both give 2000.000.
    const long k = supplement ? 10 : 1;
    char* p = out;
    p = put_char(put_int(put_char(p, ' '), number, 8, true), ' ');
    p = put_char(fixed_format::put_fixed(p, record_int32(r, 0) * MAS_TO_DEG, 12, 8), ' ');
    p = put_char(fixed_format::put_fixed(p, record_int32(r, 4) * MAS_TO_DEG, 12, 8), ' ');
    p += format_hundredths(p, record_int16(r, 8));
    for (int at : {16, 18}) {
        const long epoch = record_int16(r, at) * k + 1975000;
        p = put_int(put_char(put_int(put_char(p, ' '), epoch / 1000, 4), '.'), epoch % 1000, 3, true);
    }
    if (supplement) out[49] = out[58] = ' ';  // supplement epochs have two decimals
    // Bytes with 127 added are stored shifted to fit a signed byte, so -127 stands for 0.
    p = put_int(put_char(p, ' '), record_int8(r, 10) + 127, 3);
    p = put_int(put_char(p, ' '), record_int8(r, 11) + 127, 3);
    p = put_int(put_char(p, ' '), record_int8(r, 12), 2);
    p = put_int(put_char(p, ' '), record_int8(r, 13) + 127, 3);
    p = put_int(put_char(p, ' '), record_int8(r, 14), 2);
    p += std::sprintf(p, " %02x", r[15]);
    p = put_int(put_char(p, ' '), record_int32(r, 20), 7);
    p = put_int(put_char(p, ' '), record_int32(r, 24), 7);
    p = put_int(put_char(p, ' '), record_int8(r, 28) + 127, 3);
    p = put_char(put_int(put_char(p, ' '), record_int8(r, 29) + 127, 3), ' ');
    const int q_ra = record_int8(r, 30), q_dec = record_int8(r, 31);
    // 72 * 5 + 635 = 995 is the largest result with three digits; 73 gives 1000. Both layouts take
    // ten characters, so the columns after them stay aligned.
    if (q_ra <= 72 && q_dec <= 72) {
        p = put_int(put_char(p, ' '), q_ra * 5 + 635, 3, true);
        p = put_char(put_int(put_blanks(p, 2), q_dec * 5 + 635, 3, true), ' ');
    } else {
        p = put_char(put_int(p, q_ra * 5 + 635, 4), ' ');
        p = put_char(put_int(p, q_dec * 5 + 635, 4), ' ');
    }
    p = put_char(put_int(p, record_int32(r, 32), 10), ' ');
    for (int at : {36, 38, 40}) {
        p += format_thousandths(p, record_int16(r, at));
        *p++ = ' ';
    }
    p = put_char(put_int(p, record_int8(r, 42) + 127, 3, true), ' ');
    p = put_int(p, record_int8(r, 43) + 127, 3, true);
    *p++ = '\n';
    *p = 0;
}

long extract_ucac3(FILE* out, double centre_ra, double centre_dec, double width, double height, const char* folder,
                   int supplement, int form) {
    // For a centre of 0.5 and width 2, the first pass covers -0.5 to 1.5 and finds stars above 0.
    // The repeat round 360.5 covers 359.5 to 361.5 and finds those below 360. The returned count
    // is the sum of the passes.
    const Box box = box_of(centre_ra, centre_dec, width, height);
    long count = extract_ucac3_once(out, box, folder, supplement, form);
    if (centre_ra > 0 && centre_ra < 360) {
        if (box.ra_lo < 0)
            count += extract_ucac3_once(out, box_of(centre_ra + 360, centre_dec, width, height), folder, supplement, form);
        if (box.ra_hi > 360)
            count += extract_ucac3_once(out, box_of(centre_ra - 360, centre_dec, width, height), folder, supplement, form);
    }
    return count;
}

long extract_ucac2(FILE* out, double centre_ra, double centre_dec, double width, double height, const char* folder,
                   int supplement) {
    const Box box = box_of(centre_ra, centre_dec, width, height);
    long count = extract_ucac2_once(out, box, folder, supplement);
    if (centre_ra > 0 && centre_ra < 360) {
        if (box.ra_lo < 0)
            count += extract_ucac2_once(out, box_of(centre_ra + 360, centre_dec, width, height), folder, supplement);
        if (box.ra_hi > 360)
            count += extract_ucac2_once(out, box_of(centre_ra - 360, centre_dec, width, height), folder, supplement);
    }
    return count;
}

// Returns 0 on success, -1 for a zone or number out of range, -4 when the zone file cannot be
// opened, -2 when the seek fails and -3 for a short read, as with a number past the end of the
// zone. After -3 the record may be partly filled.
int read_ucac3_record(int zone, long number, uint8_t* record, const char* folder) {
    if (zone < 1 || zone > UCAC3_ZONES || number < 1) return -1;
    FILE* f = open_ucac3_zone(zone, 0, folder);
    if (!f) return -4;
    int result = 0;
    if (std::fseek(f, (number - 1) * UCAC3_RECORD_BYTES, SEEK_SET) != 0)
        result = -2;
    else if (std::fread(record, 1, UCAC3_RECORD_BYTES, f) != UCAC3_RECORD_BYTES)
        result = -3;
    std::fclose(f);
    return result;
}

// Returns 0 on success, -1 when the number is below 1 or beyond the catalogue's total, and -2 when
// the star's zone cannot be placed, opened or read.
int read_ucac2_record(long number, uint8_t* record, const char* folder) {
    if (number < 1) return -1;
    FILE* index = open_ucac2_index(folder, 0);
    // The highest zone whose stars before it are fewer than the number; the running totals
    // come from the index, else from the zone files themselves. Without the index the totals
    // hold only while every zone before the star's own is present: in a partial copy a missing
    // zone leaves the numbers after it unplaced, so the star is not present (-2) rather than
    // some other star of a later zone.
    int zone = 0;
    long before = 0, total = 0;
    bool unplaced = false;
    // Runs one step past the last zone so that total also takes in zone 288; otherwise a star
    // there would fail the number > last test.
    for (int z = 1; z <= UCAC2_ZONES + 1; ++z) {
        if (index) total = ucac2_total_before(z, 0, folder, index);
        if (total >= number || z > UCAC2_ZONES) break;
        zone = z;
        before = total;
        if (!index) {
            FILE* f = open_ucac2_zone(z, 0, folder);
            if (!f) {
                unplaced = true;
                break;
            }
            total += file_records(f, UCAC2_RECORD_BYTES);
            std::fclose(f);
        }
    }
    const long last = total;
    if (index) std::fclose(index);
    if (unplaced) return -2;
    if (zone == 0 || number > last) return -1;
    FILE* f = open_ucac2_zone(zone, 0, folder);
    if (!f) return -2;
    // Numbers start at 1 and before counts the stars of earlier zones, so with before = 1000 star
    // 1001 is the first record of its file.
    const bool read = std::fseek(f, (number - before - 1) * UCAC2_RECORD_BYTES, SEEK_SET) == 0 &&
                      std::fread(record, 1, UCAC2_RECORD_BYTES, f) == UCAC2_RECORD_BYTES;
    std::fclose(f);
    return read ? 0 : -2;
}
