// The merge of downloaded orbital elements into the element file. See element_merge.h.
// Converted lines use the element-file columns: name 0-41, date "%8.5lf %2d %4d" at 43, mean
// anomaly at 60, q e i w node from 72, equinox at 131, H or M1 at 141, G or K at 146, type
// letter at 152.
#include "platform/ascii_case.h"
#include "solar/element_merge.h"
#include "solar/orbit_elements.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/orbits.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"
#include "engine/core/text_lines.h"

static const char* skip_comet_prefix(const char* text);

namespace {

constexpr int kWork = 200;

int base62(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 36;
    return -1;
}

// A whole line with its line end (a last line without one gets "\n"); false at the end.
bool read_whole_line(FILE* f, std::string* out) {
    if (!read_line_with_end(*out, f)) return false;
    if (out->back() != '\n') out->push_back('\n');
    return true;
}

// Writes text at column col of the work buffer (no terminator kept inside the line).
void put(char* buf, int col, const char* text, int max = kWork) {
    for (int k = 0; text[k] && col + k < max - 1; ++k) buf[col + k] = text[k];
}

void put_field(char* buf, int col, const std::string& line, int from, int width) {
    for (int k = 0; k < width; ++k)
        buf[col + k] = from + k < static_cast<int>(line.size()) && line[from + k] != '\r' && line[from + k] != '\n' ? line[from + k] : ' ';
}

// The designation's normal form of a converted or stored line, empty for none.
std::string normal_form(const char* line) {
    char name[48];
    std::snprintf(name, sizeof name, "%.42s", line);
    char out[32];
    return normalize_designation(name, out) ? std::string(skip_comet_prefix(out)) : std::string();
}

bool equal_nocase(const char* a, const char* b, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        if (ascii_tolower(static_cast<unsigned char>(a[k])) != ascii_tolower(static_cast<unsigned char>(b[k]))) return false;
        if (!a[k]) return true;
    }
    return true;
}

int convert_mpc_line(char* out, const std::string& s) {
    const char* p = s.c_str();
    std::memset(out, ' ', 153);
    char designation[32];
    unpack_designation(designation, sizeof designation, p);
    put(out, 0, designation);
    // Epoch: century letter, two year digits, month character, day character.
    const char* e = p + 19;
    const int day = e[4] >= 'A' ? e[4] - 55 : e[4] - '0';
    const int month = e[3] >= 'A' ? e[3] - 55 : e[3] - '0';
    char text[32];
    std::snprintf(text, sizeof text, "%2d", day);
    put(out, 43, text);
    out[45] = '.';
    std::snprintf(text, sizeof text, "%2d", month);
    put(out, 52, text);
    const int century = e[0] - 'A' + 10; // 'I' 18, 'J' 19, 'K' 20
    std::snprintf(text, sizeof text, "%2d%c%c", century, e[1], e[2]);
    put(out, 55, text);
    put_field(out, 60, s, 25, 7);
    const double ecc = std::atof(p + 57), a = s.size() > 65 ? std::atof(p + 65) : 0.0;
    std::snprintf(text, sizeof text, "%9.5lf", a * (1 - ecc));
    put(out, 72, text);
    put_field(out, 86, s, 57, 7);
    put_field(out, 96, s, 49, 7);
    put_field(out, 108, s, 33, 7);
    put_field(out, 120, s, 41, 7);
    put(out, 132, "2000.");
    put_field(out, 141, s, 8, 4);
    put_field(out, 147, s, 14, 4);
    out[152] = 'A';
    out[153] = '\n';
    out[154] = 0;
    return 1;
}

const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";

