// The NSV and GCVS information texts and the cross-identification list (see
// variable_star_remarks.h).
#include "info/variable_star_remarks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "catalogs/record_lookups.h"
#include "catalogs/variable_star_names.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/chart/frames.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/core/kept_files.h"
#include "engine/core/heap.h"
#include "engine/core/texts.h"
#include "info/bright_star_remarks.h"
#include "info/hd_remarks.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/canned_templates.h"
#include "info/gsc_remarks.h"
#include "info/hipparcos_remarks.h"
#include "info/ngcic_remarks.h"
#include "engine/core/notes_files.h"
#include "info/pick_texts.h"
#include "info/ppm_remarks.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "info/remarks_texts.h"
#include "info/sao_remarks.h"
#include "engine/core/text_lines.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

// Turns a star number into remarks. A printer claims its done bit, a lookup finds the fixed-column
// record and its position, the position is moved to the chart's year, and type texts, canned text,
// notes and cross references follow. The lookups try the current files first, through a sparse
// index kept in memory between calls, and fall back to older files with other columns and epochs.
// References from xrefs.txt can lead to other catalogues and back into these printers, where the
// claim made at the start ends the loop.
static void print_cross_identifications(ChartState* chart, const char* designation, const char* number_text);

namespace {

constexpr double kTolerance = 2.908882086657216e-5;
// The printers' record buffers and the lookups' line buffers share this size, and whole lines are
// copied from one to the other, so the two must change together. A line keeps at most 399
// characters and its closing zero.
constexpr int kLineSize = 400;

struct File {
    FILE* f;
    explicit File(FILE* s) : f(s) {}
    ~File() {
        if (f) std::fclose(f);
    }
};

// One raw line (up to its LF, without it) of at most size - 1 bytes; the rest of a longer line
// is skipped. False at the end of the file.
bool read_raw_line(FILE* f, char* out, size_t size) {
    // n counts only the bytes kept, while any records that something was read. An empty line
    // therefore still returns true with an empty text, and a last line without an LF is delivered
    // before the next call reports the end.
    size_t n = 0;
    int c;
    bool any = false;
    // One lock of the stream for the whole line, not one for each character.
    ::flockfile(f);
    while ((c = ::getc_unlocked(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n + 1 < size) out[n++] = static_cast<char>(c);
    }
    ::funlockfile(f);
    if (n > 0 && out[n - 1] == '\r') --n;
    out[n] = 0;
    return any;
}

// RA grows the opposite way to the first coordinate, hence the minus: 6 h and +30 degrees become
// -pi/2 and pi/6.
void engine_pair(double ra_hours, double dec_degrees, double position[2]) {
    position[0] = -ra_hours * 15.0 * kDegToRad;
    position[1] = dec_degrees * kDegToRad;
}

// ---- the sparse index of the current files ----

struct SparseIndex {
    // No file has size -1, so a fresh entry cannot pass for the index of a real file in index_of.
    long long data_size = -1;
    long long data_time = 0;
    std::vector<int32_t> pairs;  // number, offset, number, offset, ...
};

// A reference to one entry stays good while others are added to the map, which lets index_of
// return a reference to its pairs. Clearing the map ends those references, so it must not happen
// during a lookup.
std::map<std::string, SparseIndex>& indexes() {
    static std::map<std::string, SparseIndex> held;
    return held;
}

const KeptState kept_state("variable-star indexes", KeptState::Memory, [] { indexes().clear(); });

// The number of a line: its first six characters.
long line_number(const char* line) {
    // The seventh byte stays zero and ends the number even when column 6 holds another digit. A
    // line shorter than six characters is read as far as it goes, and one without leading digits
    // gives 0.
    char head[7] = {};
    std::memcpy(head, line, strnlen(line, 6));
    return std::atol(head);
}

std::vector<int32_t> build_pairs(FILE* f, bool compressed) {
    std::vector<int32_t> pairs;
    std::rewind(f);
    char line[kLineSize];
    long index = 0;
    for (;;) {
        // The offset is taken before the read, so it points at the start of the line, and it
        // counts bytes of the file as stored, not of the decoded text. Lookups seek to it
        // directly.
        const long offset = std::ftell(f);
        if (!read_raw_line(f, line, sizeof line)) break;
        if (index++ % kVariableIndexStep != 0) continue;
        if (compressed) decode_variable_line(line, sizeof line);
        pairs.push_back(static_cast<int32_t>(line_number(line)));
        pairs.push_back(static_cast<int32_t>(offset));
    }
    return pairs;
}

// The index of a data file: held in memory while the file is unchanged; else read from the
// index file when that is not older than the data; else built from the data and written into
// the working folder. A lookup that finds nothing never discards a current index.
const std::vector<int32_t>& index_of(const char* data_name, FILE* data, bool compressed, const struct stat& st) {
    // The size and time are stored before the pairs are found, so even an empty result is kept
    // until the data file changes. The entry is emptied first, so that pairs of an earlier file
    // state cannot survive.
    SparseIndex& held = indexes()[data_name];
    if (held.data_size == st.st_size && held.data_time == st.st_mtime) return held.pairs;
    held = SparseIndex{};
    held.data_size = st.st_size;
    held.data_time = st.st_mtime;
    std::string index_name(data_name);
    // The name must end in a three-letter extension: nsv_cat.dat gives nsv_cat.idx. The folder's
    // own index is tried first, then the bare name, which is also the one written below.
    index_name.replace(index_name.size() - 3, 3, "idx");
    const std::string bare = bare_name(index_name.c_str());
    for (const std::string& name : {index_name, bare}) {
        File f(open_data_file(name.c_str(), "rb"));
        if (!f.f) continue;
        struct stat is {};
        fstat(fileno(f.f), &is);
        // A usable index is at least as new as its data and made of whole pairs of two 4-byte
        // integers, so its size must divide by 8. An 800-byte file gives 200 integers, or 100
        // pairs. A short read drops the partial pairs and moves on to the next name.
        if (is.st_mtime < st.st_mtime || is.st_size <= 0 || is.st_size % 8 != 0) continue;
        held.pairs.resize(static_cast<size_t>(is.st_size / 4));
        if (std::fread(held.pairs.data(), 4, held.pairs.size(), f.f) == held.pairs.size()) return held.pairs;
        held.pairs.clear();
    }
    held.pairs = build_pairs(data, compressed);
    if (!held.pairs.empty()) save_whole_file(bare.c_str(), held.pairs.data(), held.pairs.size() * 4);
    return held.pairs;
}

// ---- GCVS and NSV positions ----

bool is_blank(const char* text, size_t from, size_t count) {
    // Columns past the end of the text count as blank, so a true result can also mean that the
    // line stops before the field.
    const size_t n = std::strlen(text);
    for (size_t i = from; i < from + count && i < n; ++i)
        if (text[i] != ' ') return false;
    return true;
}

void print_moved_position(ChartState* chart, const double position[2], double from_year) {
    double moved[2];
    precess_position(moved, position, from_year, chart_epoch_year(chart));
    print_position_line(moved, chart->position_format, kTolerance);
}

std::string field_of(const char* line, size_t from, size_t count) {
    const size_t n = std::strlen(line);
    if (from >= n) return std::string();
    std::string f(line + from, std::min(count, n - from));
    while (!f.empty() && f.back() == ' ') f.pop_back();
    size_t lead = 0;
    while (lead < f.size() && f[lead] == ' ') ++lead;
    return f.substr(lead);
}

// The other catalogues' numbers an NSV star's cross-index line names.
struct NsvCross {
    long sao = 0, hd = 0, bsc = 0;
};

// Prints the star's line of the cross index and returns the SAO, HD and BS numbers on it, 0 where
// there is none. The division comes first and drops the remainder, so c = 7500 gives 7500 / 3000 =
// 2, times 3, and the file nsvx_6k.txt.
NsvCross print_nsv_cross_index(long c) {
    NsvCross found;
    char name[40];
    std::snprintf(name, sizeof name, "variable\\nsvx_%ldk.txt", c / 3000 * 3);
    FILE* f = open_data_file(name, "rb");
    if (!f) {
        f = open_data_file("variable\\xindex.dat", "rb");
        // The seek into the single file is only a starting point, held at record 0 for numbers up
        // to 2564. The loop below then walks forward, which relies on ascending numbers: smaller
        // ones are passed over and the first larger one ends the search.
        if (f && std::fseek(f, 184L * std::max(c - 2564, 0L), SEEK_SET) != 0) {
            std::fclose(f);
            f = nullptr;
        }
    }
    if (!f) return found;
    File file(f);
    char line[184];
    while (read_raw_line(f, line, sizeof line)) {
        const long number = std::atol(line);
        if (number < c) continue;
        if (number > c) break;
        if (const char* t = get_text_string(759)) remarks_printf("%s\n", t);
        for (size_t column : {6u, 54u, 102u}) {
            const std::string f48 = field_of(line, column, 48);
            if (!f48.empty()) remarks_data_line(f48.c_str());
        }
        // The line holds eleven entries of 16 characters, at columns 6, 22, up to 166. The blank
        // in "HD " and "BS " belongs to the test, and a later entry of the same catalogue replaces
        // an earlier one.
        for (size_t column = 6; column <= 166; column += 16) {
            const std::string entry = field_of(line, column, 16);
            if (entry.compare(0, 3, "SAO") == 0) found.sao = std::atol(entry.c_str() + 3);
            if (entry.compare(0, 3, "HD ") == 0) found.hd = std::atol(entry.c_str() + 3);
            if (entry.compare(0, 3, "BS ") == 0) found.bsc = std::atol(entry.c_str() + 3);
        }
        break;
    }
    return found;
}

}  // namespace

void forget_variable_indexes() {
    indexes().clear();
}

void decode_variable_line(char* line, size_t size) {
    if (!line || size == 0) return;
    // A bounded copy of the input: the output may grow past the input's own length.
    const std::string in(line);
    std::string out;
    auto blanks = [&](size_t n) { out.append(n, ' '); };
    // The place of a byte in this table, not its value, sets the length of its run of blanks,
    // starting at 2. Reordering, adding or removing entries would shift every column that follows
    // such a byte.
    static const unsigned char kRunBytes[] = {1, 2, 6, 7, 14, 15, 16, 17, 18, 20, 21, 22, 25, 27, 28, 29, 30, 31};
    for (size_t i = 0; i < in.size() && out.size() < size - 1; ++i) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b >= 123 && b <= 243) {
            // Each byte of this range holds two characters in base 11, where 10 stands for the
            // point. Byte 150 gives 27, so 27 / 11 = 2 and 27 % 11 = 5, written as "25".
            const int d1 = (b - 123) / 11, d2 = (b - 123) % 11;
            out += d1 == 10 ? '.' : static_cast<char>('0' + d1);
            out += d2 == 10 ? '.' : static_cast<char>('0' + d2);
        } else if (b == '?') {
            // The escaped byte is copied as it stands, even if it would otherwise mean digits or
            // blanks. An escape at the very end of the line adds nothing.
            if (i + 1 < in.size()) out += in[++i];
        } else if (b == '!') {
            blanks(64);
        } else if (b == '@') {
            blanks(32);
        } else if (b >= 244 && b <= 254) {
            blanks(20 + (b - 244));
        } else if (b == 255) {
            blanks(31);
        } else {
            const unsigned char* run = std::find(std::begin(kRunBytes), std::end(kRunBytes), b);
            if (run != std::end(kRunBytes))
                blanks(static_cast<size_t>(2 + (run - std::begin(kRunBytes))));
            else
                out += static_cast<char>(b);
        }
    }
    // The loop tests the length only between input bytes, so one long run can carry the text past
    // the limit. The cut keeps room for the closing zero.
    if (out.size() > size - 1) out.resize(size - 1);
    std::memcpy(line, out.c_str(), out.size() + 1);
}

