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
    if (value < 0 && value > -1000) return std::sprintf(out, "-0.%03d", -value);
    return std::sprintf(out, "%2d.%03d", value / 1000, std::abs(value % 1000));
}

int format_hundredths(char* out, int value) {
    if (value < 0 && value > -100) return std::sprintf(out, "-0.%02d", -value);
    return std::sprintf(out, "%2d.%02d", value / 100, std::abs(value % 100));
}
