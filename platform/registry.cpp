// The registry stand-in: one INI file of keys (sections) and string values.
#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Folds only A to Z, whatever the locale; the bytes of UTF-8 letters outside ASCII pass unchanged,
// so those letters match only when they are spelled identically.
char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Comparing sizes first keeps the loop inside both views, and makes a name that is merely a prefix
// of the other a mismatch.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

// Returns a view into the caller's text, so nothing is copied and the result lives no longer than
// that text. A carriage return is cut only at the end, where a CRLF file leaves one.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != s.npos;
}

// The key must equal its trimmed form because section_of trims what it reads: " A" would be
// written but come back as "A", and find_section would never match it again. A line break inside
// the key would split the section line in two.
bool storable_key(std::string_view key) {
    return !trim(key).empty() && trim(key) == key && !has_line_break(key) &&
           key.find(']') == key.npos;
}

// Keeps out names that entry_of would not give back. A name "a=b" with value 1 would read back as
// name "a" and value "b=1", and a line starting with '[', ';' or '#' is not taken as an entry at
// all. The emptiness test comes first so that front() has a character to look at.
bool storable_name(std::string_view name) {
    return !trim(name).empty() && trim(name) == name && !has_line_break(name) &&
           name.find('=') == name.npos && name.front() != '[' && name.front() != ';' &&
           name.front() != '#';
}

// The section name when the line is "[name]", else nothing.
bool section_of(std::string_view line, std::string_view& section) {
    line = trim(line);
    // The length test stops a lone "[" from serving as both brackets and keeps size() - 2 from
    // wrapping below zero. "[]" passes, with an empty name.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    section = trim(line.substr(1, line.size() - 2));
    return true;
}

// The name and stored text when the line is "name=text" (comments and blanks are not).
bool entry_of(std::string_view line, std::string_view& name, std::string_view& stored) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return false;
    // The first '=' splits the line, so "a=b=c" gives the name "a" and the text "b=c". Later
    // equals signs belong to the value and need no escape.
    size_t eq = t.find('=');
    if (eq == t.npos) return false;
    name = trim(t.substr(0, eq));
    stored = trim(t.substr(eq + 1));
    return !name.empty();
}

// A missing file is kept apart from an unreadable one: the writer may start a new file in the
// first case but must stop in the second.
enum class LoadResult { ok, missing, failed };

// Reads the file as lines without their line ends.
LoadResult load_lines(const std::filesystem::path& file, std::vector<std::string>& lines) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return errno == ENOENT ? LoadResult::missing : LoadResult::failed;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error, so the stream is asked before
    // it is closed; otherwise a half-read file would pass for a whole one.
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return LoadResult::failed;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline. A newline at the very end adds no empty line, since
        // start then equals the size: "a\r\nb\n" gives "a" and "b", and saving does not grow the
        // file.
        if (end == text.npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return LoadResult::ok;
}

// Index of the key's section line, or -1.
long find_section(const std::vector<std::string>& lines, std::string_view key) {
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view section;
        // The first matching section wins, for reads and writes alike, so entries under a repeated
        // section of the same name further down are not reached.
        if (section_of(lines[i], section) && same_name(section, key)) return static_cast<long>(i);
    }
    return -1;
}

// Writes the lines to a scratch file beside the target, flushes it to disc and renames it
// over the target; the old file is untouched on any failure.
bool save_lines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return false;
    // The scratch file sits in the target's folder because rename works only within one file
    // system. mkstemp fills in the six X characters in place, hence the mutable string.
    std::string scratch = file.string() + ".XXXXXX";
    int fd = mkstemp(scratch.data());
    if (fd < 0) return false;
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        // write may take only part of the text or be interrupted by a signal; done counts what has
        // gone out and the loop goes on from there.
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            ok = false;
        else
            done += static_cast<size_t>(w);
    }
    // The data is flushed before the rename, so that a crash cannot leave the final name on a file
    // whose contents never reached the disc.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(scratch.c_str(), file.c_str()) != 0) ok = false;
    if (!ok) ::unlink(scratch.c_str());
    return ok;
}

// Gives 0 to 15, or -1 for a character that is no hex digit; the decoder tests for the sign before
// it uses the number.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower_ascii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::filesystem::path registry_file() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules require; it would make the file
    // depend on the working directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset or empty the password database supplies the folder, and /tmp serves when
        // the user has no entry there.
        if (!home || !home[0]) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::filesystem::path(home) / ".config";
    }
    return base / "porla8" / "registry.ini";
}

