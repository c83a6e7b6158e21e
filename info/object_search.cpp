// Object search by name and by catalogue code over the installed catalogues: the Tycho
// records (TYC, HIP, HD, SAO, HR and PPM numbers), the deep-sky blocks (Messier, NGC, IC, UGC
// and PGC), the star names and designations, the body table, the artificial satellites and
// typed positions. Catalogues that are not installed make their cases fail cleanly.
//
// Positions are engine pairs (minus RA, dec) in radians of J2000 throughout.
#include "info/object_search.h"

#include "info/asteroid_search.h"
#include "info/catalogue_star_search.h"
#include "info/deep_sky_search.h"
#include "info/name_matching.h"
#include "info/pick_texts.h"
#include "info/galaxy_remarks.h"
#include "info/ppm_remarks.h"
#include "info/remarks_positions.h"
#include "info/sao_remarks.h"
#include "info/search_text.h"
#include "info/star_search.h"
#include "platform/ascii_case.h"

#include "catalogs/block_files.h"
#include "catalogs/deep_sky_records.h"
#include "catalogs/record_lookups.h"
#include "catalogs/variable_star_names.h"
#include "info/variable_star_remarks.h"
#include "catalogs/sky_tiling.h"
#include "catalogs/star_names.h"
#include "catalogs/star_records.h"
#include "catalogs/tycho_layer.h"
#include "catalogs/variable_layer.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/chart/frames.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_tables.h"
#include "engine/core/format.h"
#include "engine/core/language_files.h"
#include "engine/draw/draw_surface.h"
#include "ephemkit/ephemkit.h"
#include "solar/body_table.h"
#include "solar/asteroid_files.h"
#include "solar/comet_layer.h"
#include "solar/orbit_elements.h"
#include "solar/satellite_lists.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr double UNIT7_TO_RAD = kDegToRad * 1e-7;  // 1e-7 degree
constexpr double SAO_UNIT = 3.725290298461914e-9;        // 2^-28 radian

int lower(int c) { return ascii_tolower(static_cast<unsigned char>(c)); }

bool equal_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

bool starts_with_ignoring_case(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (!*text || lower(*text) != lower(*prefix)) return false;
    return true;
}

struct Prefix {
    const char* text;
    int code;
    bool needs_separator;  // a blank or a digit must follow, so that words are not taken
};

// First match wins, so "TYC2" comes before "TYC" and "IC" before names beginning with I.
constexpr Prefix kPrefixes[] = {
    {"M", kSearchMessier, true},  {"IC", kSearchIc, true},     {"HR", kSearchHr, true},
    {"HD", kSearchHd, true},      {"PPM", kSearchPpm, false},  {"SAO", kSearchSao, false},
    {"GSC", kSearchTycho, false}, {"TYC2", kSearchTycho, false}, {"TYC", kSearchTycho, false},
    {"NGC", kSearchNgc, false},   {"PGC", kSearchPgc, false},  {"HIP", kSearchHipparcos, false},
    {"CGCG", 4111, false},        {"NSV", kSearchNsv, false},  {"MCG", 4109, false},
    {"MARK", 4112, true},         {"HICK", 4113, true},        {"LEDA", kSearchPgc, true},
    {"PK", 4135, false},          {"UGC", kSearchUgc, false},  {"Abell", 4138, false},
    {"A2", 4152, true},           {"U2", 4153, false},         {"2U", 4153, false},
    {"3UC", 4160, false},
};

// ---- Tycho records ----

enum class TychoField { Hip, Hd, Sao, Hr, Ppm };

long tycho_field(const TychoStar& s, TychoField f) {
    switch (f) {
    case TychoField::Hip: return s.hip;
    case TychoField::Hd: return s.hd;
    case TychoField::Sao: return s.sao;
    case TychoField::Hr: return s.hr;
    case TychoField::Ppm: return s.ppm;
    }
    return 0;
}

// The star's place moved over the chart's proper-motion span (none without a chart).
void tycho_star_position(const ChartState* chart, const TychoStar& s, double out[2]) {
    out[0] = -static_cast<double>(s.ra) * UNIT7_TO_RAD;
    out[1] = static_cast<double>(s.dec) * UNIT7_TO_RAD - kPi / 2;
    if (!chart) return;
    double offset[2];
    tycho_proper_motion(tycho_time_factor(chart), s, offset);
    const double c = std::cos(out[1]);
    if (c > 1e-9) out[0] += offset[0] / c;
    out[1] += offset[1];
}

// Walks every region of the Tycho records for the first star with that catalogue number
// (the component without one first, so that a double's primary wins). 0 found, -1 not
// found, -3 the records are not installed.
int find_tycho_by_number(const ChartState* chart, TychoField field, long number, double out[2]) {
    if (number <= 0) return -1;
    const int edition = tycho_data_edition();
    if (edition == 0) return -3;
    bool any_block = false;
    for (int region = 1; region <= 9537; ++region) {
        long length = 0;
        const uint8_t* block = get_tycho_region_block(region, &length);
        if (!block) continue;
        any_block = true;
        for (long pos = 0; pos < length;) {
            TychoStar s;
            const size_t n = decode_tycho_record(block + pos, static_cast<size_t>(length - pos), &s, edition);
            if (n == 0) break;
            pos += static_cast<long>(n);
            if (tycho_field(s, field) == number) {
                tycho_star_position(chart, s, out);
                return 0;
            }
        }
    }
    return any_block ? -1 : -3;
}

