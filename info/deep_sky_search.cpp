// The deep-sky catalogue cases of the search by code: galaxy designations through the galaxy
// identification file, the fixed-record nebula and cluster files, the planetary-nebula, Barnard
// and Abell text lists, and positions read from catalogue lines.
//
// Record positions are read from fixed columns with parse_sexagesimal_columns (hours and
// degrees); a record whose position field holds no digit is a number the installed copy does
// not have, not an object at 0h +0.
#include "info/deep_sky_search.h"

#include "catalogs/record_lookups.h"
#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "info/galaxy_remarks.h"
#include "info/search_text.h"
#include "engine/core/text_lines.h"
#include "platform/ascii_case.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "ephemkit/constants.h"

namespace {

constexpr long kFitsHeader = 11520;  // four FITS blocks before the table rows

// A whole number and nothing after it; false for anything else.
bool read_lone_number(const char* text, long* n) {
    char* end = nullptr;
    *n = std::strtol(text, &end, 10);
    return end != text && only_blanks(end);
}

bool any_digit(const char* text, int width) {
    for (int i = 0; i < width && text[i]; ++i)
        if (is_digit(text[i])) return true;
    return false;
}

// A position from the columns of a record: hours by ra_template at ra_column, degrees by
// dec_template at dec_column, into an engine pair of the record's own equinox. False when the
// record is too short or a field holds no digit or is out of range.
bool column_position(const char* record, int ra_column, const char* ra_template, int dec_column,
                     const char* dec_template, double out[2]) {
    const int length = static_cast<int>(std::strlen(record));
    int ra_width = 0, dec_width = 0;
    for (const char* t = ra_template; *t; ++t) ra_width += *t - '0';
    for (const char* t = dec_template + 1; *t; ++t) dec_width += *t - '0';
    if (length <= ra_column || length <= dec_column + 1) return false;
    if (!any_digit(record + ra_column, ra_width) || !any_digit(record + dec_column + 1, dec_width)) return false;
    const double hours = parse_sexagesimal_columns(ra_template, record + ra_column);
    const double degrees = parse_sexagesimal_columns(dec_template, record + dec_column);
    if (!(hours >= 0.0 && hours < 24.0) || !(std::fabs(degrees) <= 90.0)) return false;
    out[0] = -hours * 15.0 * kDegToRad;
    out[1] = degrees * kDegToRad;
    return true;
}

void to_j2000(double pos[2], double epoch) {
    if (epoch != 2000.0) precess_position(pos, pos, epoch, 2000.0);
}

// Record n (from 0) of a file of records with or without line ends: a copy with line ends
// has its length from the first line end (CRLF or LF), one without has the nominal length.
bool read_text_record(const char* name, int nominal, long n, char* out, int size) {
    FILE* f = open_data_file(name, "rb");
    if (!f) return false;
    int length = nominal;
    for (int i = 1, c; i <= nominal + 1 && (c = std::fgetc(f)) != EOF; ++i)
        if (c == '\n') {
            length = i;
            break;
        }
    const bool read = read_fixed_record(f, out, size, length, n, 0) == 0;
    std::fclose(f);
    return read;
}

// ---- galaxies ----

struct GalaxyFamily {
    long first, count;
};
constexpr GalaxyFamily kGalaxyFamilies[6] = {{23522, 30651}, {54173, 17261}, {73208, 29818},
                                             {71434, 1492},  {131867, 464},  {109333, 560}};

int find_galaxy(int family, const char* text, double out[2]) {
    const long pgc = galaxy_designation_to_pgc(family, text);
    if (pgc <= 0) return -1;
    char record[kPgcRecordBuffer];
    return lookup_pgc_record(pgc, record, out) == 0 ? 0 : -1;
}

// ---- fixed records ----

// Rich clusters: "S" before the number is the southern supplement, records 4076 on.
int find_rich_cluster(const char* text, double out[2]) {
    long offset = 0;
    if (upper(*text) == 'S') {
        offset = 4076;
        text = skip_blanks(text + 1);
    }
    if (!is_digit(*text)) return -1;
    const long n = std::strtol(text, nullptr, 10) + offset;
    if (n < 1 || n > 5250) return -1;
    char record[400];
    if (!read_text_record("galaxies\\clusters\\richclus.dat", 142, n - 1, record, sizeof record)) return -1;
    return column_position(record, 72, "25", 80, "c23", out) ? 0 : -1;
}

int find_zwicky_cluster(const char* text, double out[2]) {
    long n = 0;
    if (!read_lone_number(text, &n) || n < 1 || n > 9134) return -1;
    char record[400];
    if (!read_text_record("galaxies\\clusters\\zwicky.dat", 132, n - 1, record, sizeof record)) return -1;
    if (!column_position(record, 7, "25", 16, "c23", out)) return -1;
    to_j2000(out, 1950.0);
    return 0;
}

// HII regions: the table's rows start after 240 rows' worth of header, as the remarks read
// them.
int find_hii_region(const char* text, double out[2]) {
    long n = 0;
    if (!read_lone_number(text, &n) || n < 1 || n > 313) return -1;
    char record[64];
    if (read_fixed_record_file("nebulae\\hii\\hii.fit", record, sizeof record, 60, n + 239, 0) != 0) return -1;
    if (!column_position(record, 34, "222", 41, "c222", out)) return -1;
    to_j2000(out, 1950.0);
    return 0;
}

int find_lbn_nebula(const char* text, double out[2]) {
    long n = 0;
    if (!read_lone_number(text, &n) || n < 1 || n > 1125) return -1;
    char record[64];
    if (read_fixed_record_file("nebulae\\lbn\\lbn.fit", record, sizeof record, 62, n - 1, kFitsHeader) != 0) return -1;
    if (!column_position(record, 14, "23", 21, "c23", out)) return -1;
    to_j2000(out, 1950.0);
    return 0;
}

// Galactic longitude and latitude in degrees into a J2000 engine pair.
bool galactic_position(double longitude, double latitude, double out[2]) {
    if (!std::isfinite(longitude) || !(std::fabs(latitude) <= 90.0)) return false;
    double ra = 0, dec = 0;
    frame_to_equatorial(latitude * kDegToRad, longitude * kDegToRad, &ra, &dec);
    out[0] = -ra;
    out[1] = dec;
    return true;
}

// A reflection nebula by number, or "g" and its galactic longitude and latitude.
int find_reflection_nebula(const char* text, double out[2]) {
    if (upper(*text) == 'G') {
        double longitude = 0, latitude = 0;
        if (std::sscanf(text + 1, "%lf ,%lf", &longitude, &latitude) != 2) return -1;
        return galactic_position(longitude, latitude, out) ? 0 : -1;
    }
    if (!is_digit(*text)) return -1;
    const long n = std::strtol(text, nullptr, 10);
    if (n < 1 || n > 158) return -1;
    char record[88];
    if (read_fixed_record_file("nebulae\\reflect\\reflect.fit", record, sizeof record, 82, n - 1, kFitsHeader) != 0)
        return -1;
    // The two angles are fields of five and six characters; bounded so that neighbours that
    // touch do not read as one number.
    char longitude[6] = {}, latitude[7] = {};
    std::memcpy(longitude, record + 24, 5);
    std::memcpy(latitude, record + 29, 6);
    if (!any_digit(longitude, 5) || !any_digit(latitude, 6)) return -1;
    return galactic_position(std::atof(longitude), std::atof(latitude), out) ? 0 : -1;
}

// ---- text lists ----

// "lll+bb.n" (PK), "lll.l+bb.b" (the galactic form in the first ten columns) or the text of
// the name column.
int find_planetary_nebula(const char* text, double out[2]) {
    if (!*text) return -1;
    char pk[32] = "", galactic[32] = "";
    int l = 0, b = 0, k = 0, l2 = 0, b2 = 0;
    char sign = 0;
    if (std::sscanf(text, "%d.%d%c%d.%d", &l, &k, &sign, &b, &b2) == 5 && (sign == '+' || sign == '-'))
        std::snprintf(galactic, sizeof galactic, "%03d.%d%c%02d.%d", l, k, sign, b, b2);
    else if (std::sscanf(text, "%d%c%d.%d", &l2, &sign, &b, &k) == 4 && (sign == '+' || sign == '-'))
        std::snprintf(pk, sizeof pk, "%3d%c%02d %d", l2, sign, b, k);
    FILE* f = open_data_file("nebulae\\pln\\pk2", "rb");
    if (!f) return -1;
    size_t typed = std::strlen(text);
    while (typed > 0 && (text[typed - 1] == ' ' || text[typed - 1] == '\t')) --typed;
    char line[350];
    int result = -1;
    while (result != 0 && read_cut_line(line, sizeof line, f)) {
        const size_t length = std::strlen(line);
        bool match = false;
        if (*galactic && std::strncmp(line, galactic, 10) == 0) match = true;
        if (!match && *pk && length >= 67 && std::strncmp(line + 59, pk, 8) == 0) match = true;
        if (!match && length > 45 && length - 45 >= typed && ascii_strncasecmp(line + 45, text, typed) == 0) {
            const char after = line[45 + typed];
            match = after == ' ' || after == 0;
        }
        if (match && column_position(line, 12, "236", 23, "c235", out)) result = 0;
    }
    std::fclose(f);
    if (result == 0) to_j2000(out, 1950.0);
    return result;
}

// Barnard's list: the lines of its objects have the number right-aligned in columns 1..3 and
// the position from column 5, 1875 equinox; notes and headings around them do not qualify.
int find_barnard_nebula(const char* text, double out[2]) {
    if (!is_digit(*text)) return -1;
    const long n = std::strtol(text, nullptr, 10);
    if (n < 1) return -1;
    FILE* f = open_data_file("text\\barnard.doc", "rb");
    if (!f) return -1;
    char line[200];
    int result = -1;
    while (result != 0 && read_cut_line(line, sizeof line, f)) {
        if (std::strlen(line) < 18 || line[0] != ' ' || !is_digit(line[3]) || !is_digit(line[9]) || line[10] != ' ' ||
            (line[14] != '+' && line[14] != '-'))
            continue;
        if (std::atol(line) != n) continue;
        if (column_position(line, 5, "233", 14, "c230", out)) result = 0;
    }
    std::fclose(f);
    if (result == 0) to_j2000(out, 1875.0);
    return result;
}

// Abell's planetary nebulae: line n + 1 of the list (a heading first).
int find_abell_nebula(const char* text, double out[2]) {
    if (!is_digit(*text)) return -1;
    const long n = std::strtol(text, nullptr, 10);
    if (n < 1 || n > 86) return -1;
    FILE* f = open_data_file("text\\abell.nam", "rb");
    if (!f) return -1;
    char line[200];
    bool read = true;
    for (long i = 0; i <= n && read; ++i) read = read_cut_line(line, sizeof line, f);
    std::fclose(f);
    return read && column_position(line, 72, "25", 81, "c23", out) ? 0 : -1;
}

// A catalogue line of the tables: B1950 when its column 23 says so.
int find_catalogue_line(int code, const char* text, double out[2]) {
    if (code == kSearchShortCatalogueLine) {
        if (!column_position(text, 0, "233", 9, "c25", out)) return -1;
        to_j2000(out, 1950.0);
        return 0;
    }
    if (!column_position(text, 0, "233", 12, "c233", out)) return -1;
    if (std::strlen(text) > 23 && text[23] == '5') to_j2000(out, 1950.0);
    return 0;
}

}  // namespace

