// Shared pieces of the catalogue text extracts.
#include "catalogs/extract_files.h"

#include "platform/paths.h"

#include <cstdlib>

std::string catalogue_path(const char* folder, const char* name) {
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + name;
}

FILE* open_catalogue_file(const char* name, const char* folder) {
    if (FILE* f = open_path(name, "rb")) return f;
    if (!folder || !folder[0]) return nullptr;
    return open_path(catalogue_path(folder, name), "rb");
}

int format_thousandths(char* out, int value) {
    char* p = out;
    if (value < 0 && value > -1000) {
        p = put_char(put_char(put_char(p, '-'), '0'), '.');
    } else {
        p = put_char(put_int(p, value / 1000, 2), '.');
    }
    p = put_int(p, std::abs(value % 1000), 3, true);
    *p = 0;
    return static_cast<int>(p - out);
}

int format_hundredths(char* out, int value) {
    char* p = out;
    if (value < 0 && value > -100) {
        p = put_char(put_char(put_char(p, '-'), '0'), '.');
    } else {
        p = put_char(put_int(p, value / 100, 2), '.');
    }
    p = put_int(p, std::abs(value % 100), 2, true);
    *p = 0;
    return static_cast<int>(p - out);
}
