// Localized text table: loading and cleaning the language file, the English fallback, the
// check of language texts against the English formats, the language letter and the compass
// letters.
//
// The table is one must-succeed block per file: an offset array followed by the cleaned lines
// back to back. The English table is a second block of the same layout, loaded when a
// language other than English loads (to check its formats) or when a text past the language
// file's end is asked for; it answers those texts whole, whatever their length. Both blocks
// are dropped under memory pressure and reloaded on the next use.
#include "engine/core/texts.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/core/kept_state.h"

namespace {

constexpr char kEnglishFile[] = "strings.dat";
constexpr char kDefaultCompass[] = "NEWS";

char g_language_letter = 'e';
bool g_language_letter_set = false;
char g_compass[5] = "NEWS";

// One loaded text file.
struct TextTable {
    char* block = nullptr; // offsets (line_count of them), then the texts
    int line_count = 0;
    int last_non_empty = 0;         // number of the last line that is not empty, 0 when none
    bool tried = false;             // the English table: a failed load is not retried until freed
    const char* line(int n) const { // n in 1..line_count
        const uint32_t* offsets = reinterpret_cast<const uint32_t*>(block);
        return block + offsets[n - 1];
    }
};

TextTable g_language; // the file of the current language letter
TextTable g_english;  // "strings.dat" when the language file is another one
bool g_language_is_english = false;
int g_loading = 0; // no releasing while a table is being built
bool g_releaser_registered = false;
std::string g_static_text; // text_string's buffer

// Argument kinds of printf directives, one character per consumed argument:
// i int, l long, q long long, d double, D long double, s text, S wide text, p pointer,
// ? a malformed directive (printed as it stands by the C library), n a %n (never allowed).
std::string directive_signature(const char* text) {
    std::string sig;
    for (const char* s = text; *s; ++s) {
        if (*s != '%') continue;
        ++s;
        if (*s == '%') continue;
        while (*s && strchr("-+ #0'", *s))
            ++s;
        const char* digits = s;
        while (isdigit(static_cast<unsigned char>(*s)))
            ++s;
        if (*s == '$' && s > digits) { // positional arguments: never in our texts
            sig += '?';
            if (!*s) break;
            continue;
        }
        if (*s == '*') {
            sig += 'i';
            ++s;
        }
        if (*s == '.') {
            ++s;
            if (*s == '*') {
                sig += 'i';
                ++s;
            } else {
                while (isdigit(static_cast<unsigned char>(*s)))
                    ++s;
            }
        }
        int longs = 0;
        bool long_double = false, wide_size = false;
        for (;; ++s) {
            if (*s == 'h') continue;
            if (*s == 'l') {
                ++longs;
                continue;
            }
            if (*s == 'L' || *s == 'q') {
                long_double = true;
                longs = 2;
                continue;
            }
            if (*s == 'j' || *s == 'z' || *s == 't') {
                wide_size = true;
                continue;
            }
            break;
        }
        char c = *s;
        char kind = '?';
        if (c && strchr("diouxXc", c)) {
            if (c == 'c')
                kind = 'i';
            else if (longs >= 2)
                kind = 'q';
            else if (longs == 1 || wide_size)
                kind = 'l';
            else
                kind = 'i';
        } else if (c && strchr("fFeEgGaA", c)) {
            kind = long_double ? 'D' : 'd';
        } else if (c == 's') {
            kind = longs ? 'S' : 's';
        } else if (c == 'p') {
            kind = 'p';
        } else if (c == 'n') {
            kind = 'n';
        }
        sig += kind;
        if (!c) break;
    }
    return sig;
}

// Texts whose caller passes its arguments in the reverse order for one language (the
// asteroid motion text 739 takes the position angle first for 'a').
struct ReversedText {
    int number;
    char letter;
};
constexpr ReversedText kReversedTexts[] = {{739, 'a'}};

bool takes_arguments_reversed(int n, char letter) {
    for (const ReversedText& r : kReversedTexts)
        if (r.number == n && r.letter == letter) return true;
    return false;
}

void free_table(TextTable& table) {
    if (table.block) TRACKED_FREE(table.block);
    table = TextTable{};
}

void free_tables() {
    free_table(g_language);
    free_table(g_english);
    g_language_is_english = false;
}

// Memory pressure: the tables are reloadable.
int release_text_tables() {
    if (g_loading || (!g_language.block && !g_english.block)) return 0;
    free_tables();
    return 1;
}

void register_releaser() {
    if (g_releaser_registered) return;
    register_memory_releaser(release_text_tables);
    g_releaser_registered = true;
}

// Reads the whole file into cleaned lines; false when it does not open. A table that cannot
// be read is not reported here, once per text asked for: the start-up checks it once
// (text_table_loads) and ends with one message.
bool read_clean_lines(const char* path, std::vector<std::string>& lines) {
    FILE* f = open_local_copy(path, "rb");
    if (!f) return false;
    std::string data;
    char chunk[8192];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        data.append(chunk, got);
    fclose(f);
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        clean_text_line(line.data());
        line.resize(strlen(line.c_str())); // cleaning shortens; a zero byte ends a text
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

// Stores lines into a table block (must succeed; an empty table when even that fails).
void build_table(TextTable& table, const std::vector<std::string>& lines) {
    size_t total = lines.size() * sizeof(uint32_t);
    for (const std::string& line : lines)
        total += line.size() + 1;
    if (total > UINT32_MAX) return; // no language file is that large; keep the table empty
    char* block = static_cast<char*>(MUST_FMALLOC(total > 0 ? total : 1));
    if (!block) return;
    uint32_t* offsets = reinterpret_cast<uint32_t*>(block);
    size_t at = lines.size() * sizeof(uint32_t);
    table.block = block;
    table.line_count = int(lines.size());
    table.last_non_empty = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        offsets[i] = uint32_t(at);
        memcpy(block + at, lines[i].c_str(), lines[i].size() + 1);
        at += lines[i].size() + 1;
        if (!lines[i].empty()) table.last_non_empty = int(i) + 1;
    }
}

// A missing English file is reported once and not tried again until the tables are freed.
bool load_english() {
    if (g_english.block) return true;
    if (g_english.tried) return false;
    g_english.tried = true;
    std::vector<std::string> lines;
    std::string path = std::string("text\\") + kEnglishFile;
    if (!read_clean_lines(path.c_str(), lines)) return false;
    build_table(g_english, lines);
    g_english.tried = true;
    return g_english.block != nullptr;
}

// Loads the language file; a language other than English is checked against the English
// texts: a text whose printf directives differ from the English text of its number is
// replaced by that English text (or by the empty text when English has none). Without an
// English file only texts that write through %n are dropped.
bool load_language() {
    char name[kTextFileNameSize];
    string_file_name(name, g_language_letter);
    std::string path = std::string("text\\") + name;
    std::vector<std::string> lines;
    if (!read_clean_lines(path.c_str(), lines)) return false;
    g_language_is_english = strcmp(name, kEnglishFile) == 0;
    if (!g_language_is_english) {
        bool have_english = load_english();
        for (size_t i = 0; i < lines.size(); ++i) {
            int n = int(i) + 1;
            if (!have_english) {
                if (directive_signature(lines[i].c_str()).find('n') != std::string::npos)
                    lines[i].clear();
                continue;
            }
            const char* reference = n <= g_english.line_count ? g_english.line(n) : "";
            if (takes_arguments_reversed(n, g_language_letter)) {
                // The English text cannot stand in: its caller passes the other order.
                std::string want = directive_signature(reference);
                std::string have = directive_signature(lines[i].c_str());
                if (have != std::string(want.rbegin(), want.rend()) ||
                    have.find('n') != std::string::npos)
                    lines[i].clear();
                continue;
            }
            if (!text_format_matches(lines[i].c_str(), reference)) lines[i] = reference;
        }
    }
    build_table(g_language, lines);
    return g_language.block != nullptr;
}

// The English text n for a number past the language file's last non-empty line.
const char* english_text(int n) {
    const TextTable* table = &g_english;
    if (!g_language_is_english && takes_arguments_reversed(n, g_language_letter)) return "";
    if (g_language_is_english) {
        table = &g_language;
    } else if (!load_english()) {
        return nullptr;
    }
    if (n < 1 || n > table->line_count) return nullptr;
    return table->line(n);
}

} // namespace