int convert_block(char* out, FILE* src) {
    std::string name;
    if (!read_whole_line(src, &name)) return 0;
    size_t start = name.find_first_not_of(' ');
    name = start == std::string::npos ? "" : name.substr(start);
    for (size_t k = 0; k < name.size(); ++k)
        if (static_cast<unsigned char>(name[k]) < 32) {
            name.resize(k);
            break;
        }
    std::memset(out, ' ', 153);
    put(out, 0, name.substr(0, 41).c_str());
    put(out, 132, "2000.0");
    put(out, 62, "0.");
    out[153] = 0;
    double a = 0.0, e = 0.0;
    char perihelion[17] = "";
    std::string reference;
    std::string l;
    for (int k = 0; k < 10 && read_whole_line(src, &l); ++k) {
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        if (l.compare(0, 11, "Reference: ") == 0) reference = l.substr(10);
        if (l.compare(0, 5, "From ") == 0) break;
        if (l.size() <= 32) continue;
        bool perihelion_line = l.compare(0, 14, "   Perihelion ") == 0;
        const char* date = l.compare(0, 6, "Epoch ") == 0 ? l.c_str() + 6 : perihelion_line ? l.c_str() + 14 : l.compare(0, 2, "T ") == 0 ? l.c_str() + 2 : nullptr;
        if (date) {
            int year = 0;
            char word[16] = "";
            double day = 0;
            if (std::sscanf(date, "%d%15s%lf", &year, word, &day) == 3) {
                for (int m = 0; m < 12; ++m)
                    if (equal_nocase(word, kMonths + 3 * m, 3)) {
                        char text[32];
                        std::snprintf(text, sizeof text, "%8.5lf %2d %4d", day, m + 1, year);
                        put(out, 43, text);
                        out[59] = ' ';
                        if (perihelion_line) std::memcpy(perihelion, out + 43, 16);
                    }
            }
        } else if (l.compare(22, 12, "   (2000.0) ") == 0) {
            if (l.compare(0, 2, "M ") == 0) put_field(out, 60, l, 2, 9);
            else if (perihelion[0]) std::memcpy(out + 43, perihelion, 16);
            if (l.compare(0, 2, "q ") == 0) put_field(out, 72, l, 2, 11);
        }
        if (l.compare(17, 9, "  Peri.  ") == 0 || l.compare(15, 10, " Arg.lat. ") == 0) {
            put_field(out, 108, l, 26, 9);
            if (l.compare(0, 2, "n ") == 0) {
                const double n = std::atof(l.c_str() + 3);
                if (n > 0) a = std::pow(0.9856076686014251 / n, 2.0 / 3.0);
            }
        }
        if (l.compare(17, 9, "  Node   ") == 0) {
            put_field(out, 120, l, 26, 9);
            if (l.compare(0, 2, "a ") == 0) a = std::atof(l.c_str() + 2);
        }
        if (l.compare(17, 9, "  Incl.  ") == 0) {
            put_field(out, 96, l, 26, 9);
            put_field(out, 86, l, 4, 9);
            e = std::atof(l.c_str() + 4);
        }
        if (l[0] == 'P' && l.size() > 19 && l[19] == 'H' && ((l.size() > 32 && l[32] == 'G') || (l.size() > 38 && l[38] == 'G'))) {
            put_field(out, 141, l, 23, 4);
            put_field(out, 147, l, l.size() > 38 && l[38] == 'G' ? 42 : 36, 4);
            out[152] = 'A';
            break;
        }
    }
    if (a != 0.0) {
        char text[32];
        std::snprintf(text, sizeof text, "%11.7f", a * (1 - e));
        put(out, 72, text);
        out[83] = ' ';
    }
    std::string tail = reference.substr(0, kWork - 156);
    for (size_t k = 0; k < tail.size(); ++k)
        if (static_cast<unsigned char>(tail[k]) < 32) tail.resize(k);
    std::memcpy(out + 153, tail.c_str(), tail.size());
    out[153 + tail.size()] = '\r';
    out[154 + tail.size()] = '\n';
    out[155 + tail.size()] = 0;
    return 1;
}


// Columns from..to of a line, trailing blanks and control characters removed.
std::string trimmed_columns(const std::string& line, size_t from, size_t to) {
    std::string out = from < line.size() ? line.substr(from, to + 1 - from) : std::string();
    while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
    return out;
}