// "region-number-component", "region number component" or "region:number component".
int find_tycho_designation(const ChartState* chart, const char* text, double out[2]) {
    int region = 0, number = 0, component = 0;
    if (read_tycho_designation(text, &region, &number, &component) == 0) return -1;
    if (region < 1 || region > 9537 || number < 1) return -1;
    TychoStar s;
    int r = find_tycho_star(region, number, component, &s);
    if (r != 0 && component == 0) r = find_tycho_star(region, number, 1, &s);
    if (r == 0) {
        tycho_star_position(chart, s, out);
        return 0;
    }
    // No Tycho star of that designation: the GSC star of the region (1e-5 degree, J2000).
    GscStar gsc[4];
    if (read_gsc_region(const_cast<ChartState*>(chart), region, number, gsc, 4) > 0) {
        out[0] = -gsc[0].ra * 1e-5 * kDegToRad;
        out[1] = gsc[0].dec * 1e-5 * kDegToRad;
        return 0;
    }
    return r == -2 ? -3 : -1;
}

// ---- the stars' own records ----

// SAO n from its packed record: J2000, 2^-28 radian. 0 found, -1 not.
int find_sao_star(long n, double out[2]) {
    SaoRecord r;
    if (lookup_sao_record(n, &r) != 0 || (r.ra == 0 && r.dec == 0)) return -1;
    out[0] = -r.ra * SAO_UNIT;
    out[1] = r.dec * SAO_UNIT;
    return 0;
}

// PPM n from its record, moved by its proper motion to the chart's time (J2000.0 without a
// chart). 0 found, -1 not.
int find_ppm_star(const ChartState* chart, long n, double out[2]) {
    uint8_t bytes[kPpmRecordBytes];
    if (n < 1 || read_ppm_record(bytes, n) < 0) return -1;
    PpmRecord r;
    decode_ppm_record(&r, bytes);
    if (r.number != n) return -1;
    apply_proper_motion(out, ProperMotionRecord{r.ra, r.dec, r.pm_ra, r.pm_dec}, chart ? chart->chart_jd : kJ2000);
    return 0;
}

// UGC n from its record (the one without a component letter first): B1950 right ascension
// "24" (hours) at column 11 and declination "c22" (degrees) at column 17, as the galaxy text
// reads them, precessed to J2000. 0 found, -1 not.
int find_ugc_galaxy(long n, double out[2]) {
    char record[100];
    if (read_ugc_record(static_cast<int>(n), 0, record, sizeof record) != 0 &&
        read_ugc_record(static_cast<int>(n), 1, record, sizeof record) != 0)
        return -1;
    out[0] = -parse_sexagesimal_columns("24", record + 11) * kPi / 12;
    out[1] = parse_sexagesimal_columns("c22", record + 17) * kDegToRad;
    precess_position(out, out, 1950.0, 2000.0);
    return 0;
}

// ---- deep-sky blocks ----

enum class DeepSkyKey { Messier, Ngc, Ic, Ugc, Pgc };

void record_position(const uint8_t* bytes, double out[2]) {
    if (engine_state.data_edition == 6)
        unpack_vector16(out, bytes);
    else
        unpack_position24(out, bytes);
}

// One designated object of the deep-sky blocks: galaxies by NGC, IC, UGC, PGC and Messier
// numbers, the other objects by Messier, NGC and IC numbers.
struct DeepSkyEntry {
    DeepSkyKey key;
    char suffix;
    long number;
    double position[2];
};

// Orders the index by catalogue and number; an object's entries keep the order the blocks
// gave them.
bool entry_before(const DeepSkyEntry& e, const std::pair<DeepSkyKey, long>& key) {
    return e.key != key.first ? e.key < key.first : e.number < key.second;
}

struct DeepSkyIndex {
    bool built = false;
    struct stat file {};
    std::vector<DeepSkyEntry> entries;
};

DeepSkyIndex& deep_sky_index() {
    static DeepSkyIndex index;
    return index;
}

const KeptState kept_state("deep-sky search index", KeptState::Memory, [] { deep_sky_index() = DeepSkyIndex{}; });

