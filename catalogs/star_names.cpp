// Star designations and common names from the name files of the data paths. Relies on the
// constellation table, the language rule for list files, the tracked heap, and the Hipparcos
// record reader of the information texts for the places of named stars.
#include "catalogs/star_names.h"

#include "catalogs/hipparcos_records.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/core/language_files.h"
#include "platform/ascii_case.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "ephemkit/constants.h"

namespace {

// The 24 Greek letters in three characters; letter k (1..24) is at 3 (k - 1).
constexpr char kGreek[] = "alpbetgamdelepszetetatheiotkaplammu nu xi omipi rhosigtauupsphichipsiome";
// Spellings of the letters that other catalogues use (SIMBAD's "alf Ori"), with their numbers.
constexpr struct {
    const char* name;
    int letter;
} kGreekAliases[] = {{"alf", 1}, {"ksi", 14}, {"khi", 22}};
// The letters' names in full ("alpha Cen", "Delta Cep"), letter k at k - 1.
constexpr const char* kGreekNames[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta",
                                       "iota", "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi",
                                       "rho", "sigma", "tau", "upsilon", "phi", "chi", "psi", "omega"};

constexpr long kGazIndexOffset = 264;  // 89 int16 first-record indexes
constexpr long kGazRecordOffset = 442; // 8-byte records in constellation order

// Latin-1 upper-case letters to lower case (0xD7, the multiplication sign, stays).
unsigned char lower_latin1(unsigned char c) {
    if (c < 0x80) return static_cast<unsigned char>(ascii_tolower(c));
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    return c;
}

// A name of the file (a: its letters of the DOS character set, which the installed list uses
// where the program keeps a Latin-1 code for its own glyphs, read as their Latin-1 letters)
// against a typed Latin-1 name (b), case ignored.
bool same_name(const char* a, size_t a_length, const char* b) {
    size_t i = 0;
    for (; i < a_length && b[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(a[i]);
        const int letter = c >= 0x80 && c < 0xA6 ? map_special_char(c) : c;
        if (lower_latin1(static_cast<unsigned char>(letter)) != lower_latin1(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a_length && !b[i];
}

int greek_letter(const char* word) {
    char padded[3] = {' ', ' ', ' '};
    for (int i = 0; i < 3 && word[i]; ++i) padded[i] = static_cast<char>(ascii_tolower(static_cast<unsigned char>(word[i])));
    if (std::strlen(word) > 3) {
        for (int k = 0; k < 24; ++k)
            if (ascii_strcasecmp(word, kGreekNames[k]) == 0) return k + 1;
        return 0;
    }
    for (int k = 0; k < 24; ++k)
        if (std::memcmp(kGreek + 3 * k, padded, 3) == 0) return k + 1;
    for (const auto& alias : kGreekAliases)
        if (std::memcmp(alias.name, padded, 3) == 0) return alias.letter;
    return 0;
}

int16_t get16(const unsigned char* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Splits "first second" (blanks around and between); false unless exactly two words.
bool two_words(const char* text, char* first, char* second, size_t size) {
    char extra[2];
    char format[32];
    std::snprintf(format, sizeof format, "%%%zus %%%zus %%1s", size - 1, size - 1);
    return std::sscanf(text, format, first, second, extra) == 2;
}

} // namespace

// An 8-byte record of "text\stars.gaz" -> engine pair.
static void unpack_gaz_position(const unsigned char record[8], double position[2]) {
    const unsigned v = static_cast<unsigned>(record[4] | (record[5] << 8));
    position[0] = (65535.0 - v) * kPi / 32768.0;
    position[1] = get16(record + 6) * kPi / 65536.0;
}

// "text\stars.gaz" positioned at constellation c's first record, with its record count; null
// when the file is missing or damaged, or c is out of range.
static FILE* open_constellation_stars(int constellation, int* count) {
    *count = 0;
    if (constellation < 0 || constellation >= kConstellationCount) return nullptr;
    FILE* f = open_local_copy("text\\stars.gaz", "!rb");
    if (!f) return nullptr;
    unsigned char index[4];
    if (std::fseek(f, kGazIndexOffset + 2L * constellation, SEEK_SET) != 0 ||
        std::fread(index, 1, 4, f) != 4) {
        std::fclose(f);
        return nullptr;
    }
    const int first = get16(index), end = get16(index + 2);
    if (first < 0 || end < first || std::fseek(f, kGazRecordOffset + 8L * first, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    *count = end - first;
    return f;
}

int find_bayer_star(const char* text, double position[2]) {
    char word[32], abbreviation[32];
    if (!text || !two_words(text, word, abbreviation, sizeof word)) return -5;
    const int constellation = std::strlen(abbreviation) == 3 ? constellation_index(abbreviation) : -1;
    if (constellation < 0) return -1;
    int letter = 0, superscript = 0, flamsteed = 0;
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
        flamsteed = std::atoi(word);
    } else {
        size_t n = std::strlen(word);
        if (n > 1 && std::isdigit(static_cast<unsigned char>(word[n - 1]))) {
            superscript = word[n - 1] - '0';
            word[--n] = 0;
        }
        letter = greek_letter(word);
        if (!letter) return -2;
    }
    int count = 0;
    FILE* f = open_constellation_stars(constellation, &count);
    if (!f) return -3;
    int result = -4;
    unsigned char record[8];
    // A letter without its superscript names the first star of that letter ("alp Cen" is
    // alp1 Cen) when no star has the letter alone.
    bool first_of_letter = false;
    double first[2] = {0, 0};
    for (int i = 0; i < count && std::fread(record, 1, 8, f) == 8; ++i) {
        const bool match = flamsteed ? record[2] == flamsteed
                                     : record[0] == letter && record[1] == superscript;
        if (match) {
            unpack_gaz_position(record, position);
            result = 0;
            break;
        }
        if (!flamsteed && !superscript && record[0] == letter && record[1] == 1 && !first_of_letter) {
            unpack_gaz_position(record, first);
            first_of_letter = true;
        }
    }
    std::fclose(f);
    if (result != 0 && first_of_letter) {
        position[0] = first[0];
        position[1] = first[1];
        result = 0;
    }
    return result;
}

// The place of one "common2.nam" line: its Hipparcos record moved to jd, or else the line's
// own RA (0.1 s of time) and dec (arc seconds) at column 35. 0.
static int common_star_position(const char* line, double position[2], double jd) {
    char record[460];
    if (lookup_hip_comp_record(std::atoi(line), record, position, jd) == 0) return 0;
    const size_t length = std::strlen(line);
    double ra = 0, dec = 0;
    if (length > 35) std::sscanf(line + 35, "%lf %lf", &ra, &dec);
    position[0] = ra * -7.27220521664304e-6; // 0.1 s of time
    position[1] = dec * kArcsecToRad; // arc seconds
    return 0;
}

int find_common_star_name(const char* name, double position[2], double jd) {
    if (!name || !*name) return -1;
    FILE* f = open_language_text("common2.nam");
    if (!f) return -1;
    char line[512];
    int version = 0;
    if (std::fgets(line, sizeof line, f) && std::strlen(line) > 4) version = std::atoi(line + 4);
    const size_t names_at = version == 2 ? 50 : 22;
    int result = -1;
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n")] = 0;
        if (std::strlen(line) <= names_at) continue;
        // Names separated by ';' and the one character after it.
        for (const char* p = line + names_at; *p;) {
            const char* end = std::strchr(p, ';');
            const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
            if (n && same_name(p, n, name)) {
                common_star_position(line, position, jd);
                result = 0;
            }
            if (!end) break;
            p = end[1] ? end + 2 : end + 1;
        }
    }
    std::fclose(f);
    return result;
}

std::vector<std::string> common_star_names() {
    std::vector<std::string> names;
    FILE* f = open_language_text("common2.nam");
    if (!f) return names;
    char line[512];
    int version = 0;
    if (std::fgets(line, sizeof line, f) && std::strlen(line) > 4) version = std::atoi(line + 4);
    const size_t names_at = version == 2 ? 50 : 22;
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n")] = 0;
        if (std::strlen(line) <= names_at) continue;
        for (const char* p = line + names_at; *p;) {
            const char* end = std::strchr(p, ';');
            const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
            std::string name;
            for (size_t i = 0; i < n; ++i) {
                const unsigned char c = static_cast<unsigned char>(p[i]);
                name += static_cast<char>(c >= 0x80 && c < 0xA6 ? map_special_char(c) : c);
            }
            if (!name.empty()) names.push_back(name);
            if (!end) break;
            p = end[1] ? end + 2 : end + 1;
        }
    }
    std::fclose(f);
    return names;
}

int find_dm_star(const char* text, double position[2]) {
    static const struct {
        char prefix[3];
        int low, high, base; // zones after the shift; entry = base - zone
    } kCatalogues[] = {{"CP", -90, -19, -19}, {"CD", -90, -23, 49}, {"SD", -24, -2, 138}, {"BD", -2, 89, 252}};
    if (!text || !text[0] || !text[1]) return -1;
    int which = -1;
    for (int i = 0; i < 4; ++i)
        if (ascii_toupper(static_cast<unsigned char>(text[0])) == kCatalogues[i].prefix[0] &&
            ascii_toupper(static_cast<unsigned char>(text[1])) == kCatalogues[i].prefix[1])
            which = i;
    if (which < 0) return -1;
    const char* p = text + 2;
    while (*p == ' ') ++p;
    int zone = 0, number = 0;
    if (std::sscanf(p, "%d %d", &zone, &number) != 2) return -2;
    const int written = zone;
    if (*p == '-') zone -= 1; // "-0" is the zone south of the equator
    if (which == 3 && written < -1) which = 2;
    const auto& c = kCatalogues[which];
    if (zone < c.low || zone > c.high) return -4;
    const int entry = c.base - zone;
    FILE* f = open_data_file("dm\\dm.dat", "rb");
    if (!f) return -5;
    unsigned char counts[510];
    int result = -6;
    if (std::fread(counts, 1, sizeof counts, f) == sizeof counts && entry >= 0 && entry < 255) {
        const int in_zone = get16(counts + 2 * entry);
        if (number > 0 && number <= in_zone) {
            long k = number;
            for (int i = 0; i < entry; ++i) k += get16(counts + 2 * i);
            unsigned char raw[4];
            if (std::fseek(f, (101 + k) * 5, SEEK_SET) == 0 && std::fread(raw, 1, 4, f) == 4) {
                const uint32_t g = static_cast<uint32_t>(raw[0]) | (static_cast<uint32_t>(raw[1]) << 8) |
                                   (static_cast<uint32_t>(raw[2]) << 16) | (static_cast<uint32_t>(raw[3]) << 24);
                const uint32_t r = g % 950400;
                const long t = static_cast<long>((r % 11) % 10 + 10 * (r / 11)); // 0.1 s of time
                const long d = static_cast<long>((g / 950400) % 640) + 600L * zone - 20; // 0.1'
                position[0] = -(t * 7.272205216643039e-6);
                position[1] = d * 2.908882086657216e-5;
                result = 0;
            }
        }
    }
    std::fclose(f);
    return result;
}

NamedStar** list_constellation_stars(int constellation, int* count) {
    *count = 0;
    int n = 0;
    FILE* f = open_constellation_stars(constellation, &n);
    if (!f) return nullptr;
    const size_t size = static_cast<size_t>(n) * (sizeof(NamedStar*) + sizeof(NamedStar));
    auto** block = static_cast<NamedStar**>(TRACKED_CALLOC(size ? size : 1));
    if (!block) {
        std::fclose(f);
        return nullptr;
    }
    auto* entries = reinterpret_cast<NamedStar*>(block + n);
    unsigned char record[8];
    int filled = 0;
    while (filled < n && std::fread(record, 1, 8, f) == 8) {
        NamedStar& e = entries[filled];
        const int letter = record[0], superscript = record[1], flamsteed = record[2];
        if (letter >= 1 && letter <= 24) {
            char head[5] = {kGreek[3 * (letter - 1)], kGreek[3 * (letter - 1) + 1],
                            kGreek[3 * (letter - 1) + 2],
                            static_cast<char>(superscript >= 1 && superscript <= 9 ? '0' + superscript : ' '), 0};
            if (flamsteed)
                std::snprintf(e.text, sizeof e.text, "%s (fl. %d)", head, flamsteed);
            else
                std::snprintf(e.text, sizeof e.text, "%s", head);
        } else {
            std::snprintf(e.text, sizeof e.text, "fl. %d", flamsteed);
        }
        double position[2];
        unpack_gaz_position(record, position);
        e.ra = position[0];
        e.dec = position[1];
        block[filled] = &e;
        ++filled;
    }
    std::fclose(f);
    *count = filled;
    return block;
}

char* load_common_name_text() {
    // Without the file the star labels only go without their common names: no message.
    FILE* f = open_language_text("comm_lab.nam", false);
    if (!f) return nullptr;
    char* text = nullptr;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        std::rewind(f);
        if (size >= 0) {
            text = static_cast<char*>(TRACKED_ALLOC(static_cast<size_t>(size) + 1));
            if (text) text[std::fread(text, 1, static_cast<size_t>(size), f)] = 0;
        }
    }
    std::fclose(f);
    return text;
}