// One entry of a numbered comet list: its number, epoch and reference on the first line, the
// designation at 17-36 and the name at 38-67, then the equinox line, four lines not read,
// "T q e", "w node i" and the magnitude line (after a line whose number at column 12 is 0).
int convert_numbered_comet(char* out, const std::string& first, FILE* src) {
    const long number = std::atol(first.c_str());
    std::string reference = first.substr(12, 4) + "/" + first.substr(9, 3) + first.substr(6, 2);
    std::string name = trimmed_columns(first, 38, 67) + " (" + trimmed_columns(first, 17, 36) + ")";
    std::memset(out, ' ', 153);
    // The name keeps to its columns: one running on would take the date's place.
    put(out, 0, name.substr(0, 42).c_str());
    std::string l;
    if (!read_whole_line(src, &l)) return 0;
    put_field(out, 131, l, 0, 9);
    for (int k = 0; k < 4; ++k)
        if (!read_whole_line(src, &l)) return 0;
    double t = 0, q = 0, e = 0, w = 0, node = 0, incl = 0;
    if (!read_whole_line(src, &l) || std::sscanf(l.c_str(), "%lf %lf %lf", &t, &q, &e) != 3) return 0;
    if (!read_whole_line(src, &l) || std::sscanf(l.c_str(), "%lf %lf %lf", &w, &node, &incl) != 3) return 0;
    if (!read_whole_line(src, &l)) return 0;
    if (l.size() <= 12 || std::atof(l.c_str() + 12) == 0.0)
        if (!read_whole_line(src, &l)) return 0;
    const std::string& magnitudes = l;
    // The date as the element-line reader takes it: day with its fraction, month, year, in
    // the Julian calendar before 1583.
    long year = 0;
    int month = 0;
    double day = 0;
    jd_to_year_month_day(t, &year, &month, &day, 0);
    if (year < 1583) jd_to_year_month_day(t, &year, &month, &day, 1);
    char text[96];
    std::snprintf(text, sizeof text, "%8.5lf %2d %4ld", day, month, year);
    put(out, 43, text);
    std::snprintf(text, sizeof text, "TMB %04ld ", number);
    put(out, 60, text);
    std::snprintf(text, sizeof text, "%11.6lf%12.6lf%10.4lf%12.4lf%12.4lf", q, e, incl, w, node);
    put(out, 71, text, 131);
    put_field(out, 141, magnitudes, 0, 4);
    const double k = magnitudes.size() > 6 ? 0.4 * std::atof(magnitudes.c_str() + 6) : 0.0;
    std::snprintf(text, sizeof text, "%4.1lf    ", k);
    put(out, 146, text);
    reference.erase(std::remove_if(reference.begin(), reference.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < ' '; }),
                    reference.end());
    out[153] = ' '; // the reference follows the element columns on the same line
    std::snprintf(out + 154, kWork - 154, "%.40s\n", reference.c_str());
    for (int c = 0; c < 153; ++c)
        if (!out[c]) out[c] = ' ';
    return 1;
}

// The MPC's one-line comet form (the comet orbit export, columns counted from 0): perihelion
// year 14-17, month 19-20, day 22-28 (TT), q 30-38 (AU), e 41-48, argument of perihelion
// 51-58, node 61-68 and inclination 71-78 (degrees, J2000), epoch 81-88, H 91-94, G 96-99,
// designation and name 102-157, reference 159-167.
bool is_mpc_comet_line(const std::string& s, size_t n) {
    auto digits = [&s](size_t from, size_t count) {
        for (size_t k = from; k < from + count; ++k)
            if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
        return true;
    };
    return n >= 103 && std::isalpha(static_cast<unsigned char>(s[4])) && digits(14, 4) && s[18] == ' ' &&
           digits(19, 2) && s[21] == ' ' && s[24] == '.' && s[32] == '.' && s[42] == '.' && s[54] == '.' &&
           s[64] == '.' && s[74] == '.' && s[101] == ' ' && s[102] != ' ';
}

int convert_mpc_comet_line(char* out, const std::string& s) {
    std::memset(out, ' ', 153);
    put(out, 0, trimmed_columns(s, 102, 157).substr(0, 42).c_str());
    const int year = std::atoi(s.substr(14, 4).c_str()), month = std::atoi(s.substr(19, 2).c_str());
    const double day = std::atof(s.substr(22, 7).c_str());
    double q = 0, e = 0, w = 0, node = 0, incl = 0;
    if (month < 1 || month > 12 || std::sscanf(s.c_str() + 30, "%lf %lf %lf %lf %lf", &q, &e, &w, &node, &incl) != 5)
        return 0;
    char text[96];
    std::snprintf(text, sizeof text, "%8.5lf %2d %4d", day, month, year);
    put(out, 43, text);
    std::snprintf(text, sizeof text, "%11.6lf%12.6lf%10.4lf%12.4lf%12.4lf", q, e, incl, w, node);
    put(out, 71, text, 131);
    put(out, 131, " 2000.0");
    put_field(out, 141, s, 91, 4);
    put_field(out, 146, s, 96, 4);
    out[153] = ' ';
    std::snprintf(out + 154, kWork - 154, "%.40s\n", trimmed_columns(s, 159, 167).c_str());
    for (int c = 0; c < 153; ++c)
        if (!out[c] || static_cast<unsigned char>(out[c]) < ' ') out[c] = ' ';
    return 1;
}

} // namespace

// The text after a leading "C/" or "P/".
static const char* skip_comet_prefix(const char* text) {
    if (text[0] && text[1] == '/' && (text[0] == 'C' || text[0] == 'P')) return text + 2;
    return text;
}