// The designations of the zoomed-in blocks, read once per file and read again when the file
// changes. false when the blocks are not installed.
bool load_deep_sky_index(const ChartState* chart) {
    DeepSkyIndex& index = deep_sky_index();
    struct stat now {};
    FILE* f = open_data_file("variable\\variable.lmp", "rb");
    if (!f) return false;
    const bool known = fstat(fileno(f), &now) == 0;
    std::fclose(f);
    if (index.built && known && now.st_ino == index.file.st_ino && now.st_dev == index.file.st_dev &&
        now.st_size == index.file.st_size && now.st_mtime == index.file.st_mtime)
        return true;
    if (!chart) return false;  // the object decoder reads the chart's deep-sky choices
    index.entries.clear();
    index.built = false;
    const int total = equal_area_tile_total(18);
    bool any_block = false;
    auto add = [&](DeepSkyKey key, long number, char suffix, const double pos[2]) {
        if (number > 0) index.entries.push_back({key, suffix, number, {pos[0], pos[1]}});
    };
    for (int tile = 0; tile < total; ++tile) {
        int count = 0;
        long length = 0;
        const uint8_t* block = get_variable_block(5, tile, &count, &length);
        if (!block) continue;
        any_block = true;
        VariableBlockSections b;
        split_variable_block(block, length, count, &b);
        const int galaxy_bytes = b.extended ? GALAXY_RECORD_BYTES + 1 : GALAXY_RECORD_BYTES;
        for (int i = 0; i < b.galaxies; ++i) {
            const uint8_t* r = b.galaxy_records + galaxy_bytes * i;
            GalaxyRecord g;
            decode_galaxy_record(r, b.extended, &g);
            double pos[2];
            record_position(r + 2, pos);
            if (g.number > 0 && g.number < 10000) {
                add(DeepSkyKey::Ngc, g.number, g.suffix, pos);
                char name[16];
                deep_sky_number_text(name, g.number, g.pgc);
                if (name[0] == 'M') add(DeepSkyKey::Messier, std::atol(name + 1), 0, pos);
            } else if (g.number < 0) {
                add(DeepSkyKey::Ic, -static_cast<long>(g.number), g.suffix, pos);
            } else if (g.number >= 10000) {
                add(DeepSkyKey::Ugc, g.number - 10000L, 0, pos);
            }
            add(DeepSkyKey::Pgc, g.pgc, 0, pos);
        }
        for (int i = 0; i < b.objects; ++i) {
            DeepSkyObject o;
            decode_deep_sky_record(chart, b.object_records + DEEP_SKY_RECORD_BYTES * i, &o);
            add(DeepSkyKey::Messier, o.messier, 0, o.position);
            add(DeepSkyKey::Ngc, o.ngc, o.suffix, o.position);
            add(DeepSkyKey::Ic, o.ic, o.suffix, o.position);
        }
    }
    if (!any_block) return false;
    std::stable_sort(index.entries.begin(), index.entries.end(),
                     [](const DeepSkyEntry& a, const DeepSkyEntry& b) { return entry_before(a, {b.key, b.number}); });
    index.file = now;
    index.built = known;
    return true;
}

// The deep-sky object with that number (and suffix letter; with none, the plain object first,
// else the first suffixed one unless `plain_only`). 0 found, -1 not found, -3 the blocks are
// not installed.
int find_deep_sky_object(const ChartState* chart, DeepSkyKey key, long number, char suffix, double out[2],
                         bool plain_only = false) {
    if (number <= 0) return -1;
    if (!load_deep_sky_index(chart)) return -3;
    const std::vector<DeepSkyEntry>& entries = deep_sky_index().entries;
    auto at = std::lower_bound(entries.begin(), entries.end(), std::make_pair(key, number), entry_before);
    const DeepSkyEntry* suffixed = nullptr;
    for (; at != entries.end() && at->key == key && at->number == number; ++at) {
        if (suffix ? lower(at->suffix) == lower(suffix) : at->suffix == 0) {
            out[0] = at->position[0];
            out[1] = at->position[1];
            return 0;
        }
        if (!suffix && !suffixed) suffixed = &*at;
    }
    if (!suffixed || plain_only) return -1;
    out[0] = suffixed->position[0];
    out[1] = suffixed->position[1];
    return 0;
}

// ---- NGC and IC records ----

// The NGC 2000.0 record's place of NGC n (n) or IC n (10000 + n), J2000.
bool ngc2000_position(long object, double out[2]) {
    char record[104] = {};
    if (read_ngc2000_record(object, record, sizeof record) != 0) return false;
    record[102] = 0;
    double hours = 0, minutes = 0, degrees = 0, arcmin = 0;
    if (std::sscanf(record + 13, "%lf %lf", &hours, &minutes) != 2 ||
        std::sscanf(record + 23, "%lf %lf", &degrees, &arcmin) != 2 || hours < 0 || hours >= 24 || degrees > 90)
        return false;
    out[0] = -(hours + minutes / 60) * kPi / 12;
    out[1] = (record[22] == '-' ? -1 : 1) * (degrees + arcmin / 60) * kDegToRad;
    return true;
}

