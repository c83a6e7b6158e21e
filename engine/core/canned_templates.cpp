// The canned-template interpreter (see canned_templates.h).
#include "engine/core/canned_templates.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/data_files.h"
#include "engine/core/kept_files.h"
#include "engine/core/format.h"
#include "engine/core/markup_data.h"
#include "engine/core/texts.h"
#include "engine/core/notes_files.h"
#include "engine/core/remarks_output.h"
#include "engine/core/text_lines.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

constexpr int kLineSize = 310;       // template lines: at most 309 characters
constexpr int kHeaderSize = 100;     // template name lines: at most 99
constexpr size_t kExpandedMax = 2000; // an output line after its three passes

// A line whose characters each know whether they came from the template or from data
// (record extracts and angle texts). Only the template's own characters are ever read as
// mark-up of the template language.
struct TaggedLine {
    std::string text;
    std::string from_data; // '1' for a character from data, '0' for the template's own

    void append(const std::string& s, bool data) {
        const size_t room = kExpandedMax > text.size() ? kExpandedMax - text.size() : 0;
        const size_t n = s.size() < room ? s.size() : room;
        text.append(s, 0, n);
        from_data.append(n, data ? '1' : '0');
    }
    void append(char c, bool data) {
        if (text.size() >= kExpandedMax) return;
        text.push_back(c);
        from_data.push_back(data ? '1' : '0');
    }
    bool own(size_t i) const { return i < text.size() && from_data[i] == '0'; }
    size_t size() const { return text.size(); }
};

int record_length(const char* record) {
    return record ? static_cast<int>(std::strlen(record)) : 0;
}

// The record's characters from column start (counted from 1) for length characters, clamped
// to the record.
std::string record_slice(const char* record, int start, int length) {
    const int n = record_length(record);
    if (start < 1 || length <= 0 || start > n) return std::string();
    const int from = start - 1;
    const int count = length < n - from ? length : n - from;
    return std::string(record + from, static_cast<size_t>(count));
}

std::string trimmed_field(std::string s) {
    size_t a = 0;
    while (a < s.size() && s[a] == ' ') ++a;
    size_t b = s.size();
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
    return s.substr(a, b - a);
}

// Pass 1 on the template's own text: backslash-n becomes a line feed.
TaggedLine with_line_feeds(const char* line) {
    TaggedLine out;
    for (const char* p = line; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
            out.append('\n', false);
            ++p;
        } else {
            out.append(*p, false);
        }
    }
    return out;
}

// Pass 2: "%[start,len" and a closing character become the record's characters.
TaggedLine with_record_extracts(const TaggedLine& in, const char* record) {
    TaggedLine out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in.own(i) && in.text[i] == '%' && in.own(i + 1) && in.text[i + 1] == '[') {
            int start = 0, length = 0, used = 0;
            const char* at = in.text.c_str() + i + 2;
            if (std::sscanf(at, "%d,%d%n", &start, &length, &used) == 2 && at[used]) {
                const char closing = at[used];
                std::string field = record_slice(record, start, length);
                if (closing == ')')
                    while (!field.empty() && field.back() == ' ') field.pop_back();
                out.append(field, true);
                i += 2 + static_cast<size_t>(used); // at the closing character
                continue;
            }
        }
        out.append(in.text[i], !in.own(i));
    }
    return out;
}

// Pass 3: angle fields "%" [k] ('R'|'D') [format code] [unit] of the object's position.

