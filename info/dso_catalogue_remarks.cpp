// The nebula and cluster information texts (see dso_catalogue_remarks.h).
#include "info/dso_catalogue_remarks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogs/deep_sky_records.h"
#include "catalogs/record_lookups.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/canned_templates.h"
#include "engine/core/notes_files.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "engine/core/text_lines.h"
#include "info/thousands.h"

namespace {

constexpr long kFitsHeader = 11520;

// A catalogue of fixed records: file, record length, header bytes, template.
struct FixedCatalogue {
    const char* file;
    int length;
    long header;
    const char* template_name;
};

const FixedCatalogue kHii = {"nebulae\\hii\\hii.fit", 60, 0, "sharpless"};
const FixedCatalogue kDark = {"nebulae\\ldn\\ldn.fit", 92, kFitsHeader, "ldn"};
const FixedCatalogue kBright = {"nebulae\\lbn\\lbn.fit", 62, kFitsHeader, "lbn"};
const FixedCatalogue kPlanetary = {"nebulae\\pln\\pln.fit", 52, kFitsHeader, "pk"};
const FixedCatalogue kReflection = {"nebulae\\reflect\\reflect.fit", 82, kFitsHeader, "reflect"};
const FixedCatalogue kRichClusters = {"galaxies\\clusters\\richclus.dat", 142, 0, "richclus"};
const FixedCatalogue kZwicky = {"galaxies\\clusters\\zwicky.dat", 132, 0, "zwicky"};
const FixedCatalogue kOpen = {"clusters\\open\\openclu2.dat", 516, 0, "openclu2"};
const FixedCatalogue kOpenOld = {"clusters\\open\\openclu2.dst", 536, 0, "openclus"};

bool read_record(const FixedCatalogue& c, long index, char* out, int size) {
    if (index < 0) return false;
    return read_fixed_record_file(c.file, out, size, c.length, index, c.header) == 0;
}

// The trimmed field [from, from + width) of a record.
std::string field(const char* record, int from, int width) {
    const int n = static_cast<int>(std::strlen(record));
    if (from >= n) return std::string();
    std::string f(record + from, static_cast<size_t>(std::min(width, n - from)));
    while (!f.empty() && static_cast<unsigned char>(f.back()) <= ' ') f.pop_back();
    size_t lead = 0;
    while (lead < f.size() && f[lead] == ' ') ++lead;
    return f.substr(lead);
}

bool column_is(const char* record, int column, char c) {
    return static_cast<int>(std::strlen(record)) > column && record[column] == c;
}

void field_text(int number, const char* record, int from, int width) {
    const std::string f = field(record, from, width);
    if (!f.empty()) remarks_text_value(number, f.c_str());
}

void number_text(int number, long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    remarks_text_value(number, text);
}

// The object's size (the pick's variable code, 0.1 arc-minute) through text 355.
void size_from_code(const ChartState* chart) {
    const int code = chart->found.extra[2];
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d'", code / 10, std::abs(code % 10));
    remarks_text_value(355, text);
}

// A whole number with thousands separators and every digit after the second shown as '0'.
std::string rounded_thousands(double value) {
    std::string text = format_thousands(value);
    int digits = 0;
    for (char& c : text)
        if (c >= '0' && c <= '9' && ++digits > 2) c = '0';
    return text;
}

// Planetary nebulae (52 bytes): the PK designation at 0..8, the magnitude at 27..31 (with
// its point at 30), a '<' or '>' at 33 and the central star's magnitude at 34..36.
void planetary_fields(const char* r) {
    field_text(571, r, 0, 9);
    if (column_is(r, 30, '.')) field_text(572, r, 27, 5);
    if (column_is(r, 33, '<')) remarks_text_values(574, nullptr, nullptr);
    if (column_is(r, 33, '>')) remarks_text_values(575, nullptr, nullptr);
    if (static_cast<int>(std::strlen(r)) > 36 && r[36] != ' ') field_text(573, r, 34, 3);
}

// Reflection nebulae (82 bytes): the major and minor size at 30 and 36 (five characters
// each), the illuminating star at 42 (ten), its HD number at 53 (six), its spectral type at
// 60 (ten) and its magnitude at 71 (five).
void reflection_fields(const char* r) {
    const std::string a = field(r, 30, 5), b = field(r, 36, 5), star = field(r, 42, 10);
    if (!a.empty() || !b.empty() || !star.empty()) remarks_text_values(649, a.c_str(), b.c_str(), star.c_str());
    const std::string hd = field(r, 53, 6);
    if (!hd.empty()) {
        remarks_printf("^HD^ ");
        remarks_data_line(hd.c_str());
    }
    field_text(295, r, 60, 10);
    const std::string magnitude = field(r, 71, 5);
    if (magnitude.find('.') != std::string::npos) remarks_text_value(336, magnitude.c_str());
}

// Globular clusters: text lines of "clusters\globular.dat", the number at 0, the name at 5
// (fifteen characters), the distances from the Sun and from the galactic centre at 21 and 28
// (six each), the magnitude at 35 (five), the metallicity at 41 (six), the core radius at 48
// (six, arc-minutes).
bool print_globular(long n) {
    FILE* f = open_data_file("clusters\\globular.dat", "rb");
    if (!f) return false;
    char line[150];
    bool found = false;
    while (read_cut_line(line, sizeof line, f)) {
        if (std::atol(line) != n || !std::strchr("0123456789 ", line[0])) continue;
        found = true;
        break;
    }
    std::fclose(f);
    if (!found) return false;
    print_canned_text("globular", line);
    const std::string name = field(line, 5, 15);
    if (!name.empty()) remarks_data_line(name.c_str());
    field_text(829, line, 21, 6);
    field_text(830, line, 28, 6);
    field_text(351, line, 35, 5);
    field_text(831, line, 41, 6);
    const std::string core = field(line, 48, 6);
    if (!core.empty()) {
        const char* t = get_text_string(383);
        remarks_printf("%s ", t && t[0] ? t + 1 : "");
        remarks_data(core.c_str());
        remarks_printf("'\n");
    }
    return true;
}

// Open clusters (516 bytes; the older 536-byte form in ".dst"): the log age at 100 (six
// characters, its point at 101 or 102).
void print_open_cluster(long n) {
    char record[600];
    const FixedCatalogue* c = &kOpen;
    if (!read_record(kOpen, n - 1, record, sizeof record)) {
        // The older form stands in only where the current file is not installed: a record
        // missing from the current file is not looked for in another catalogue's numbering.
        if (FILE* f = open_data_file(kOpen.file, "rb")) {
            std::fclose(f);
            return;
        }
        c = &kOpenOld;
        if (!read_record(kOpenOld, n - 1, record, sizeof record)) return;
    }
    print_canned_text(c->template_name, record);
    const std::string age = field(record, 100, 6);
    if (!age.empty() && age.find('.') != std::string::npos) {
        const double x = std::atof(age.c_str());
        if (x > 0 && x < 15) remarks_text_value(650, rounded_thousands(std::pow(10.0, x)).c_str());
    }
}

} // namespace