// The NGC or IC object from its own records: the revision catalogue's line (right ascension
// "235" hours at column 17, declination "c233" degrees at 28), else the deep-sky blocks,
// else the NGC 2000.0 record ("%lf %lf" hours and minutes at 13, degrees and minutes at 23,
// south when column 22 is '-'; a tenth of a minute of time, so the blocks' finer places come
// first), else an object of the blocks with that number and a suffix letter ("NGC 1437"
// without a record of its own leads to NGC 1437A). All J2000. 0 found, -1 not found, -3
// nothing installed.
int find_ngc_ic_object(const ChartState* chart, bool ic, long n, char suffix, double out[2]) {
    if (n <= 0 || n > (ic ? 5386 : 7840)) return -1;
    char line[200];
    const int letter = suffix ? ascii_toupper(static_cast<unsigned char>(suffix)) : 0;
    if (find_ngcic_revision(ic ? n + 7840 : n, letter, line, sizeof line) == 0 && std::strlen(line) > 34) {
        out[0] = -parse_sexagesimal_columns("235", line + 17) * kPi / 12;
        out[1] = parse_sexagesimal_columns("c233", line + 28) * kDegToRad;
        return 0;
    }
    const DeepSkyKey key = ic ? DeepSkyKey::Ic : DeepSkyKey::Ngc;
    const int blocks = find_deep_sky_object(chart, key, n, suffix, out, true);
    if (blocks == 0 || suffix) return blocks;
    if (ngc2000_position(ic ? 10000 + n : n, out)) return 0;
    return find_deep_sky_object(chart, key, n, 0, out);
}

// ---- Messier numbers ----

// Messier n from line n + 1 of the language text "messier.nam" (a heading first): from column
// 2 the right ascension in 0.1 second of time and the declination in arc-seconds, J2000. The
// installed list gives places only to the objects that no NGC or IC number leads to (M 40,
// M 45); the others are read from the deep-sky blocks. 0 found, -1 the line has no place, -3
// no list.
int find_messier_in_list(long n, double out[2]) {
    FILE* f = open_language_text("messier.nam", false);
    if (!f) return -3;
    char line[200];
    int result = -1;
    for (long i = 0; i <= n && read_trimmed_line(line, sizeof line, f); ++i) {
        if (i < n) continue;
        long ra = 0, dec = 0;
        if (std::strlen(line) > 2 && std::sscanf(line + 2, "%ld %ld", &ra, &dec) == 2 && ra >= 0 && ra < 864000 &&
            std::labs(dec) <= 324000) {
            out[0] = -ra * (kPi / 432000.0);
            out[1] = dec * (kPi / 648000.0);
            result = 0;
        }
    }
    std::fclose(f);
    return result;
}

// ---- the other cases ----

// Aliases of "text\objects.nam". A line that holds a name, two or more blanks (or a tab) and
// the text to search instead matches only when the typed text is that whole name, since the
// names have blanks of their own: "Saturn" must not take the line of "Saturn Nebula", nor
// "eta Car" that of "eta Car Nebula". A line without such a separator matches when it begins
// with the whole typed text followed by a blank, and the rest of the line after the blanks is
// the replacement. The first line that matches wins.
bool find_alias(const char* text, std::string* replacement) {
    FILE* f = open_local_copy("text\\objects.nam", "rb");
    if (!f) return false;
    char line[180];
    const size_t length = std::strlen(text);
    bool found = false;
    while (!found && read_trimmed_line(line, sizeof line, f)) {
        const char* separator = line;
        for (; *separator; ++separator)
            if (*separator == '\t' || (separator[0] == ' ' && separator[1] == ' ')) break;
        if (*separator) {
            if (static_cast<size_t>(separator - line) != length || !starts_with_ignoring_case(line, text)) continue;
        } else if (!starts_with_ignoring_case(line, text) || line[length] != ' ') {
            continue;
        }
        const char* rest = line + length;
        while (*rest == ' ' || *rest == '\t') ++rest;
        if (!*rest) continue;
        *replacement = rest;
        found = true;
    }
    std::fclose(f);
    return found;
}

int find_body(ChartState* chart, long n, double out[2]) {
    if (!chart || n < 0 || n >= kBodyTableSize || !body_name(static_cast<int>(n))) return -1;
    double pos[2];
    if (apparent_body_position(chart, static_cast<int>(n), chart->chart_jd, pos) != 0) return -1;
    BodyState* b = body_state(static_cast<int>(n));
    if (!b || b->source == 0) return -1;
    out[0] = pos[0];
    out[1] = pos[1];
    FoundObject& f = chart->found;
    f.kind = kKindBody;
    f.detail = 4;
    f.number = static_cast<int>(n);
    f.ra = pos[0];
    f.dec = pos[1];
    std::snprintf(f.text, sizeof f.text, "%s", body_name(static_cast<int>(n)));
    return 0;
}

int find_star_name(ChartState* chart, const char* text, double out[2]) {
    if (find_bayer_star(text, out) == 0) return 0;
    const double jd = chart ? chart->chart_jd : kJ2000;
    return find_common_star_name(text, out, jd) == 0 ? 0 : -1;
}