TaggedLine with_angle_fields(const TaggedLine& in, const double* position) {
    if (!position) return in;
    TaggedLine out;
    const std::string& t = in.text;
    for (size_t i = 0; i < in.size(); ++i) {
        if (!(in.own(i) && t[i] == '%')) {
            out.append(t[i], !in.own(i));
            continue;
        }
        size_t j = i + 1;
        int k = 0;
        if (in.own(j) && std::isdigit(static_cast<unsigned char>(t[j]))) k = t[j++] - '0';
        if (!(in.own(j) && (t[j] == 'R' || t[j] == 'D'))) {
            out.append(t[i], false);
            continue;
        }
        const bool is_ra = t[j++] == 'R';
        int code = 0;
        bool have_code = false;
        while (in.own(j) && std::isdigit(static_cast<unsigned char>(t[j])) && code < 100000) {
            code = code * 10 + (t[j++] - '0');
            have_code = true;
        }
        if (!have_code) code = 134;
        char unit = 0;
        if (in.own(j) && std::strchr("d'\"hms", t[j]) && t[j]) unit = t[j++];
        // Right ascension in degrees 0..360 from the engine's minus-RA; declination as it is.
        double degrees = is_ra ? std::fmod(-position[0] * 180.0 / kPi, 360.0) : position[1] * 180.0 / kPi;
        if (is_ra && degrees < 0) degrees += 360.0;
        char text[96];
        if (unit == 'h' || unit == 'm' || unit == 's')
            format_template_sexagesimal(text, degrees / 15.0, k, unit, !is_ra);
        else if (unit)
            format_template_sexagesimal(text, degrees, k, unit, !is_ra);
        else {
            const double tolerance = k == 0 ? kDegToRad * 1e-4 : kDegToRad * std::pow(0.1, k);
            if (is_ra)
                format_ra(text, position[0] * 180.0 / kPi, code, tolerance);
            else
                format_angle(text, degrees, code, tolerance);
        }
        out.append(std::string(text), true);
        i = j - 1;
    }
    return out;
}