void print_dso_catalogue_remarks(ChartState* chart, int object_class, long n) {
    if (!remarks_claim(&chart->remarks_done, kDoneDeepSky)) return;
    double position[2] = {chart->found.ra, chart->found.dec};
    precess_position(position, position, 2000.0, chart_epoch_year(chart));
    print_position_line(position, chart->position_format, 2.908882086657216e-5);
    if (n < 1) return;
    char record[600];
    switch (object_class) {
    case 1:
        if (read_record(kHii, n + 239, record, sizeof record)) print_canned_text(kHii.template_name, record);
        break;
    case 2:
        if (read_record(kDark, n - 1, record, sizeof record)) print_canned_text(kDark.template_name, record);
        break;
    case 3:
        if (read_record(kBright, n - 1, record, sizeof record)) print_canned_text(kBright.template_name, record);
        break;
    case 4:
        // The records count within each 2000 of the designation's numbers; a multiple of 2000
        // names no record.
        if (n % 2000 == 0 || !read_record(kPlanetary, n % 2000 - 1, record, sizeof record)) break;
        print_canned_text(kPlanetary.template_name, record);
        planetary_fields(record);
        break;
    case 6:
        if (!read_record(kReflection, n - 1, record, sizeof record)) break;
        number_text(648, n);
        print_canned_text(kReflection.template_name, record);
        reflection_fields(record);
        break;
    case 7:
    case 9:
        // Rich clusters (142 bytes): the richness class at 40 (two), the distance class at 43
        // (two), the redshift at 46 (eight).
        if (!read_record(kRichClusters, n - 1, record, sizeof record)) break;
        print_canned_text(kRichClusters.template_name, record);
        number_text(565, n);
        field_text(566, record, 40, 2);
        field_text(567, record, 43, 2);
        if (field(record, 46, 8).find('.') != std::string::npos) field_text(568, record, 46, 8);
        size_from_code(chart);
        break;
    case 8:
        // Zwicky clusters (132 bytes): the distance class at 40 (twelve).
        if (!read_record(kZwicky, n - 1, record, sizeof record)) break;
        print_canned_text(kZwicky.template_name, record);
        number_text(569, chart->found.number);
        field_text(567, record, 40, 12);
        size_from_code(chart);
        break;
    case 30: print_globular(n); break;
    default:
        if (object_class > 180) print_open_cluster(n);
        break;
    }
}

