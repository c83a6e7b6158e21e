// Help pages: the topic search over the help files and their index, the page file, the
// object information page and the page export.
#include "engine/core/help_pages.h"
#include "platform/ascii_case.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/core/hotkey_list.h"
#include "engine/core/markup_data.h"
#include "engine/core/texts.h"
#include "platform/paths.h"
#include "engine/core/text_lines.h"

static const std::string& help_version_text();

static int write_help_index(const char* index_file, FILE* help);

std::string help_link_file;

namespace {

constexpr int kLineSize = 400; // help lines hold at most 399 characters
constexpr const char* kPageFile = "temphelp.txt";
constexpr const char* kStampTag = "#stamp";

// Trailing blanks and control characters go.
void cut_trailing(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') text[--n] = 0;
}

bool names_topic(const char* topic, const char* line) {
    return line[0] == '~' && topic_matches(topic, line + 1);
}

// "text\help.txt" for 'e', else "text\<letter>help.txt".
std::string help_file_name(char letter) {
    if (letter == 'e') return "text\\help.txt";
    return std::string("text\\") + letter + "help.txt";
}

void write_hotkey_lines(FILE* out, char letter, int* count) {
    if (write_hotkey_list("hotkeys.txt", 0, letter) != 0) return;
    FILE* keys = open_path("hotkeys.txt", "rb");
    if (!keys) return;
    char line[kLineSize];
    // The list has no heading without its offsets: every line is a key.
    while (read_cut_line(line, kLineSize, keys, LineTail::None)) {
        cut_trailing(line);
        std::string text = line;
        for (size_t at; (at = text.find("^    ")) != std::string::npos;) text.replace(at, 5, "Caret");
        std::fprintf(out, " %s\n", text.c_str());
        ++*count;
    }
    std::fclose(keys);
}

void copy_body_line(char* line, FILE* out, char letter, int* count) {
    if (line[0] == ';') return;
    if (std::strncmp(line, "$HOTKEYS", 8) == 0) {
        write_hotkey_lines(out, letter, count);
        return;
    }
    cut_trailing(line);
    std::string text = line;
    for (size_t at; (at = text.find("$VERSION$")) != std::string::npos;)
        text.replace(at, 9, help_version_text());
    std::fprintf(out, "%s\n", text.c_str());
    if (text[0] != '@') ++*count;
}

// From the stream's position: finds a '~' line naming the topic, skips the '~' lines right
// after it and copies the body up to the next '~' line. A body that gave no counted line
// sends the search on to a later occurrence. `found` is set when any line named the topic.
int copy_topic(FILE* in, const char* topic, FILE* out, char letter, bool* found) {
    char line[kLineSize];
    enum { kSearching, kHeading, kBody } state = kSearching;
    int count = 0;
    while (read_cut_line(line, kLineSize, in, LineTail::None)) {
        if (state == kSearching) {
            if (names_topic(topic, line)) {
                state = kHeading;
                *found = true;
            }
            continue;
        }
        if (line[0] == '~') {
            if (state == kHeading) continue;
            if (count > 0) break;
            state = names_topic(topic, line) ? kHeading : kSearching;
            continue;
        }
        state = kBody;
        copy_body_line(line, out, letter, &count);
    }
    return count;
}

// The stamp the index keeps of its help file: size and modification time.
std::string help_stamp(FILE* help) {
    struct stat st {};
    if (fstat(fileno(help), &st) != 0) return std::string(kStampTag) + " 0 0";
    char text[96];
    std::snprintf(text, sizeof text, "%s %lld %lld", kStampTag, static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtime));
    return text;
}

// The offset of the first index line naming the topic, -1 when none. A stale or missing index
// is written first.
long index_offset(const std::string& index_name, FILE* help, const char* topic) {
    const std::string stamp = help_stamp(help);
    FILE* index = open_path(index_name, "rb");
    char line[kLineSize];
    if (index) {
        bool current = read_cut_line(line, kLineSize, index, LineTail::None) && stamp == line;
        if (!current) {
            std::fclose(index);
            index = nullptr;
        }
    }
    if (!index) {
        if (write_help_index(index_name.c_str(), help) != 0) return -1;
        index = open_path(index_name, "rb");
        if (!index || !read_cut_line(line, kLineSize, index, LineTail::None)) {
            if (index) std::fclose(index);
            return -1;
        }
    }
    long found = -1;
    while (found < 0 && read_cut_line(line, kLineSize, index, LineTail::None)) {
        char* end = nullptr;
        const long offset = std::strtol(line, &end, 10);
        if (end == line || offset < 0) continue;
        if (*end == ' ') ++end;
        if (topic_matches(topic, end)) found = offset;
    }
    std::fclose(index);
    return found;
}

int build_object_page(FILE* out) {
    FILE* remarks = open_path("remarks.txt", "rb");
    if (!remarks) return 0;
    char line[kLineSize];
    int count = 0;
    while (read_cut_line(line, kLineSize, remarks, LineTail::None)) {
        size_t n = std::strlen(line);
        while (n > 0 && line[n - 1] == ' ') line[--n] = 0;
        if (n > 0 && line[n - 1] == '\r') line[--n] = 0;
        std::fprintf(out, "%s\n", line);
        if (line[0] != '@') ++count;
    }
    std::fclose(remarks);
    return count;
}

// Searches one help file from its top; true when it named the topic.
bool page_from_file(FILE* in, const char* topic, FILE* out, char letter, int* count) {
    bool found = false;
    *count = copy_topic(in, topic, out, letter, &found);
    return found;
}

} // namespace