// Durchmusterung numbers, brought from their catalogue's equinox to J2000.
int find_durchmusterung(const char* text, double out[2]) {
    const char* p = skip_blanks(text);
    const int r = find_dm_star(p, out);
    if (r != 0) return -1;
    const double epoch = lower(*p) == 'c' ? 1875.0 : 1855.0;
    const double in[2] = {out[0], out[1]};
    precess_position(out, in, epoch, 2000.0);
    return 0;
}

int selection_kind(int code) {
    if (code == kSearchMinorBody) return kKindAsteroid;
    if (code == kSearchBody) return kKindBody;
    return kKindTycho;
}

}  // namespace

// Copies text without its blanks into out (at least as long as text).
static void remove_blanks(char* out, const char* text) {
    for (; *text; ++text)
        if (*text != ' ') *out++ = *text;
    *out = 0;
}

int match_search_prefix(const char* text, const char** rest) {
    for (const Prefix& p : kPrefixes) {
        if (!starts_with_ignoring_case(text, p.text)) continue;
        const char* after = text + std::strlen(p.text);
        if (p.needs_separator && *after != ' ' && !std::isdigit(static_cast<unsigned char>(*after))) continue;
        *rest = after;
        return p.code;
    }
    return 0;
}

// "ra, dec": a right ascension (hours) and a declination (degrees) in comma-separated fields,
// each read by the angle parser. 0 and the position, -1 unreadable, -2 fewer than two fields.
static int parse_ra_dec_text(const char* text, double out[2]) {
    std::string fields[2];
    int count = 0;
    const char* p = text;
    while (count < 2) {
        while (*p == ' ' || *p == ',') ++p;
        if (!*p) break;
        const char* end = std::strchr(p, ',');
        std::string field = end ? std::string(p, end) : std::string(p);
        if (field.size() > 70) field.resize(70);
        fields[count++] = field;
        if (!end) break;
        p = end + 1;
    }
    if (count < 2) return -2;
    double hours = 0, degrees = 0;
    int format = 0;
    // A bare number is hours here: the angle parser would read it as degrees, and a typed
    // position gives its right ascension in hours.
    char* number_end = nullptr;
    const double plain = std::strtod(fields[0].c_str(), &number_end);
    if (number_end != fields[0].c_str() && only_blanks(number_end) && std::isfinite(plain))
        hours = plain;
    else if (parse_angle(fields[0].c_str(), 0, &hours, &format) != 0)
        return -1;
    if (parse_angle(fields[1].c_str(), 1, &degrees, &format) != 0) return -1;
    if (degrees < -90.0 || degrees > 90.0) return -1;
    hours = std::fmod(hours, 24.0);
    if (hours < 0) hours += 24.0;
    out[0] = (24.0 - hours) * kPi / 12.0;  // the negated right ascension within 0..2 pi
    if (out[0] >= 2 * kPi) out[0] -= 2 * kPi;
    out[1] = degrees * kDegToRad;
    return 0;
}