std::string registry_encode_value(std::string_view value) {
    // Surrounding blanks force quotes because entry_of trims the stored text, and a leading quote
    // does because the decoder would take it for its own. A backslash alone does not: C:\temp is
    // stored bare and comes back bare, as escapes count only inside quotes.
    bool plain = value.empty() || (trim(value) == value && value.front() != '"');
    // Bytes are taken as unsigned; with a signed char, those from 0x80 up would be negative and
    // UTF-8 text would count as control characters.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) plain = false;
    if (plain) return std::string(value);
    std::string out = "\"";
    for (unsigned char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[8];
                // Two digits are always written, as the decoder expects exactly two: byte 0x1b
                // becomes \x1b.
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string registry_decode_value(std::string_view stored) {
    // The size test keeps a single '"' from counting as both opening and closing quote. Text not
    // quoted at both ends is returned as it stands.
    if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"')
        return std::string(stored);
    std::string_view body = stored.substr(1, stored.size() - 2);
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        // A backslash with nothing after it is kept as a plain character, so the step to the next
        // byte below stays inside the body.
        if (c != '\\' || i + 1 == body.size()) {
            out += c;
            continue;
        }
        char e = body[++i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x':
            // Here i stands on the 'x', so both digits must lie at i + 1 and i + 2. For \x1b the
            // sum is 1 * 16 + 11 = 27. Without two valid digits the \x is kept literally and the
            // following characters are read as ordinary text.
            if (i + 2 < body.size() && hex_digit(body[i + 1]) >= 0 && hex_digit(body[i + 2]) >= 0) {
                out += static_cast<char>(hex_digit(body[i + 1]) * 16 + hex_digit(body[i + 2]));
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        default:
            out += e; // \\ and \" and anything unknown stand for themselves
        }
    }
    return out;
}

bool registry_key_exists(std::string_view key) {
    std::vector<std::string> lines;
    if (load_lines(registry_file(), lines) != LoadResult::ok) return false;
    return find_section(lines, key) >= 0;
}

RegistryStatus registry_read_string(std::string_view key, std::string_view name,
                                    std::string& value) {
    std::vector<std::string> lines;
    switch (load_lines(registry_file(), lines)) {
    case LoadResult::missing:
        return RegistryStatus::no_key;
    case LoadResult::failed:
        return RegistryStatus::failed;
    case LoadResult::ok:
        break;
    }
    long at = find_section(lines, key);
    if (at < 0) return RegistryStatus::no_key;
    for (size_t i = static_cast<size_t>(at) + 1; i < lines.size(); ++i) {
        std::string_view section, entry, stored;
        // The next section line ends the key, so a value of the same name under another key is not
        // returned.
        if (section_of(lines[i], section)) break;
        if (entry_of(lines[i], entry, stored) && same_name(entry, name)) {
            value = registry_decode_value(stored);
            return RegistryStatus::ok;
        }
    }
    return RegistryStatus::no_value;
}

RegistryStatus registry_write_string(std::string_view key, std::string_view name,
                                     std::string_view value) {
    if (!storable_key(key) || !storable_name(name)) return RegistryStatus::failed;
    const std::filesystem::path file = registry_file();
    std::vector<std::string> lines;
    // Only a failed read stops the write, since going on with no lines would replace the existing
    // file by one holding this single value. A missing file simply starts out empty.
    if (load_lines(file, lines) == LoadResult::failed) return RegistryStatus::failed;

    std::string line = std::string(name) + "=" + registry_encode_value(value);
    long at = find_section(lines, key);
    if (at < 0) {
        // Sets a new section off with one blank line, unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(key) + "]");
        lines.push_back(line);
    } else {
        size_t i = static_cast<size_t>(at) + 1;
        // Follows the last entry seen, not the end of the section, so blank lines before the next
        // section stay below the new value. For "[K]", "a=1", "", "[L]" the new line goes in at
        // index 2, straight after "a=1".
        size_t insert_at = i; // after the last entry of the section
        bool replaced = false;
        for (; i < lines.size(); ++i) {
            std::string_view section, entry, stored;
            if (section_of(lines[i], section)) break;
            if (entry_of(lines[i], entry, stored)) {
                if (same_name(entry, name)) {
                    // The whole line is replaced, so the name takes the caller's spelling even
                    // where it differs in case from the old one.
                    lines[i] = line;
                    replaced = true;
                    break;
                }
                insert_at = i + 1;
            }
        }
        if (!replaced) lines.insert(lines.begin() + static_cast<long>(insert_at), line);
    }
    return save_lines(file, lines) ? RegistryStatus::ok : RegistryStatus::failed;
}
