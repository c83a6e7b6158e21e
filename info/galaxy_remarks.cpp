// The galaxy information text (see galaxy_remarks.h).
#include "info/galaxy_remarks.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogs/record_lookups.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/chart/frames.h"
#include "engine/core/crunch.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/canned_templates.h"
#include "info/ngcic_remarks.h"
#include "engine/core/notes_files.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "ephemkit/constants.h"

static void print_ugc_remarks(ChartState* chart, long n);

static void print_mcg_remarks(ChartState* chart, int zone, int a, int b);

static void print_eso_remarks(ChartState* chart, long ra_seconds, int field, int number);

namespace {

constexpr double kArcminute = 2.908882086657216e-4;
constexpr int kRecordMax = kPgcRecordBuffer - 1;
constexpr int kDerivedFrom = 1275, kDerivedEnd = 1318; // columns 1275..1317
constexpr long kLastLongRecord = 169652;
constexpr long kLastShortRecord = 73197;

struct File {
    FILE* f;
    explicit File(FILE* s) : f(s) {}
    ~File() {
        if (f) std::fclose(f);
    }
};

bool read_u32(FILE* f, long index, uint32_t* out) {
    unsigned char b[4];
    if (std::fseek(f, index * 4, SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4) return false;
    *out = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

// Record n of a crunched record file into record (zero-terminated); its length, or -1.
int read_crunched_text(const char* name, long n, char* record) {
    File f(open_data_file(name, "rb"));
    if (!f.f) return -1;
    int header[2] = {};
    CrunchedFile* h = open_crunched_file(f.f, 16, header);
    if (!h) return -1;
    int length = -1;
    // The longest record must fit the buffer with the derived columns.
    if (header[1] <= kRecordMax && n >= 0 && n <= 0x7FFFFFFF) {
        if (read_crunched_record(h, reinterpret_cast<uint8_t*>(record), static_cast<int>(n), &length) != 0) length = -1;
    }
    close_crunched_file(h);
    if (length < 0) return -1;
    record[length] = 0;
    return length;
}

// A fixed-length record of a plain file; its length, or -1.
int read_plain_record(const char* name, int length, long n, char* record) {
    if (read_fixed_record_file(name, record, kPgcRecordBuffer, length, n, 0) != 0) return -1;
    return length;
}

void engine_pair(double ra_hours, double dec_degrees, double position[2]) {
    position[0] = -ra_hours * 15.0 * kDegToRad;
    position[1] = dec_degrees * kDegToRad;
}

bool column_is(const char* record, int column, char c) {
    return static_cast<int>(std::strlen(record)) > column && record[column] == c;
}

// A derived field of ten characters: whole numbers from 10 on, else one decimal. The choice
// is made on the value as it will print, so 9.96 prints 10 and not 10.0.
void put_field(char* record, int column, double value, bool whole_always) {
    char text[40];
    if (!(value >= 0) || value > 9e9) return;
    if (whole_always || std::round(value * 10.0) >= 100.0)
        std::snprintf(text, sizeof text, "%10ld", std::lround(value));
    else
        std::snprintf(text, sizeof text, "%10.1f", value);
    const size_t n = std::strlen(text);
    if (n > 10) return;
    std::memcpy(record + column, text, n);
}

// Two significant figures: the number's first two characters stay (three when the second
// is the decimal point) and its other digits become '0'.
void two_figures(char* field) {
    int k = 0;
    while (k < 10 && field[k] == ' ') ++k;
    if (k >= 10) return;
    int keep = k + 2;
    if (k + 1 < 10 && field[k + 1] == '.') keep = k + 3;
    for (int i = keep; i < 10; ++i)
        if (field[i] != ' ' && field[i] != '.') field[i] = '0';
}

// The size "major' x minor'" from a log diameter (0.1') and a log axis ratio.
// The ratio field has the diameter field's shape: its point dot_offset characters in.
std::string size_text(const char* record, int diameter_column, int ratio_column, int dot_offset) {
    const double x = std::atof(record + diameter_column);
    const double major = std::pow(10.0, x) * 0.1;
    char text[96];
    if (column_is(record, ratio_column + dot_offset, '.')) {
        const double minor = major / std::pow(10.0, std::atof(record + ratio_column));
        std::snprintf(text, sizeof text, "%.3f' x %.3f'", major, minor);
    } else {
        std::snprintf(text, sizeof text, "%.3f'", major);
    }
    return text;
}

bool has_capital_in(const char* entry, int from, int to) {
    for (int i = from; i <= to && entry[i]; ++i)
        if (std::isupper(static_cast<unsigned char>(entry[i]))) return true;
    return false;
}

// What the galaxy's other names lead to.
struct CrossNames {
    long ngcic_key = 0;
    long ugc = 0;
    int mcg[3] = {};
    bool has_mcg = false;
    int eso[2] = {};
    bool has_eso = false;
};

void print_other_names(const char* record, int size_class, CrossNames* names) {
    const int count = size_class == 0 ? 12 : 19;
    const int width = size_class == 0 ? 16 : 20;
    const int first = size_class == 0 ? 130 : 300;
    static const char* const linked[] = {"NGC ", "IC ", "MK ", "UGC ", "MCG ", "ESO ", "MESS ", "CGCG ", "IRAS", "HICK", "PGC "};
    const int length = static_cast<int>(std::strlen(record));
    for (int i = 0; i < count; ++i) {
        const int at = first + i * width;
        if (at >= length) break;
        std::string entry(record + at, static_cast<size_t>(std::min(width, length - at)));
        while (!entry.empty() && entry.back() == ' ') entry.pop_back();
        size_t lead = 0;
        while (lead < entry.size() && entry[lead] == ' ') ++lead;
        entry.erase(0, lead);
        if (entry.empty()) continue;
        for (char& c : entry)
            if (c == ')') c = '?';
        const char* e = entry.c_str();
        const char* prefix = nullptr;
        for (const char* p : linked)
            if (entry.compare(0, std::strlen(p), p) == 0) prefix = p;
        if (prefix) {
            std::string word(prefix);
            while (!word.empty() && word.back() == ' ') word.pop_back();
            remarks_printf("^%s^", word.c_str());
            remarks_data_line(e + word.size());
        } else {
            remarks_data_line(e);
        }
        if (!names->ngcic_key && std::strncmp(e, "NGC ", 4) == 0 && !has_capital_in(e, 4, 11)) {
            names->ngcic_key = std::atol(e + 4);
        } else if (!names->ngcic_key && std::strncmp(e, "IC ", 3) == 0 && !has_capital_in(e, 3, 10)) {
            const long n = std::atol(e + 3);
            if (n > 0) names->ngcic_key = 10000 + n;
        } else if (!names->ugc && std::strncmp(e, "UGC ", 4) == 0) {
            names->ugc = std::atol(e + 4);
        } else if (!names->has_mcg && std::strncmp(e, "MCG ", 4) == 0) {
            names->has_mcg = std::sscanf(e + 4, "%d-%d-%d", &names->mcg[0], &names->mcg[1], &names->mcg[2]) == 3;
        } else if (!names->has_eso && std::strncmp(e, "ESO ", 4) == 0) {
            names->has_eso = std::sscanf(e + 4, "%d-%d", &names->eso[0], &names->eso[1]) == 2;
        }
    }
}

// The RC3 entry: the compressed 365-byte records, else the 432-byte records of "rc39b".
void print_rc3(long rc3) {
    if (rc3 <= 0) return;
    char record[kPgcRecordBuffer];
    if (read_crunched_text("galaxies\\rc3\\comp_rc3.dat", rc3 - 1, record) > 0) {
        if (const char* t = get_text_string(357)) remarks_printf("%s\n", t);
        print_canned_text("rc3_new", record);
        return;
    }
    char name[40];
    std::snprintf(name, sizeof name, "galaxies\\rc3\\rc39b.%02ld", rc3 / 1200 % 100);
    if (read_plain_record(name, 432, rc3 % 1200, record) < 0) return;
    if (const char* t = get_text_string(357)) remarks_printf("%s\n", t);
    if (column_is(record, 43, '.')) remarks_text_value(355, size_text(record, 42, 47, 1).c_str());
    // The right ascension "hhmmss.s" at column 0 with its units put in.
    char ra[16] = {};
    if (std::strlen(record) >= 8) {
        std::snprintf(ra, sizeof ra, "%.2sh%.2sm%.4ss", record, record + 2, record + 4);
        remarks_text_value(428, ra);
    }
    print_canned_text("rc3", record);
}

// A B1950 position from sexagesimal columns, precessed to the chart's epoch year, as a
// position line to one arc-minute.
void print_b1950_position(ChartState* chart, const char* record, int ra_column, const char* ra_format,
                          int dec_column, const char* dec_format) {
    const int n = static_cast<int>(std::strlen(record));
    if (n <= ra_column || n <= dec_column) return;
    double position[2];
    engine_pair(parse_sexagesimal_columns(ra_format, record + ra_column),
                parse_sexagesimal_columns(dec_format, record + dec_column), position);
    precess_position(position, position, 1950.0, chart_epoch_year(chart));
    print_position_line(position, chart->position_format, kArcminute);
}

// Text `number` with the trimmed field [from, from + width) when it is not blank.
void field_text(int number, const char* record, int from, int width) {
    const int n = static_cast<int>(std::strlen(record));
    if (from >= n) return;
    std::string field(record + from, static_cast<size_t>(std::min(width, n - from)));
    while (!field.empty() && field.back() == ' ') field.pop_back();
    size_t lead = 0;
    while (lead < field.size() && field[lead] == ' ') ++lead;
    if (lead < field.size()) remarks_text_value(number, field.c_str() + lead);
}

} // namespace

long pgc_index_lookup(long n) {
    File f(open_data_file("pgc\\pgc.idx", "rb"));
    if (!f.f) return n == 1 ? 0 : -1;
    if (std::fseek(f.f, 0, SEEK_END) != 0) return -1;
    const long count = std::ftell(f.f) / 4;
    // Halving steps over the sorted numbers: the last entry below n, then one further.
    long at = -1;
    for (long step = 1L << 28; step > 0; step >>= 1) {
        const long probe = at + step;
        if (probe >= count) continue;
        uint32_t value = 0;
        if (!read_u32(f.f, probe, &value)) return -1;
        if (static_cast<long>(value) < n) at = probe;
    }
    uint32_t value = 0;
    if (at + 1 < count && read_u32(f.f, at + 1, &value) && static_cast<long>(value) == n) return at + 1;
    return -1;
}

// The size class of a record of that length.
static int pgc_size_class(int length) {
    return length <= 700 ? 0 : length <= 1270 ? 1 : 2;
}

int lookup_pgc_record(long n, char* record, double position[2]) {
    record[0] = 0;
    if (n < 1) return -1;
    if (engine_state.data_edition > 7) {
        const long index = pgc_index_lookup(n);
        if (index < 0) return -1;
        const int length = read_crunched_text("pgc\\comp_pgc.dat", index, record);
        if (length < 78) return -1;
        engine_pair(std::atof(record + 58), std::atof(record + 68), position);
        return 0;
    }
    if (n > kLastLongRecord) return -1;
    // Each look-up tries the long records first: a record missing from a partial copy does
    // not keep the next galaxy from its own.
    const int length = read_crunched_text("pgc\\comp_pgc.dat", n - 1, record);
    if (length >= 68 && record[0] != ' ') {
        engine_pair(std::atof(record + 48), std::atof(record + 58), position);
        return 0;
    }
    if (n > kLastShortRecord) return -1;
    int short_length = -1;
    if (FILE* f = open_data_file("pgc\\tablep.dat", "rb")) {
        std::fclose(f);
        short_length = read_plain_record("pgc\\tablep.dat", 607, n - 1, record);
    } else {
        short_length = read_crunched_text("pgc\\pgc.dat", n - 1, record);
    }
    if (short_length < 28 || record[0] == ' ') {
        record[0] = 0;
        return -1;
    }
    engine_pair(parse_sexagesimal_columns("224", record + 12), parse_sexagesimal_columns("c222", record + 20), position);
    return 0;
}

void fill_pgc_derived_fields(char* record) {
    const int length = static_cast<int>(std::strlen(record));
    for (int i = length; i < kDerivedEnd; ++i) record[i] = ' ';
    for (int i = kDerivedFrom; i < kDerivedEnd; ++i) record[i] = ' ';
    record[kDerivedEnd] = 0;
    bool have_modulus = true;
    double modulus = 0;
    if (record[734] == '.')
        modulus = std::atof(record + 728);
    else if (record[724] == '.')
        modulus = std::atof(record + 718);
    else
        have_modulus = false;
    if (have_modulus) {
        const double megaparsecs = std::pow(10.0, 0.2 * modulus) * 10.0 * 1e-6;
        put_field(record, 1278, megaparsecs, false);
        put_field(record, 1288, megaparsecs * 3.26, false);
    }
    if (record[744] == '.') {
        const double absolute = std::atof(record + 738);
        const double suns = std::pow(10.0, 0.4 * (5.45 - absolute));
        put_field(record, 1298, suns * 1e-9, true);
        put_field(record, 1308, suns * 4.3478260869565216e-11, false);
    }
    for (int i = kDerivedFrom; i < kDerivedEnd; ++i)
        if (static_cast<unsigned char>(record[i]) < 32) record[i] = ' ';
    for (int column : {1278, 1288, 1298, 1308}) two_figures(record + column);
}

void print_galaxy_remarks(ChartState* chart, long pgc) {
    if (!remarks_claim(&chart->remarks_done, kDoneGalaxies)) return;
    char record[kPgcRecordBuffer];
    double position[2];
    if (lookup_pgc_record(pgc, record, position) != 0) return;
    const int size_class = pgc_size_class(static_cast<int>(std::strlen(record)));
    if (size_class == 2) fill_pgc_derived_fields(record);
    if (size_class > 0) print_position_line(position, chart->position_format, kArcsecToRad);
    char name[16];
    std::snprintf(name, sizeof name, "pgc%d", size_class == 0 ? 92 : size_class == 1 ? 96 : 99);
    print_canned_text(name, record);

    static const int diameter_columns[3] = {109, 158, 168};
    static const int dot_offsets[3] = {1, 6, 6};
    static const int ratio_columns[3] = {116, 174, 184};
    if (column_is(record, diameter_columns[size_class] + dot_offsets[size_class], '.'))
        remarks_text_value(355, size_text(record, diameter_columns[size_class], ratio_columns[size_class], dot_offsets[size_class]).c_str());

    CrossNames names;
    print_other_names(record, size_class, &names);
    if (size_class > 0 && std::strlen(record) > 205) print_rc3(std::atol(std::string(record + 200, 6).c_str()));

    if (names.ngcic_key && remarks_claim(&chart->remarks_done, kDoneNgcIcCross))
        print_ngcic_remarks(chart, names.ngcic_key);
    if (names.ugc) print_ugc_remarks(chart, names.ugc);
    if (names.has_mcg) print_mcg_remarks(chart, names.mcg[0], names.mcg[1], names.mcg[2]);
    if (names.has_eso) {
        double b1950[2];
        precess_position(b1950, position, 2000.0, 1950.0);
        double ra = std::fmod(-b1950[0], 2.0 * kPi);
        if (ra < 0) ra += 2.0 * kPi;
        print_eso_remarks(chart, static_cast<long>(ra * 13750.987083139758), names.eso[0], names.eso[1]);
    }
}

// UGC records (83 bytes): the number at 4, the component letter at 9, the B1950 position
// "hhmm.m" at 11 and "+ddmm" at 17; diameters at 23 and 29 (five characters each), the
// magnitude at 35 (four), the position angle at 40 (three), the type at 44 (ten) and the
// inclination class at 55 (one).
static void print_ugc_remarks(ChartState* chart, long n) {
    char record[120];
    if (n < 1 || read_ugc_record(static_cast<int>(n), 0, record, sizeof record) != 0) return;
    print_canned_text("ugc", record);
    print_b1950_position(chart, record, 11, "24", 17, "c22");
    const int length = static_cast<int>(std::strlen(record));
    auto field = [&](int from, int width) {
        std::string f = from < length ? std::string(record + from, static_cast<size_t>(std::min(width, length - from))) : "";
        while (!f.empty() && f.back() == ' ') f.pop_back();
        size_t lead = 0;
        while (lead < f.size() && f[lead] == ' ') ++lead;
        return f.substr(lead);
    };
    const std::string major = field(23, 5), minor = field(29, 5);
    if (!major.empty() && !minor.empty()) remarks_text_values(350, major.c_str(), minor.c_str());
    field_text(351, record, 35, 4);
    field_text(352, record, 40, 3);
    field_text(353, record, 44, 10);
    field_text(354, record, 55, 1);
    print_notes_by_number("ugc", n);
}

// MCG records: the name at 14 (ten characters), the B1950 position "hhmmss" at 24 and
// "+ddmm" at 31.
static void print_mcg_remarks(ChartState* chart, int zone, int a, int b) {
    char record[400];
    if (find_mcg_record(zone, a, b, record, sizeof record) != 0) return;
    print_canned_text("mercg", record);
    print_b1950_position(chart, record, 24, "222", 31, "c22");
    const int length = static_cast<int>(std::strlen(record));
    if (length > 14) {
        std::string name(record + 14, static_cast<size_t>(std::min(10, length - 14)));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty()) remarks_data_line(name.c_str());
    }
}

// ESO-Uppsala records (190 bytes): the B1950 position "hhmmss" at 0 and "+ddmm.m" at 6, the
// diameter at 30 (five), the type at 36 (ten), the position angle at 47 (three), the surface
// brightness at 51 (five) and the magnitude at 57 (five).
static void print_eso_remarks(ChartState* chart, long ra_seconds, int field, int number) {
    char record[220];
    if (find_eso_uppsala_record(ra_seconds, field, number, record, sizeof record) != 0) return;
    print_canned_text("eso/uppsala", record);
    print_b1950_position(chart, record, 0, "222", 6, "c24");
    field_text(358, record, 30, 5);
    field_text(353, record, 36, 10);
    field_text(352, record, 47, 3);
    field_text(361, record, 51, 5);
    field_text(351, record, 57, 5);
}