namespace {

// The search text read as a catalogue number: the number, what follows it, and whether the
// text is that number alone.
struct SearchText {
    const char* start; // the text without its leading blanks (and a Messier search's 'M')
    long n;
    const char* rest;  // after the number, or the start without one
    bool digits;
    bool nothing_after;
};

SearchText read_search_text(int code, const char* text) {
    SearchText q{};
    q.start = code == 4143 ? text : skip_blanks(text);
    if (code == kSearchMessier && (*q.start == 'M' || *q.start == 'm')) q.start = skip_blanks(q.start + 1);
    char* end = nullptr;
    q.n = std::strtol(q.start, &end, 10);
    q.rest = end && end != q.start ? end : q.start;
    q.digits = end && end != q.start;
    q.nothing_after = q.digits && only_blanks(q.rest);
    return q;
}

// The searches that take the text itself, by search code.
struct TextSearch {
    int code;
    int (*find)(ChartState* chart, const char* text, double out[2]);
};
const TextSearch kTextSearches[] = {
    {kSearchTycho, [](ChartState* c, const char* t, double* p) { return find_tycho_designation(c, t, p); }},
    {kSearchStarName, [](ChartState* c, const char* t, double* p) { return find_star_name(c, t, p); }},
    {kSearchDurchmusterung, [](ChartState*, const char* t, double* p) { return find_durchmusterung(t, p); }},
    {kSearchSupernova, [](ChartState*, const char* t, double* p) { return find_supernova(t, p); }},
    {4143, [](ChartState* c, const char* t, double* p) { return find_ppm_line(c, t, p); }},
    {4146, [](ChartState*, const char* t, double* p) { return find_double_star_j2000(t, p); }},
    {4147, [](ChartState*, const char* t, double* p) { return find_open_cluster_alias_j2000(t, p); }},
    {4151, [](ChartState* c, const char* t, double* p) { return find_moving_catalogue_line(c, t, p); }},
    {4152, [](ChartState*, const char* t, double* p) { return find_usno_a2_designation(t, p); }},
    {4153, [](ChartState*, const char* t, double* p) { return find_ucac2_number(t, p); }},
    {4160, [](ChartState*, const char* t, double* p) { return find_ucac3_designation(t, p); }},
};

// The deep-sky catalogues whose objects the catalogue reader finds from the whole text.
constexpr int kDeepSkyCatalogueSearches[] = {
    kSearchMcg,     kSearchGalaxyFamily1, kSearchCgcg,        kSearchMarkarian, kSearchHickson,
    kSearchGalaxyFamily5, kSearchRichCluster, kSearchZwicky,  kSearchHii,       kSearchLbn,
    kSearchPk,      kSearchReflection,    kSearchBarnard,     kSearchAbellPn,   kSearchCatalogueLine,
    kSearchCatalogueLine2, kSearchShortCatalogueLine,
};

// A star by its number in a star catalogue, the Tycho records standing in for a missing
// catalogue. False for the other searches.
bool find_star_by_number(ChartState* chart, int code, const SearchText& q, double pos[2], int* result) {
    const long n = q.n;
    switch (code) {
    case kSearchHr:
        if (q.nothing_after && n >= 1 && n <= 9110) *result = find_bright_star(n, pos);
        if (*result == -3) *result = find_tycho_by_number(chart, TychoField::Hr, n, pos);
        return true;
    case kSearchSao:
        if (q.nothing_after && n >= 1 && n <= kSaoLastNumber) {
            *result = find_sao_star(n, pos);
            if (*result != 0) *result = find_tycho_by_number(chart, TychoField::Sao, n, pos);
        }
        return true;
    case kSearchPpm:
        if (q.nothing_after) {
            *result = find_ppm_star(chart, n, pos);
            if (*result != 0) *result = find_tycho_by_number(chart, TychoField::Ppm, n, pos);
        }
        return true;
    case kSearchHd:
        if (q.nothing_after) *result = find_hd_star(n, pos);
        // Without the HD records, the Bright Stars' HD numbers, then the Tycho records'.
        if (*result == -3) {
            *result = find_hd_bright_star(n, pos);
            if (*result != 0) *result = find_tycho_by_number(chart, TychoField::Hd, n, pos);
        }
        return true;
    case kSearchHipparcos:
        if (q.nothing_after) *result = find_tycho_by_number(chart, TychoField::Hip, n, pos);
        return true;
    default:
        return false;
    }
}

// A deep-sky object by its Messier, NGC or IC (with a letter after the number), UGC or PGC
// number. False for the other searches.
bool find_deep_sky_by_number(ChartState* chart, int code, const SearchText& q, double pos[2], int* result) {
    const long n = q.n;
    switch (code) {
    case kSearchMessier:
        if (q.nothing_after && n >= 1 && n <= 110) {
            *result = find_messier_in_list(n, pos);
            if (*result != 0) *result = find_deep_sky_object(chart, DeepSkyKey::Messier, n, 0, pos);
        }
        return true;
    case kSearchNgc:
    case kSearchIc: {
        if (!q.digits) return true;
        const char* s = skip_blanks(q.rest);
        char suffix = 0;
        if (std::isalpha(static_cast<unsigned char>(*s)) && only_blanks(s + 1)) suffix = *s;
        else if (!only_blanks(s)) return true;
        *result = find_ngc_ic_object(chart, code == kSearchIc, n, suffix, pos);
        return true;
    }
    case kSearchUgc:
        if (q.nothing_after && n >= 1 && n <= 12921) {
            *result = find_ugc_galaxy(n, pos);
            if (*result != 0) *result = find_deep_sky_object(chart, DeepSkyKey::Ugc, n, 0, pos);
        }
        return true;
    case kSearchPgc:
        if (q.nothing_after) {
            char record[kPgcRecordBuffer];
            *result = lookup_pgc_record(n, record, pos) == 0 ? 0 : find_deep_sky_object(chart, DeepSkyKey::Pgc, n, 0, pos);
        }
        return true;
    default:
        return false;
    }
}

// A place typed in degrees (right ascension and declination; the negated search skips four
// characters and turns the first angle's sign). -1 for a text that is not such a place.
int read_typed_place(int code, const char* text, double pos[2]) {
    const char* s = text;
    if (code == kSearchNegatedDegrees) {
        if (std::strlen(s) < 4) return -1;
        s += 4;
    }
    double a = 0, d = 0;
    if (std::sscanf(s, "%lf %lf", &a, &d) != 2 || d < -90.0 || d > 90.0) return -1;
    pos[0] = (code == kSearchNegatedDegrees ? -a : a) * kDegToRad;
    pos[1] = d * kDegToRad;
    return 0;
}

// An asteroid's number, name or provisional designation, or a comet's or space probe's name.
// A comet of the asteroid's own name ("(433)" keys a numbered one) wins. An asteroid found
// becomes the chart's found object; *selected_number its number.
int find_minor_body(ChartState* chart, const char* start, double pos[2], long* selected_number) {
    if (!chart || !*start) return -1;
    // Without a provisional list no designation is an asteroid's, but it may still name
    // a comet ("1P/Halley" reads as one): the comet search goes on.
    const long asteroid = std::max(find_asteroid(chart, start), 0L);
    char key[200];
    if (asteroid >= 1 && asteroid <= asteroid_set_numbered())
        std::snprintf(key, sizeof key, "(%ld)", asteroid);
    else
        remove_blanks(key, std::string(start).substr(0, sizeof key - 1).c_str());
    if (find_comet_by_name(chart, key, chart->chart_jd, pos) == 0 ||
        find_comet_by_name(chart, start, chart->chart_jd, pos) == 0)
        return 0;
    // The set's count is known once its file is open, which the load does.
    if (!(asteroid >= 1 && load_asteroid_position(chart, asteroid, chart->chart_jd, pos) == 0 &&
          asteroid <= asteroid_set_count()))
        return -1;
    *selected_number = asteroid;
    chart->found.kind = kKindAsteroid;
    chart->found.detail = kAsteroidClass;
    chart->found.number = static_cast<int>(asteroid);
    chart->found.ra = pos[0];
    chart->found.dec = pos[1];
    const OrbitElements& e = current_orbit_elements();
    // The set's place is the asteroid's number only in a shipped set's leading block: the
    // list entry gives "(number) name", or the designation of an unnumbered one.
    char listed[64] = {};
    asteroid_list_entry(chart, asteroid, nullptr, 0, listed, sizeof listed);
    std::snprintf(chart->found.text, sizeof chart->found.text, "%s  H %.2f G %.2f",
                  listed[0] ? listed : current_orbit_name() ? current_orbit_name() : "", e.abs_mag, e.slope);
    return 0;
}

// A GCVS name through the variable-star records; failing that, a Bayer or Flamsteed name of
// the same text, whose failure keeps the GCVS answer.
int find_gcvs_star(ChartState* chart, const char* start, double pos[2]) {
    int constellation = 0, number = 0;
    int result = parse_variable_star_name(start, &constellation, &number);
    if (result == 0) {
        char record[400];
        const int found = lookup_gcvs_record(record, constellation, number, pos);
        if (found == 0) precess_position(pos, pos, 1950.0, 2000.0);
        result = found >= 0 ? 0 : find_hipparcos_variable_star(chart, start, pos);
    }
    if (result != 0 && find_bayer_star(start, pos) == 0) result = 0;
    return result;
}

// An NSV number: the variable-star records, then NSVS numbers above 15000, then the NSV
// records (B1950).
int find_nsv_star(const SearchText& q, double pos[2]) {
    char record[400];
    const long n = q.n;
    if (!q.nothing_after || n < 1) return -1;
    if (lookup_variable_record(record, n, pos, true)) return 0;
    if (n > 15000) return lookup_nsvs_record(record, n, pos) == 0 ? 0 : -1;
    if (lookup_nsv_record(record, n, pos) == 0) {
        precess_position(pos, pos, 1950.0, 2000.0);
        return 0;
    }
    return -1;
}

// The search of one kind; false for a code that names no search.
bool search_by_code(ChartState* chart, int code, const char* text, const SearchText& q, double pos[2],
                    long* selected_number, int* result) {
    for (const TextSearch& t : kTextSearches) {
        if (t.code != code) continue;
        *result = t.find(chart, q.start, pos);
        return true;
    }
    for (const int c : kDeepSkyCatalogueSearches) {
        if (c != code) continue;
        *result = find_deep_sky_catalogue_object(code, text, pos);
        return true;
    }
    if (find_star_by_number(chart, code, q, pos, result) || find_deep_sky_by_number(chart, code, q, pos, result))
        return true;
    switch (code) {
    case kSearchBody:
        if (q.nothing_after) *result = find_body(chart, q.n, pos);
        return true;
    case kSearchNegatedDegrees:
    case kSearchDegrees:
        *result = read_typed_place(code, text, pos);
        return true;
    case kSearchMinorBody:
        *result = find_minor_body(chart, q.start, pos, selected_number);
        return true;
    case kSearchGcvs:
        *result = find_gcvs_star(chart, q.start, pos);
        return true;
    case kSearchNsv:
        *result = find_nsv_star(q, pos);
        return true;
    default:
        return false;
    }
}

} // namespace