long galaxy_designation_to_pgc(int family, const char* text) {
    if (family < 0 || family > 5 || !text) return -1;
    const char* p = skip_blanks(text);
    long value = 0, third = 0;
    if (family == 0) {
        // The zone's sign is that of the text: "-00" is a zone of its own. The field is read
        // without its sign, so that blanks and dashes between the numbers read alike.
        int zone = 0, field = 0, number = 0;
        if (std::sscanf(p, "%d%d%d", &zone, &field, &number) != 3) return -1;
        const long f = std::labs(field);
        value = *p == '-' ? zone * 100L + f : zone * 100L - f;
        third = std::labs(number);
    } else if (family <= 2) {
        int first = 0, number = 0;
        char separator = 0;
        if (std::sscanf(p, "%d%c%d", &first, &separator, &number) != 3) return -1;
        value = first;
        third = std::labs(number);
    } else {
        if (!is_digit(*p)) return -1;
        value = std::strtol(p, nullptr, 10);
    }
    size_t end = std::strlen(p);
    while (end > 0 && (p[end - 1] == ' ' || p[end - 1] == '\t')) --end;
    long component = 0;
    if (end > 0 && std::isalpha(static_cast<unsigned char>(p[end - 1]))) component = upper(p[end - 1]) - 'A' + 1;
    else if (family == 4) component = 1;
    const long number = component + 10 * third;
    if (value < -32768 || value > 32767 || number > 32767) return -1;
    char line[64];
    const GalaxyFamily& g = kGalaxyFamilies[family];
    if (find_pgc_identification(static_cast<int>(value), static_cast<int>(number), line, sizeof line, g.first,
                                g.count) != 0)
        return -1;
    // The text form is "%6d%6d%6d%6ld": code, number, value, PGC number.
    if (std::strlen(line) < 24) return -1;
    const long pgc = std::atol(line + 18);
    return pgc > 0 ? pgc : -1;
}

int find_deep_sky_catalogue_object(int code, const char* text, double out[2]) {
    if (!text || !out) return -1;
    if (code == kSearchCatalogueLine || code == kSearchCatalogueLine2 || code == kSearchShortCatalogueLine)
        return find_catalogue_line(code, text, out);
    const char* p = skip_blanks(text);
    switch (code) {
    case kSearchMcg:
    case kSearchGalaxyFamily1:
    case kSearchCgcg:
    case kSearchMarkarian:
    case kSearchHickson:
    case kSearchGalaxyFamily5:
        return find_galaxy(code - kSearchMcg, p, out);
    case kSearchRichCluster: return find_rich_cluster(p, out);
    case kSearchZwicky: return find_zwicky_cluster(p, out);
    case kSearchHii: return find_hii_region(p, out);
    case kSearchLbn: return find_lbn_nebula(p, out);
    case kSearchPk: return find_planetary_nebula(p, out);
    case kSearchReflection: return find_reflection_nebula(p, out);
    case kSearchBarnard: return find_barnard_nebula(p, out);
    case kSearchAbellPn: return find_abell_nebula(p, out);
    default: return -2;
    }
}
