// Reads /proc/self/mountinfo for mounted disc file systems.
#include "platform/drives.h"

#include <fstream>
#include <sstream>

namespace {

// mountinfo escapes blanks and a few other characters as \ooo octal.
std::string unescape_mount_path(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Three characters must follow the backslash; a shorter tail, or one with a non-octal
        // digit, is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size()) {
            int value = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = text[i + k];
                if (c < '0' || c > '7') octal = false;
                // For \040 the value runs 0, 4, 32: a blank.
                value = value * 8 + (c - '0');
            }
            if (octal) {
                out += static_cast<char>(value);
                // Skips the three digits; the loop's own ++i passes the backslash.
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::vector<std::string> disc_drive_roots_from(std::string_view mountinfo) {
    std::vector<std::string> roots;
    std::istringstream lines{std::string(mountinfo)};
    std::string line;
    while (std::getline(lines, line)) {
        // Fields: id parent major:minor root mount-point options [optional...] - fstype source
        std::istringstream fields(line);
        std::string id, parent, dev, root, mount_point, options, word;
        if (!(fields >> id >> parent >> dev >> root >> mount_point >> options)) continue;
        std::string fstype;
        // The optional fields vary in number, so only the lone dash marks where the type follows.
        // Without one, fstype stays empty and the path alone decides.
        while (fields >> word) {
            if (word == "-") {
                fields >> fstype;
                break;
            }
        }
        // Decoded only after the split, since a decoded blank would have cut the path in two.
        std::string path = unescape_mount_path(mount_point);
        bool disc = fstype == "iso9660" || fstype == "udf";
        bool removable = starts_with(path, "/media/") || starts_with(path, "/run/media/");
        if (disc || removable) roots.push_back(path);
    }
    return roots;
}

std::vector<std::string> disc_drive_roots() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    // If the file can't be opened, text stays empty and so does the list.
    text << in.rdbuf();
    return disc_drive_roots_from(text.str());
}