int find_object_by_code(ChartState* chart, int code, const char* text, double out[2]) {
    if (!text) return -1;
    const SearchText q = read_search_text(code, text);
    double pos[2] = {0, 0};
    int result = -1;
    long selected_number = q.n;
    if (!search_by_code(chart, code, text, q, pos, &selected_number, &result)) return -2;
    if (result != 0) return result;
    if (pos[0] < 0) pos[0] += 2 * kPi;
    if (out) {
        out[0] = pos[0];
        out[1] = pos[1];
    } else if (chart) {
        chart->projection.centre_ra = pos[0];
        chart->projection.centre_dec = pos[1];
    }
    if (chart) remember_selection(chart, selection_kind(code), static_cast<int>(selected_number), pos);
    return 0;
}

// The search of a whole name, designation or place (every step but the loose match of names).
static int find_by_whole_name(ChartState* chart, const char* typed, double out[2]) {
    if (!typed) return -2;
    std::string text = skip_blanks(typed);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (text.empty()) return -2;
    std::string alias;
    if (find_alias(text.c_str(), &alias)) text = alias;
    const char* t = text.c_str();

    for (int i = 0; i < kBodyTableSize; ++i) {
        const char* name = body_name(i);
        if (!name) break;
        if (!equal_ignoring_case(name, t)) continue;
        char number[16];
        std::snprintf(number, sizeof number, "%d", i);
        if (find_object_by_code(chart, kSearchBody, number, out) == 0) return 0;
    }

    int result = -2;
    const char* rest = nullptr;
    if (const int code = match_search_prefix(t, &rest)) {
        result = find_object_by_code(chart, code, rest, out);
        if (result == 0) return 0;
        // A word that only begins like a prefix ("Markab") goes on to the names below.
    }
    static constexpr int kFallbacks[] = {kSearchStarName, kSearchGcvs, kSearchMinorBody, kSearchSupernova,
                                         kSearchDurchmusterung};
    for (int code : kFallbacks) {
        const int r = find_object_by_code(chart, code, t, out);
        if (r == 0) return 0;
        if (result == -2) result = r;
    }

    if (chart && chart->tle_file_name && chart->tle_file_name[0]) {
        double pos[2];
        if (select_satellite_by_name(chart, chart->tle_file_name, t, pos) == 0) {
            out[0] = pos[0];
            out[1] = pos[1];
            return 0;
        }
    }

    if ((t[0] == 'A' || t[0] == 'a') && chart) {
        double a = 0, b = 0;
        char tail = 0;
        if (std::sscanf(t + 1, "%lf,%lf %c", &a, &b, &tail) == 2 && b >= -90.0 && b <= 90.0) {
            // Typed as azimuth (from the north through the east) and altitude; the engine's
            // horizon pairs carry minus the azimuth.
            const double horizon[2] = {-a * kDegToRad, b * kDegToRad};
            double pos[2];
            if (convert_frame(chart, pos, horizon, -2) == 0) {
                out[0] = pos[0];
                out[1] = pos[1];
                remember_selection(chart, kKindTycho, 0, pos);
                return 0;
            }
        }
    }

    double pos[2];
    // A discoverer code and number ("STF 2272"): tried only once no name of a star, body,
    // satellite or horizon position matched, since short words look alike.
    if (find_double_star_by_name(t, pos) == 0) {
        out[0] = pos[0] + (pos[0] < 0 ? 2 * kPi : 0.0);
        out[1] = pos[1];
        if (chart) remember_selection(chart, kKindTycho, 0, out);
        return 0;
    }
    const int r = parse_ra_dec_text(t, pos);
    if (r == 0) {
        out[0] = pos[0];
        out[1] = pos[1];
        if (chart) remember_selection(chart, kKindTycho, 0, pos);
        return 0;
    }
    return result;
}