int topic_matches(const char* topic, const char* text) {
    if (!topic || !text) return 0;
    const size_t n = std::strlen(topic);
    for (size_t i = 0; i < n; ++i) {
        if (!text[i]) return 0;
        if (ascii_tolower(static_cast<unsigned char>(text[i])) !=
            ascii_tolower(static_cast<unsigned char>(topic[i])))
            return 0;
    }
    const unsigned char next = static_cast<unsigned char>(text[n]);
    return next < 32 || next == '|';
}

// Writes the index of the help stream into `index_file` (working folder): the stamp line, then
// one line per '~' line. The stream is rewound. 0, or -1 when the index cannot be written (the
// old one is kept).
static int write_help_index(const char* index_file, FILE* help) {
    std::rewind(help);
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, index_file, true);
    if (!out) return -1;
    std::fprintf(out, "%s\n", help_stamp(help).c_str());
    char line[kLineSize];
    long offset = std::ftell(help);
    while (read_cut_line(line, kLineSize, help, LineTail::None)) {
        if (line[0] == '~') {
            cut_trailing(line);
            std::fprintf(out, "%6ld %s\n", offset, line + 1);
        }
        offset = std::ftell(help);
    }
    std::rewind(help);
    return finish_rewrite(rewrite);
}

// The version text of the help edition ("%d %s %d": day, month name, year) read from the first
// line of "text\ehelpext.dat"; empty when that file has no date line.
static const std::string& help_version_text() {
    // Read once per run; a help edition that has no date yet is looked for again.
    static std::string text;
    if (!text.empty()) return text;
    FILE* f = open_local_copy("text\\ehelpext.dat", "rb");
    if (!f) return text;
    char line[kLineSize];
    int day = 0, month = 0, year = 0;
    if (read_cut_line(line, kLineSize, f, LineTail::None) && std::sscanf(line, "%d %d %d", &day, &month, &year) == 3 && month >= 1 &&
        month <= 12) {
        const char* name = get_text_string(143 + month);
        char out[96];
        std::snprintf(out, sizeof out, "%d %s %d", day, name ? name : "", year);
        text = out;
    }
    std::fclose(f);
    return text;
}

int api_build_help(const char* topic) {
    FILE* out = open_path(kPageFile, "wb");
    if (!out) return 0;
    if (!topic) {
        std::fclose(out);
        return 0;
    }
    compact_memory();
    if (std::strncmp(topic, "!OBJ", 4) == 0) {
        const int count = build_object_page(out);
        std::fclose(out);
        return count;
    }
    char letter = language_letter();
    if (letter == 0) letter = 'e';
    (void)help_version_text();

    std::string tried[3];
    int n_tried = 0;
    if (!help_link_file.empty()) tried[n_tried++] = help_link_file;
    if (letter != 'e') {
        std::string name = "text\\ehelpext.dat";
        name[5] = letter;
        tried[n_tried++] = name;
    }
    tried[n_tried++] = "text\\ehelpext.dat";
    int count = 0;
    for (int i = 0; i < n_tried; ++i) {
        FILE* in = open_local_copy(tried[i].c_str(), "rb");
        if (!in) continue;
        const bool found = page_from_file(in, topic, out, letter, &count);
        std::fclose(in);
        if (found) {
            std::fclose(out);
            return count;
        }
    }

    char index_letter = letter;
    FILE* help = open_data_file(help_file_name(letter).c_str(), "rb");
    if (!help && letter != 'e') {
        index_letter = 'e';
        help = open_data_file(help_file_name('e').c_str(), "rb");
    }
    if (!help) {
        std::fclose(out);
        return 0;
    }
    std::string index_name = "zhelp.idx";
    index_name[0] = index_letter;
    const long offset = index_offset(index_name, help, topic);
    if (offset >= 0 && std::fseek(help, offset, SEEK_SET) == 0) {
        bool found = false;
        count = copy_topic(help, topic, out, letter, &found);
    }
    std::fclose(help);
    std::fclose(out);
    return count;
}

std::string help_page_text(int) {
    std::string text;
    FILE* in = open_path(kPageFile, "rb");
    if (!in) return text;
    char line[kLineSize];
    while (read_cut_line(line, kLineSize, in, LineTail::None)) {
        cut_trailing(line);
        const char* p = line;
        if (*p == '!') ++p;
        // Cut at every '^': odd pieces are links, whose target (from "//" on) is not shown.
        std::string piece;
        bool in_link = false;
        auto flush = [&] {
            std::vector<char> buffer(piece.begin(), piece.end());
            buffer.push_back(0);
            if (in_link) {
                const int at = find_link_separator(buffer.data());
                if (at >= 0) buffer[size_t(at)] = 0;
            }
            text += show_markup_literals(buffer.data());
            piece.clear();
        };
        for (; *p; ++p) {
            if (*p == '^') {
                flush();
                in_link = !in_link;
            } else {
                piece += *p;
            }
        }
        // An unclosed '^' is no link: its text stays whole.
        if (in_link) in_link = false;
        flush();
        text += '\n';
    }
    std::fclose(in);
    return text;
}

int export_help_page(const char* file, int convert) {
    if (!file || !*file) return -1;
    FILE* out = open_path(file, "ab");
    if (!out) return -1;
    const std::string text = help_page_text(convert);
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return (std::fclose(out) == 0 && ok) ? 0 : -1;
}

int save_help_page(const char* file, int convert) {
    if (!file || !*file) return -1;
    const std::string text = help_page_text(convert);
    return save_whole_file(file, text.data(), text.size()) == 0 ? 0 : -1;
}

int find_link_separator(const char* text) {
    if (!text) return -1;
    for (size_t i = 1; text[i] && text[i + 1]; ++i)
        if (text[i] == '/' && text[i + 1] == '/' && text[i - 1] != ':') return int(i);
    return -1;
}