// The output format [from, end) of a line with the field at its first "%s" (flags, width and
// precision allowed); "%%" is a percent sign; every other '%' is text. Data characters pass
// as they are and keep their tag.
TaggedLine apply_format(const TaggedLine& line, size_t from, const std::string& field) {
    TaggedLine out;
    bool field_done = false;
    const std::string& t = line.text;
    for (size_t i = from; i < line.size(); ++i) {
        if (!(line.own(i) && t[i] == '%')) {
            out.append(t[i], !line.own(i));
            continue;
        }
        if (line.own(i + 1) && t[i + 1] == '%') {
            out.append('%', false);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool left = false;
        if (line.own(j) && t[j] == '-') { left = true; ++j; }
        int width = 0, precision = -1;
        while (line.own(j) && std::isdigit(static_cast<unsigned char>(t[j])) && width < 1000) width = width * 10 + (t[j++] - '0');
        if (line.own(j) && t[j] == '.') {
            ++j;
            precision = 0;
            while (line.own(j) && std::isdigit(static_cast<unsigned char>(t[j])) && precision < 1000) precision = precision * 10 + (t[j++] - '0');
        }
        if (!(line.own(j) && t[j] == 's')) {
            out.append('%', false);
            continue;
        }
        if (!field_done) {
            std::string value = precision >= 0 && static_cast<size_t>(precision) < field.size() ? field.substr(0, precision) : field;
            const std::string pad(value.size() < static_cast<size_t>(width) ? width - value.size() : 0, ' ');
            if (!left) out.append(pad, false);
            out.append(value, true);
            if (left) out.append(pad, false);
            field_done = true;
        }
        i = j;
    }
    return out;
}

// Writes a formatted line into the remarks: the template's own text as it stands, data
// through the mark-up filter.
void put_remarks(const TaggedLine& line) {
    FILE* s = remarks_stream();
    if (!s) return;
    size_t i = 0;
    while (i < line.size()) {
        size_t j = i;
        const bool data = !line.own(i);
        while (j < line.size() && !line.own(j) == data) ++j;
        const std::string piece = line.text.substr(i, j - i);
        if (data)
            std::fputs(markup_data(piece.c_str(), piece.size()).c_str(), s);
        else
            std::fputs(piece.c_str(), s);
        i = j;
    }
}

void append_bounded(char* out, size_t size, const std::string& text) {
    if (!out || size == 0) return;
    size_t n = std::strlen(out);
    for (char c : text) {
        if (n + 1 >= size) break;
        if (c == 0) continue;
        out[n++] = c;
    }
    out[n] = 0;
}

// Whether pass 2 has anything to replace: the template's own "%[".
bool has_record_extracts(const TaggedLine& in) {
    for (size_t at = in.text.find("%["); at != std::string::npos; at = in.text.find("%[", at + 1))
        if (in.own(at) && in.own(at + 1)) return true;
    return false;
}

// Runs one output line after its first pass (with_line_feeds).
void run_output_line(const TaggedLine& fed, char* out, size_t out_size, const char* record, const double* position) {
    // Passes 2 and 3 give back what they are given when there is nothing to replace.
    TaggedLine expanded;
    const TaggedLine* whole = &fed;
    if (has_record_extracts(fed)) {
        expanded = with_record_extracts(fed, record);
        whole = &expanded;
    }
    if (position) {
        expanded = with_angle_fields(*whole, position);
        whole = &expanded;
    }
    const TaggedLine& line = *whole;
    const std::string& t = line.text;
    if (t.size() < 2) return;
    const char kind = t[1];
    const char* columns = t.c_str() + 2;
    std::string field;
    size_t format_from = 0;
    const bool compare = t.size() > 8 && (t[8] == '\'' || t[8] == '"');
    if (compare) {
        int start = 0;
        if (std::sscanf(columns, "%d", &start) != 1) return;
        const size_t close = t.find(t[8], 9);
        if (close == std::string::npos) return;
        const std::string wanted = t.substr(9, close - 9);
        const std::string have = record_slice(record, start, static_cast<int>(wanted.size()));
        // Bytes past the record's end compare as zero bytes.
        int result = 0;
        for (size_t i = 0; i < wanted.size() && result == 0; ++i) {
            const unsigned char a = i < have.size() ? static_cast<unsigned char>(have[i]) : 0;
            const unsigned char b = static_cast<unsigned char>(wanted[i]);
            result = a < b ? -1 : a > b ? 1 : 0;
        }
        auto holds = [&](char relation) {
            return (t.size() > 6 && t[6] == relation) || (t.size() > 7 && t[7] == relation);
        };
        if (!((result == 0 && holds('=')) || (result < 0 && holds('<')) || (result > 0 && holds('>')))) return;
        field = trimmed_field(have);
        format_from = close + 2;
    } else {
        int start = 0, length = 0;
        const int read = std::sscanf(columns, "%d %d", &start, &length);
        if (read < 1) return;
        if (read < 2) length = 0;
        if (start != 0) {
            if (length == 0) {
                const char test = t.size() > 8 ? t[8] : 0;
                if (start < 1 || start > record_length(record) || record[start - 1] != test) return;
            } else {
                field = trimmed_field(record_slice(record, start, length));
                if (field.empty()) return;
            }
        }
        format_from = 10;
    }
    if (format_from > line.size()) format_from = line.size();
    if (kind == 'n') {
        // The output format names the notes file; the field is the section's key.
        std::string name;
        for (size_t i = format_from; i < line.size(); ++i) name += t[i];
        name = trimmed_field(name);
        if (!name.empty() && !field.empty()) print_notes_section(name.c_str(), field.c_str());
        return;
    }
    const TaggedLine formatted = apply_format(line, format_from, field);
    if (out) {
        if (kind == 'c' || kind == 'b') append_bounded(out, out_size, formatted.text);
    } else if (kind == 'r' || kind == 'b') {
        put_remarks(formatted);
    }
}

std::set<std::string>& missing_files() {
    static std::set<std::string> files;
    return files;
}

const KeptState kept_missing("missing template files", KeptState::Memory, [] { missing_files().clear(); });

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Reads the output lines of an open template file from where it stands, until "end" or the
// end of the file, handing each to `use`.
template <class Use>
void for_each_output_line(FILE* file, Use&& use) {
    char line[kLineSize];
    bool rewound = false;
    while (read_cut_line(line, sizeof line, file)) {
        if (starts_with(line, "end")) return;
        if (starts_with(line, "go_to_top")) {
            // A template may send the reader to the shared lines at the top of its file,
            // once: the second time the line is passed over.
            if (!rewound) {
                rewound = true;
                std::rewind(file);
            }
            continue;
        }
        if (line[0] == '~') use(line);
    }
}

// Moves the file to just after the name line of template `name` (the first, in any case);
// false when the file has none.
bool find_template(const char* name, FILE* file) {
    char header[kHeaderSize];
    while (read_cut_line(header, sizeof header, file))
        if (header[0] == '~' && compare_texts_nocase(header + 1, name) == 0) return true;
    return false;
}

// The output lines each template of a kept template file runs, read from the text once and
// after their first pass: what the reader reads and what that pass makes of it depend on the
// text alone, never on the record.
using TemplateLines = std::vector<TaggedLine>;
struct ParsedFile {
    std::shared_ptr<const std::string> text;
    std::unordered_map<std::string, std::shared_ptr<const TemplateLines>> by_name; // null: not in the file
};
std::mutex parsed_lock;
std::unordered_map<std::string, ParsedFile> parsed_files; // by template file path
const KeptState kept_parsed("parsed template files", KeptState::Memory, [] {
    const std::lock_guard<std::mutex> hold(parsed_lock);
    parsed_files.clear();
});

// The lines of template `name` in the kept text of `path`; null when the text has none.
std::shared_ptr<const TemplateLines> template_lines(const std::string& path, const std::shared_ptr<const std::string>& text,
                                                    const char* name) {
    std::lock_guard hold(parsed_lock);
    ParsedFile& file = parsed_files[path];
    if (file.text != text) file = ParsedFile{text, {}};
    auto it = file.by_name.find(name);
    if (it != file.by_name.end()) return it->second;
    FILE* f = fmemopen(const_cast<char*>(text->data()), text->size(), "r");
    if (!f) return nullptr;
    std::shared_ptr<const TemplateLines> lines;
    if (find_template(name, f)) {
        auto read = std::make_shared<TemplateLines>();
        for_each_output_line(f, [&](const char* line) { read->push_back(with_line_feeds(line)); });
        lines = std::move(read);
    }
    std::fclose(f);
    file.by_name.emplace(name, lines);
    return lines;
}

} // namespace