namespace {

// The loose matches of a text, one per object: names whose targets lead to the same place
// (within an arc minute: "M 51" and "NGC 5194") count once, and a name whose target leads
// nowhere is left out. Long lists are given as they are, since each would need a search.
std::vector<NameMatch> objects_matching(ChartState* chart, const char* typed) {
    std::vector<NameMatch> matches = match_typed_name(typed);
    if (matches.size() < 2 || matches.size() > 40) return matches;
    std::vector<NameMatch> out;
    std::vector<std::array<double, 2>> places;
    for (const NameMatch& m : matches) {
        double p[2];
        if (find_by_whole_name(chart, m.target.c_str(), p) != 0) continue;
        bool known = false;
        for (const auto& q : places) {
            const double c = std::sin(p[1]) * std::sin(q[1]) + std::cos(p[1]) * std::cos(q[1]) * std::cos(p[0] - q[0]);
            known = known || c > std::cos(60.0 * kArcsecToRad);
        }
        if (known) continue;
        places.push_back({p[0], p[1]});
        out.push_back(m);
    }
    return out;
}

}  // namespace

int find_object_by_name(ChartState* chart, const char* typed, double out[2]) {
    const int result = find_by_whole_name(chart, typed, out);
    if (result == 0 || !typed) return result;
    // Nothing has that whole name: a name written otherwise or cut short ("Coalsack" for the
    // Coal Sack, "Whirlpool" for the Whirlpool Galaxy), when it leads to one object only.
    const std::vector<NameMatch> matches = objects_matching(chart, typed);
    if (matches.size() > 1) return kSearchAmbiguous;
    if (matches.size() == 1 && find_by_whole_name(chart, matches[0].target.c_str(), out) == 0) return 0;
    return result;
}

std::vector<std::string> names_matching(ChartState* chart, const char* typed) {
    std::vector<std::string> names;
    for (const NameMatch& m : objects_matching(chart, typed)) names.push_back(m.name);
    return names;
}
