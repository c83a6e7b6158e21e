// Language variants of list files, opened through the local-copy rule of the data paths.
#include "engine/core/language_files.h"

#include "engine/core/data_files.h"
#include "engine/core/texts.h"

#include <cstring>
#include <string>

FILE* open_language_text(const char* name, bool report_missing) {
    if (!name || !*name) return nullptr;
    std::string path = std::strchr(name, '\\') ? name : std::string("text\\") + name;
    const char letter = language_letter();
    if (letter != 'e' && path.size() > 4 && path.compare(path.size() - 4, 4, ".nam") == 0) {
        std::string variant = path;
        variant.back() = letter == 'm' ? 'e' : letter;
        if (FILE* f = open_local_copy(variant.c_str(), "rb")) return f;
    }
    return open_local_copy(path.c_str(), report_missing ? "!rb" : "rb");
}