void unpack_designation(char* out, size_t size, const char* p) {
    out[0] = 0;
    if (std::strlen(p) < 7) return;
    if (p[0] == '~' && p[5] == ' ') { // numbers from 620,000: four base-62 digits after '~'
        long n = 0;
        for (int k = 1; k <= 4; ++k) {
            const int d = base62(static_cast<unsigned char>(p[k]));
            if (d < 0) return;
            n = n * 62 + d;
        }
        std::snprintf(out, size, "(%ld)", 620000 + n);
        return;
    }
    if (std::isdigit(static_cast<unsigned char>(p[4])) && p[5] == ' ') {
        const int head = base62(static_cast<unsigned char>(p[0]));
        if (head < 0) return;
        long n = head * 10000L;
        for (int k = 1; k <= 4; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(p[k]))) return;
            n += (p[k] - '0') * static_cast<long>(std::pow(10, 4 - k));
        }
        std::snprintf(out, size, "(%ld)", n);
        return;
    }
    if (p[0] == 'I' || p[0] == 'J' || p[0] == 'K') {
        const char* century = p[0] == 'I' ? "18" : p[0] == 'J' ? "19" : "20";
        const int cycle = base62(static_cast<unsigned char>(p[4])) * 10 + (p[5] - '0');
        char cycle_text[12] = "";
        if (cycle > 0) std::snprintf(cycle_text, sizeof cycle_text, "%d", cycle);
        const char second[2] = {p[6] != '0' ? p[6] : '\0', '\0'};
        std::snprintf(out, size, "%s%c%c%c%s%s", century, p[1], p[2], p[3], second, cycle_text);
        return;
    }
    if (p[0] == 'P' || p[0] == 'T') {
        size_t k = 1;
        while (p[k] && p[k] != ' ' && p[k] != '*' && k < size) ++k;
        std::snprintf(out, size, "%.*s", static_cast<int>(k - 1), p + 1);
    }
}

void add_periodic_prefix(char* line) {
    if (std::strncmp(line, "P/", 2) == 0 || std::strlen(line) < 42) return;
    char normal[32];
    if (normalize_designation(line, normal) && normal[1] == '/') return; // already names its kind
    for (int k = 0; k < 39; ++k)
        if ((line[k] == '(' && line[k + 1] == 'P') || (line[k] == 'P' && line[k + 1] == ')')) {
            std::memmove(line + 2, line, 40);
            line[0] = 'P';
            line[1] = '/';
            return;
        }
}

// The index of the element line that names the same object as the converted line, or -1.
static int find_matching_element_line(const char* converted, const std::vector<std::string>& lines, int count) {
    const std::string form = normal_form(converted);
    if (!form.empty())
        for (int i = 0; i < count; ++i)
            if (normal_form(lines[i].c_str()) == form) return i;
    int open = -1, close = -1;
    for (int k = 0; k < 42 && converted[k]; ++k) {
        if (converted[k] == '(') open = k;
        if (converted[k] == ')') close = k;
    }
    // The parenthesised word must be a number or a periodic-comet number ("(433)", "(29P)"):
    // discoverers' names such as "(PANSTARRS)" are shared by many objects.
    bool numbered_word = open >= 0 && close > open + 1;
    for (int k = open + 1; numbered_word && k < close; ++k)
        numbered_word = std::isdigit(static_cast<unsigned char>(converted[k])) || (k == close - 1 && converted[k] == 'P' && k > open + 1);
    for (int j = 0; j < count; ++j) {
        const std::string& l = lines[j];
        if (l.size() >= 42 && equal_nocase(l.c_str(), converted, 42)) return j;
        if (numbered_word && close < 42) {
            const size_t len = close - open + 1;
            for (size_t k = 0; k + len <= 42 && k + len <= l.size(); ++k)
                if (equal_nocase(l.c_str() + k, converted + open, len)) return j;
        }
    }
    return -1;
}