// ---- language letter ----

char language_letter() {
    return g_language_letter;
}
bool language_letter_set() {
    return g_language_letter_set;
}
void set_language_letter(char letter) {
    g_language_letter = letter ? letter : 'e';
    g_language_letter_set = true;
}
void forget_language_letter() {
    g_language_letter = 'e';
    g_language_letter_set = false;
}

char* string_file_name(char* buffer, char letter) {
    const char* name = nullptr;
    switch (letter) {
    case 'e':
        name = "strings.dat";
        break;
    case 'f':
        name = "strings.fra";
        break;
    case 'd':
        name = "deutsch.dat";
        break;
    case 'i':
        name = "strings.ita";
        break;
    case 's':
        name = "strings.esp";
        break;
    case 't':
        name = "strings.dae";
        break;
    default:
        break;
    }
    if (name) {
        snprintf(buffer, kTextFileNameSize, "%s", name);
    } else if (isalnum(static_cast<unsigned char>(letter))) {
        snprintf(buffer, kTextFileNameSize, "strings.da%c", letter);
    } else {
        // A letter that cannot stand in a file name (a damaged settings line) reads English.
        snprintf(buffer, kTextFileNameSize, "%s", kEnglishFile);
    }
    return buffer;
}

// ---- compass letters ----

void refresh_compass_letters() {
    memcpy(g_compass, kDefaultCompass, sizeof g_compass);
    const char* text = get_text_string(877);
    for (int i = 0; text && i < 4 && text[i]; ++i)
        g_compass[i] = text[i];
}