bool pk2_line_matches(const char* line, const char* name) {
    const size_t length = std::strlen(line);
    if (!name || !name[0]) return false;
    if (std::strncmp(name, "PK ", 3) == 0) {
        // The designation as the first ten columns hold it, blank-padded.
        char wanted[11];
        std::snprintf(wanted, sizeof wanted, "%-10.10s", name + 3);
        char have[11];
        std::snprintf(have, sizeof have, "%-10.10s", line);
        return std::strcmp(wanted, have) == 0;
    }
    if (length <= 48) return false;
    const long number = std::atol(line + 48);
    if (name[0] == 'M' && std::strncmp(name, "MESS", 4) != 0) {
        const long m = std::atol(name + 1);
        if (m < 1 || m > 110) return false;
        const int ngc = messier_ngc_number(static_cast<int>(m));
        return ngc != 0 && line[45] == 'N' && number == ngc;
    }
    return std::strlen(name) > 3 && line[45] == name[0] && number == std::atol(name + 3) && number > 0;
}

void print_pn_remarks(ChartState* chart, const char* name) {
    if (!remarks_claim(&chart->remarks_done, kDonePlanetaryNebulae)) return;
    FILE* f = open_data_file("nebulae\\pln\\pk2", "rb");
    if (!f) return;
    char line[600];
    bool found = false;
    while (read_cut_line(line, sizeof line, f)) {
        if (pk2_line_matches(line, name)) {
            found = true;
            break;
        }
    }
    std::fclose(f);
    if (!found) return;
    print_canned_text("pk2", line);
    const std::string key = field(line, 0, 10);
    if (!key.empty()) print_notes_section("pk2", key.c_str());
}

void print_nebula_remarks(ChartState* chart, long k) {
    if (!remarks_claim(&chart->remarks_done, kDoneNebulae)) return;
    if (k < 1) return;
    FILE* f = open_data_file("nebulae\\neb.dat", "rb");
    if (!f) return;
    char line[300];
    long at = 0;
    bool found = false;
    while (read_cut_line(line, sizeof line, f))
        if (++at == k) {
            found = true;
            break;
        }
    if (!found) {
        std::fclose(f);
        return;
    }
    const long a = std::atol(line);
    const std::string name = field(line, 63, 14);
    print_canned_text("neb", line);
    // The components: lines with a mark at column 8 whose parent number at column 4 is a.
    std::rewind(f);
    int shown = 0;
    char component[300];
    while (read_cut_line(component, sizeof component, f)) {
        if (static_cast<int>(std::strlen(component)) <= 8 || component[8] == ' ') continue;
        if (std::atol(component + 4) != a) continue;
        if (shown == 0)
            if (const char* t = get_text_string(1180)) remarks_printf("%s\n", t);
        int from = 70;
        while (component[from] == ' ' && from < 85) ++from;
        const std::string text = field(component, from, 86 - from);
        remarks_data(text.c_str());
        ++shown;
        if (shown % 5 == 0)
            remarks_printf("\n");
        else
            remarks_printf("%*s", text.size() < 15 ? static_cast<int>(15 - text.size()) : 1, "");
    }
    if (shown % 5 != 0) remarks_printf("\n");
    std::fclose(f);
    if (!name.empty()) print_notes_section("neb", name.c_str());
}