// Current-edition GCVS lines come in two layouts: with the J2000 position at column 37 (its
// point at 43) or at column 20. Both become the first, with a '|' at 53 before the type, and
// a magnitude written one place to the left at 76 is moved right.
void normalise_gcvs_line(char* line, size_t size) {
    std::string s(line);
    // Padding comes first so that the fixed columns tested and written below exist even in a short
    // line. The blanks added here are taken off again at the end.
    if (s.size() < 80) s.resize(80, ' ');
    // Seventeen blanks move column 20 to 37 and with it a point from 26 to 43. The later columns
    // are counted in the widened line, so this step must precede them.
    if (s[43] != '.') s.insert(20, 17, ' ');
    s[53] = '|';
    if (s.size() > 78 && s[78] == '.') {
        s.insert(76, 1, ' ');
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s.size() > size - 1) s.resize(size - 1);
    std::memcpy(line, s.c_str(), s.size() + 1);
}

// The plain file wins over the packed one. On failure out is usually empty, but a matching line
// too short for its position leaves its text there with result 0, so callers must go by the
// result.
int lookup_variable_record(char* out, long key, double position[2], bool nsv) {
    out[0] = 0;
    const char* plain = nsv ? "variable\\nsv_cat.dat" : "variable\\gcvs_cat.dat";
    const char* packed = nsv ? "variable\\nsv_comp.dat" : "variable\\iii_comp.dat";
    bool compressed = false;
    const char* name = plain;
    struct stat state {};
    File f(open_kept_data_file(plain, &state));
    if (!f.f) {
        f.f = open_kept_data_file(packed, &state);
        name = packed;
        compressed = true;
    }
    if (!f.f) return 0;
    const std::vector<int32_t>& pairs = index_of(name, f.f, compressed, state);
    long offset = -1;
    // Finds the last indexed line whose number is not above the key, which needs ascending
    // numbers. With pairs for 1, 41 and 81, key 57 starts at the line of 41, and at most 40 lines
    // are read from there. A key below the first pair leaves the offset at -1.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (pairs[i] > key) break;
        offset = pairs[i + 1];
    }
    if (offset < 0 || std::fseek(f.f, offset, SEEK_SET) != 0) return 0;
    char line[kLineSize];
    for (int i = 0; i < kVariableIndexStep && read_raw_line(f.f, line, sizeof line); ++i) {
        if (compressed) decode_variable_line(line, sizeof line);
        if (line_number(line) != key) continue;
        if (!nsv) normalise_gcvs_line(line, sizeof line);
        std::memcpy(out, line, std::strlen(line) + 1);
        const size_t n = std::strlen(out);
        const size_t ra = nsv ? 26 : 37, dec = nsv ? 34 : 45;
        if (n < dec + 5) return 0;
        engine_pair(parse_sexagesimal_columns("224", out + ra), parse_sexagesimal_columns("c224", out + dec), position);
        return 1;
    }
    return 0;
}