void run_canned_template(char* out, size_t out_size, const char* record, FILE* file, const double* position) {
    if (!file) return;
    for_each_output_line(file, [&](const char* line) { run_output_line(with_line_feeds(line), out, out_size, record, position); });
}

void print_canned_text(const char* name, const char* record) {
    if (!name) return;
    const char own = language_letter();
    const char letters[2] = {own, 'e'};
    for (const char* suffix : {"2", ""}) {
        for (int l = 0; l < (own == 'e' ? 1 : 2); ++l) {
            char path[64];
            std::snprintf(path, sizeof path, "text\\%ccanned%s.dat", letters[l], suffix);
            // A template file that is not installed costs a search of every data root; it is
            // searched for once per process (the installed files do not change under it).
            if (missing_files().count(path)) continue;
            FILE* f = nullptr;
            const std::shared_ptr<const std::string> text = kept_local_text(path, &f);
            if (text) {
                const std::shared_ptr<const TemplateLines> lines = template_lines(path, text, name);
                if (!lines) continue;
                for (const TaggedLine& line : *lines) run_output_line(line, nullptr, 0, record, nullptr);
                return;
            }
            if (!f) {
                missing_files().insert(path);
                continue;
            }
            const bool found = find_template(name, f);
            if (found) run_canned_template(nullptr, 0, record, f, nullptr);
            std::fclose(f);
            if (found) return;
        }
    }
}

char* format_template_sexagesimal(char* out, double value, int k, char unit, bool is_signed) {
    if (k < 0) k = 0;
    if (k > 9) k = 9;
    const double a = std::fabs(value);
    double part = 0.0;
    int digits = 2;
    const bool whole = unit == 'd' || unit == 'h';
    if (whole) {
        part = a;
        digits = is_signed ? 2 : (unit == 'd' ? 3 : 2);
    } else {
        const double minutes = (a - std::floor(a)) * 60.0;
        part = (unit == '\'' || unit == 'm') ? minutes : (minutes - std::floor(minutes)) * 60.0;
    }
    // The number and its sign fit the caller's 32 bytes (a value too big for them is cut here).
    char number[31];
    if (k == 0) {
        // Truncated, with a guard against the last bit of an exact value lost on the way
        // (30 arc-seconds must not read 29).
        std::snprintf(number, sizeof number, "%0*ld", digits, static_cast<long>(std::floor(part + 1e-9)));
    } else {
        std::snprintf(number, sizeof number, "%0*.*f", digits + k + 1, k, part);
        // A minutes or seconds text must not round up to 60: it becomes 59.99...
        if (!whole && std::strncmp(number, "60", 2) == 0) {
            number[0] = '5';
            for (char* p = number + 1; *p; ++p)
                if (*p == '0') *p = '9';
        }
    }
    if (whole && is_signed)
        std::snprintf(out, 32, "%c%s", value < 0 ? '-' : '+', number);
    else
        std::snprintf(out, 32, "%s", number);
    return out;
}

void forget_missing_template_files() {
    missing_files().clear();
}