// 1 when line (with the lines read after it from source) became an element line in out
// (at least 200 bytes), 0 when it is not an entry.
static int convert_element_entry(char* out, const char* line_text, FILE* source) {
    const std::string s = line_text;
    std::string bare = s;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
    const size_t n = bare.size();
    if (n >= 137 && s[136] == '.' && s[0] != '<' && s[42] == ' ' && s[45] == '.' && s[54] == ' ') {
        std::snprintf(out, kWork, "%s", s.substr(0, kWork - 2).c_str());
        if (out[std::strlen(out) - 1] != '\n') std::strcat(out, "\n");
        if (out[59] != ' ') {
            std::memmove(out + 55, out + 56, 5);
            out[60] = ' ';
        }
        return 1;
    }
    if (n > 80 && s[10] == '.' && s[15] == '.' && std::isdigit(static_cast<unsigned char>(s[11])) &&
        std::isdigit(static_cast<unsigned char>(s[16])) && s[7] == ' ' && s[12] == ' ' && s[18] == ' ' && s[24] == ' ')
        return convert_mpc_line(out, s);
    if (is_mpc_comet_line(bare, n)) return convert_mpc_comet_line(out, bare);
    if (bare == "Orbital elements:") return convert_block(out, source);
    if (n > 77 && s.compare(68, 10, " K. Tamsel") == 0) return convert_numbered_comet(out, s, source);
    return 0;
}

int merge_element_file(const char* target, const char* source, std::string* said) {
    const time_t started = std::time(nullptr);
    // A first merge starts from the installed element file when the working folder has none.
    FILE* t = open_path(target, "rb");
    if (!t) t = open_data_file(target, "c0rb");
    if (!t) return -1;
    FILE* src = open_path(source, "rb");
    if (!src) {
        std::fclose(t);
        return -2;
    }
    std::string line;
    read_whole_line(t, &line);
    long stated = std::atol(line.c_str());
    std::vector<std::string> lines;
    while (read_whole_line(t, &line)) lines.push_back(line);
    std::fclose(t);
    // The stated count never exceeds the lines present (nor goes below 0).
    int count = static_cast<int>(std::clamp<long>(stated, 0, static_cast<long>(lines.size())));
    int added = 0, replaced = 0, refused = 0;
    std::string refused_names;
    char work[kWork + 8];
    while (read_whole_line(src, &line)) {
        std::memset(work, 0, sizeof work);
        if (!convert_element_entry(work, line.c_str(), src)) continue;
        add_periodic_prefix(work);
        // An entry whose elements make no orbit (q = -1, e = nan ...) is refused, not added.
        OrbitElements check;
        if (parse_comet_line(work, &check, kJ2000) != 0) {
            std::string name(work, strnlen(work, 42));
            while (!name.empty() && (name.back() == ' ' || name.back() == '\n')) name.pop_back();
            if (++refused <= 5) refused_names += (refused > 1 ? ", " : "") + (name.empty() ? "(no name)" : name);
            continue;
        }
        int k = find_matching_element_line(work, lines, count);
        std::string copy = work;
        if (k < 0) {
            lines.insert(lines.begin() + count, copy);
            ++count;
            ++added;
        } else {
            // The object keeps its stored designation and name.
            const std::string& old = lines[k];
            for (size_t c = 0; c < 42 && c < old.size() && c < copy.size(); ++c)
                if (old[c] != '\r' && old[c] != '\n') copy[c] = old[c];
            lines[k] = copy;
            ++replaced;
            // The object's other element sets, each valid only in its window around its epoch
            // (the installed file keeps every set its sources give), go: the merged set stands
            // for the object at every date, and a kept window would draw it twice.
            for (int j = count - 1; j >= 0; --j) {
                if (j == k || lines[j].size() <= kValidityColumn ||
                    lines[j].find("Range: ", kValidityColumn) == std::string::npos)
                    continue;
                const std::vector<std::string> one{lines[j]};
                if (find_matching_element_line(work, one, 1) != 0) continue;
                lines.erase(lines.begin() + j);
                --count;
                if (j < k) --k;
            }
        }
    }
    std::fclose(src);
    auto key = [](const std::string& l) { return l.compare(0, 2, "P/") == 0 ? l.substr(2) : l; };
    if (count > 1)
        std::stable_sort(lines.begin(), lines.begin() + count, [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, target, true);
    if (!out) return -3;
    std::fprintf(out, "%d\n", count);
    for (const std::string& l : lines) std::fwrite(l.data(), 1, l.size(), out);
    char when[64];
    std::snprintf(when, sizeof when, "%s", std::ctime(&started));
    std::fprintf(out, "Added %d, replaced %d from %s: %s\n", added, replaced, source, when);
    if (said) {
        said->clear();
        if (refused > 0)
            *said = "Refused " + std::to_string(refused) + " entr" + (refused == 1 ? "y" : "ies") +
                    " whose elements make no orbit: " + refused_names + (refused > 5 ? ", ..." : "") + ".";
        else if (added == 0 && replaced == 0)
            *said = std::string("Nothing in ") + source + " matched an element format: nothing matched.";
    }
    return finish_rewrite(rewrite) == 0 ? 0 : -3;
}