int lookup_nsv_record(char* out, long n, double position[2]) {
    out[0] = 0;
    if (n < 1 || n > 14811) return -1;
    if (read_fixed_record_file("variable\\nsv2004.dat", out, kLineSize, 124, n - 1, 0) == 0) {
        engine_pair(parse_sexagesimal_columns("224", out + 9), parse_sexagesimal_columns("c222", out + 17), position);
        return 0;
    }
    const bool older = engine_state.data_edition < 8;
    // The two files differ in record length and in the columns of the position, so name, length
    // and parsing must all follow the same edition test.
    const char* name = engine_state.data_edition <= 7 ? "variable\\nsv3.dat" : "variable\\nsv4.dat";
    long index = n - 1;
    if (older && n > 10359) ++index;  // one record more above 10359 in those editions
    if (read_fixed_record_file(name, out, kLineSize, older ? 97 : 90, index, 0) != 0) return -2;
    if (older)
        engine_pair(parse_sexagesimal_columns("233", out + 8), parse_sexagesimal_columns("c25", out + 17), position);
    else
        engine_pair(parse_sexagesimal_columns("224", out + 8), parse_sexagesimal_columns("c222", out + 16), position);
    return 0;
}

int lookup_nsvs_record(char* out, long n, double position[2]) {
    out[0] = 0;
    if (n < 15001 || n > 26206) return -1;
    File f(open_data_file("variable\\nsvs.dat", "rb"));
    if (!f.f) return -2;
    // Assumes 107 bytes for each number, so 15011 starts at byte 1070. The scan then goes forward
    // only and accepts a line just when it has the bar at column 6 and the right number, which
    // passes over a partial line at the start.
    if (std::fseek(f.f, (n - 15001) * 107L, SEEK_SET) != 0) return -4;
    char line[120];
    while (read_raw_line(f.f, line, sizeof line)) {
        if (std::strlen(line) > 6 && line[6] == '|' && std::atol(line) == n) {
            std::memcpy(out, line, std::strlen(line) + 1);
            engine_pair(parse_sexagesimal_columns("224", out + 24), parse_sexagesimal_columns("c222", out + 32), position);
            return 0;
        }
    }
    return -4;
}