const char* compass_letters() {
    return g_compass;
}
char compass_letter(int which) {
    return (which >= 0 && which < 4) ? g_compass[which] : '?';
}

// ---- the table ----

const char* get_text_string(int n) {
    if (n == -1) {
        free_tables();
        return nullptr;
    }
    register_releaser();
    if (!g_language.block) {
        ++g_loading;
        bool loaded = load_language();
        --g_loading;
        if (!loaded) return nullptr;
    }
    if (n > g_language.last_non_empty) {
        ++g_loading;
        const char* text = english_text(n);
        --g_loading;
        return text;
    }
    if (n < 1 || n > g_language.line_count) return nullptr;
    return g_language.line(n);
}

bool text_table_loads() {
    register_releaser();
    if (g_language.block) return true;
    ++g_loading;
    const bool loaded = load_language();
    --g_loading;
    return loaded;
}

std::string text_table_path() {
    char name[kTextFileNameSize];
    string_file_name(name, g_language_letter);
    return std::string("text\\") + name;
}

const char* text_string(int n) {
    const char* text = get_text_string(n);
    if (!text) return nullptr;
    g_static_text.assign(text);
    return g_static_text.c_str();
}

char* copy_text_string(int n, char* buffer, size_t size) {
    if (!buffer || size == 0) return nullptr;
    const char* text = get_text_string(n);
    if (!text) {
        buffer[0] = 0;
        return nullptr;
    }
    size_t len = strlen(text);
    if (len >= size) len = size - 1;
    memcpy(buffer, text, len);
    buffer[len] = 0;
    return buffer;
}

void clean_text_line(char* line) {
    size_t len = strlen(line);
    while (len > 0 && static_cast<unsigned char>(line[len - 1]) <= ' ')
        line[--len] = 0;
    if (char* cut = strstr(line, "[]")) *cut = 0;
    // Escapes and braces in one pass: the write position never passes the read position.
    char* w = line;
    char* brace_to_drop = nullptr; // the '}' that closes a "{%" directive
    for (char* r = line; *r; ++r) {
        if (r[0] == '\\' && r[1] == 'n') {
            *w++ = '\n';
            ++r;
            continue;
        }
        if (r[0] == '{' && r[1] == '%') {
            brace_to_drop = strchr(r + 1, '}');
            continue;
        }
        if (r == brace_to_drop) {
            brace_to_drop = nullptr;
            continue;
        }
        *w++ = *r;
    }
    *w = 0;
}

bool text_format_matches(const char* text, const char* reference) {
    std::string a = directive_signature(text ? text : "");
    std::string b = directive_signature(reference ? reference : "");
    if (a.find('n') != std::string::npos || b.find('n') != std::string::npos) return false;
    return a == b;
}

// The string table and the language go last: the others may still ask for a text while they
// let go. The language is read again from "startup.mar".
namespace {
const KeptState kept_strings("string table", KeptState::Roots, [] { get_text_string(-1); });
const KeptState kept_language("language letter", KeptState::Roots, forget_language_letter);
} // namespace