int lookup_gcvs_record(char* out, int c, long n, double position[2]) {
    out[0] = 0;
    if (c < 1 || c > kConstellationCount || n < 1) return -1;
    if (n == 9121 && c != 40) n = 4;
    // The order matters, because the next test sees the reduced number. 9205 becomes 9105, and for
    // the four listed constellations it returns to 9205.
    if (n > 9200) n -= 100;
    if (n > 9100 && (c == 18 || c == 31 || c == 68 || c == 85)) n += 100;
    if (lookup_variable_record(out, c * 10000L + n, position, false)) return 1;
    // The older sorted files: "%02d%04d" at the line start (column 1 in edition 7).
    const int edition = engine_state.data_edition;
    File f(open_data_file("variable\\gcvs2004.dat", "rb"));
    if (!f.f) f.f = open_data_file(edition < 7 ? "variable\\gcvs3.dat" : "variable\\gcvs4.dat", "rb");
    if (!f.f) return -1;
    int length = 0;
    {
        // The first line, with its line end, gives the record length for the whole file, and the
        // search below depends on all records being equally long. The limit of 399 also lets a
        // record fit the caller's buffer.
        int ch;
        while ((ch = std::fgetc(f.f)) != EOF && length < kLineSize - 1) {
            ++length;
            if (ch == '\n') break;
        }
    }
    if (length < 12) return -1;
    std::fseek(f.f, 0, SEEK_END);
    const long count = std::ftell(f.f) / length;
    char key[8];
    std::snprintf(key, sizeof key, "%02d%04ld", c, n % 10000);
    const int at = edition == 7 ? 1 : 0;
    std::vector<char> line(static_cast<size_t>(length) + 1);
    auto read = [&](long i) {
        if (std::fseek(f.f, i * length, SEEK_SET) != 0) return false;
        if (std::fread(line.data(), 1, static_cast<size_t>(length), f.f) != static_cast<size_t>(length)) return false;
        line[static_cast<size_t>(length)] = 0;
        return true;
    };
    // lo stays on the last record known to sort below the key, and the steps halve from 2^23 to 1.
    // For a match at record 5, lo goes from -1 to 3 and then 4, so the answer is lo + 1. Among
    // equal keys this is the first.
    long lo = -1;
    for (long step = 1L << 23; step > 0; step >>= 1) {
        const long probe = lo + step;
        if (probe >= count || !read(probe)) continue;
        if (std::strncmp(line.data() + at, key, 6) < 0) lo = probe;
    }
    if (lo + 1 >= count || !read(lo + 1) || std::strncmp(line.data() + at, key, 6) != 0) return -1;
    // The fields after the key stand 2 (edition 7) or 3 (later) places to the right.
    const size_t shift = edition == 7 ? 2 : 3;
    std::string shifted(line.data());
    while (!shifted.empty() && (shifted.back() == '\n' || shifted.back() == '\r')) shifted.pop_back();
    std::memcpy(out, shifted.c_str(), shifted.size() + 1);
    const char* p = shifted.size() > shift ? shifted.c_str() + shift : "";
    // A point at this column tells the declination with decimals from the one with whole seconds.
    // The test checks the length itself, as it runs before the general length check.
    const bool seconds_decimal = std::strlen(p) > 29 && p[29] == '.';
    if (std::strlen(p) < 28) return -1;
    engine_pair(parse_sexagesimal_columns("224", p + 16), parse_sexagesimal_columns(seconds_decimal ? "c24" : "c222", p + 24),
                position);
    return 0;
}

void print_variable_type_text(const char* field, size_t length) {
    // The field usually lies inside a longer record without its own end, so the length bounds it.
    // "EA/SD:" is split into "EA" and "SD", and the heading waits for the first part that is not
    // empty.
    std::string text(field, strnlen(field, length));
    bool heading = false;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find_first_of("-+/: ", from);
        const std::string part = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        from = end == std::string::npos ? text.size() : end + 1;
        if (part.empty()) continue;
        if (!heading) {
            if (const char* t = get_text_string(289)) remarks_printf("%s\n", t);
            heading = true;
        }
        bool matched = false;
        if (FILE* types = open_var_type_file(language_letter())) {
            char line[200];
            while (read_cut_line(line, sizeof line, types)) {
                // The blank after the part makes the match whole, so "E" does not take the line of
                // "EA". Every matching line is printed, and a part with none is shown as it
                // stands.
                if (std::strncmp(line, part.c_str(), part.size()) != 0 || line[part.size()] != ' ') continue;
                matched = true;
                remarks_printf("   ");
                remarks_data_line(std::strlen(line) > 11 ? line + 11 : "");
            }
            std::fclose(types);
        }
        if (!matched) {
            remarks_printf("   ");
            remarks_data_line(part.c_str());
        }
    }
}

void print_nsv_remarks(ChartState* chart, long n) {
    if (!remarks_claim(&chart->remarks_done, kDoneNsv)) return;
    // c is the number shown and used for notes and the cross index, while n finds the record and
    // the xrefs.txt entries. In editions below 8, n = 10400 is shown as 10399.
    long c = n;
    if (n >= 10361 && n <= 14999 && engine_state.data_edition < 8) --c;
    if (const char* t = get_text_string(416)) remarks_printf("%s\n", t);
    remarks_printf(format_text(760, "%ld"), c);
    remarks_printf("\n");
    char record[kLineSize];
    double position[2];
    if (lookup_variable_record(record, n, position, true)) {
        print_moved_position(chart, position, 2000.0);
        if (!is_blank(record, 43, 5)) print_variable_type_text(record + 43, 5);
        print_canned_text("nsv_viz", record);
    } else if (n > 15000) {
        if (lookup_nsvs_record(record, n, position) != 0) return;
        print_moved_position(chart, position, 2000.0);
        print_variable_type_text(record + 40, 5);
        print_canned_text("nsvs_porla8", record);
    } else {
        if (lookup_nsv_record(record, n, position) != 0) return;
        print_moved_position(chart, position, 1950.0);
        if (engine_state.data_edition >= 8) {
            // The lookup returns 0 for both files of these editions, so the bar at column 8 is
            // what tells them apart and picks the type column and the template.
            const bool format_2004 = std::strlen(record) > 8 && record[8] == '|';
            print_variable_type_text(record + (format_2004 ? 45 : 24), 5);
            print_canned_text(format_2004 ? "nsv2004" : "nsv4_porla8", record);
        }
    }
    set_notes_reference_jd(chart->chart_jd);
    print_notes_by_number("variable\\nsv", c);
    const NsvCross cross = print_nsv_cross_index(c);
    print_number_cross_ids(chart, "NSV", n, 0);
    if (cross.sao) print_sao_remarks(chart, cross.sao);
    if (cross.hd) print_hd_remarks(chart, cross.hd);
    if (cross.bsc) print_bsc_remarks(chart, cross.bsc);
}

void print_gcvs_remarks(ChartState* chart, int constellation, long number) {
    if (!remarks_claim(&chart->remarks_done, kDoneGcvs)) return;
    char record[kLineSize];
    double position[2];
    const int found = lookup_gcvs_record(record, constellation, number, position);
    if (found < 0) return;
    if (const char* t = get_text_string(415)) remarks_printf("%s\n", t);
    print_moved_position(chart, position, found == 1 ? 2000.0 : 1950.0);
    const int edition = engine_state.data_edition;
    const bool bar = std::strlen(record) > 53 && record[53] == '|';
    // With a bar the type starts just after it, at 54. Without one it is at 35 in edition 7 and 53
    // otherwise.
    const size_t type_column = edition == 7 && !bar ? 35 : bar ? 54 : 53;
    if (std::strlen(record) > type_column) print_variable_type_text(record + type_column, 9);
    if (bar)
        print_canned_text("gcvs2004", record);
    else if (edition > 7)
        print_canned_text("gcvs4_porla8", record);
    else if (edition == 7)
        print_canned_text("gcvs4", record);
    char name[24];
    char letters[12];
    // The name is built from the number as given, since lookup_gcvs_record adjusts only its own
    // copy. The same text is the key for both the notes and xrefs.txt.
    variable_name_text(letters, static_cast<int>(number));
    const char* abbreviation = constellation_abbreviation(constellation - 1);
    std::snprintf(name, sizeof name, "%s %s", letters, abbreviation ? abbreviation : "");
    set_notes_reference_jd(chart->chart_jd);
    print_notes_section("variable\\gcvs", name);
    print_cross_identifications(chart, "GCVS", name);
}

void print_number_cross_ids(ChartState* chart, const char* designation, long number, long second) {
    char text[48];
    if (second)
        std::snprintf(text, sizeof text, "%ld %ld", number, second);
    else
        std::snprintf(text, sizeof text, "%ld", number);
    print_cross_identifications(chart, designation, text);
}

static void print_cross_identifications(ChartState* chart, const char* designation, const char* number_text) {
    char key[41];
    // Padding to exactly 40 characters makes the comparison cover the whole key column, so "NSV
    // 12" does not match "NSV 123". The reference begins at column 40.
    std::snprintf(key, sizeof key, "%-40.40s", (std::string(designation) + " " + number_text).c_str());
    long length = 0;
    char* text = load_whole_file("xrefs.txt", &length);
    if (!text) return;
    // The references are followed after the whole list is read: a producer they call may
    // read the list itself.
    std::vector<std::string> references;
    for (char* line = text; line && *line;) {
        char* end = std::strchr(line, '\n');
        std::string l(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
        if (l.size() > 40 && l.compare(0, 40, key) == 0) references.push_back(l.substr(40));
        line = end ? end + 1 : nullptr;
    }
    TRACKED_FREE(text);
    for (const std::string& r : references) {
        const char* p = r.c_str();
        // Each prefix includes its blank, so "NSV " does not accept "NSVS". A reference with an
        // unknown prefix is passed over.
        auto starts = [&](const char* prefix) { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; };
        if (starts("NSV ")) {
            print_nsv_remarks(chart, std::atol(p + 4));
        } else if (starts("GCVS ")) {
            int c = 0, n = 0;
            if (parse_variable_star_name(p + 5, &c, &n) == 0) print_gcvs_remarks(chart, c, n);
        } else if (starts("GSC ")) {
            int region = 0, number = 0;
            if (std::sscanf(p + 4, "%d %d", &region, &number) == 2) print_gsc_remarks(chart, region, number);
        } else if (starts("PPM ")) {
            print_ppm_remarks(chart, std::atol(p + 4));
        } else if (starts("SAO ")) {
            print_sao_remarks(chart, std::atol(p + 4));
        } else if (starts("BSC ")) {
            print_bsc_remarks(chart, std::atol(p + 4));
        } else if (starts("HD ")) {
            print_hd_remarks(chart, std::atol(p + 3));
        } else if (starts("NGC ")) {
            const long ngc = std::atol(p + 4);
            if (remarks_claim(&chart->remarks_done, kDoneNgcIcCross))
                print_ngcic_remarks(chart, ngc);
        } else if (starts("HIP ")) {
            print_hipparcos_remarks(chart, std::atol(p + 4));
        }
    }
}
