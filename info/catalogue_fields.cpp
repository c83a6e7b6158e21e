// Catalogue fields as text (see catalogue_fields.h).
#include "info/catalogue_fields.h"

#include <cstdio>
#include <cstring>

std::string signed_fixed(long value, int decimals, bool plus_sign) {
    decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
    unsigned long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    const char* sign = value < 0 ? "-" : plus_sign && value > 0 ? "+" : "";
    char text[48];
    if (decimals <= 0)
        std::snprintf(text, sizeof text, "%s%lu", sign, magnitude);
    else
        std::snprintf(text, sizeof text, "%s%lu.%0*lu", sign, magnitude / scale, decimals, magnitude % scale);
    return text;
}

std::string trimmed_field(const char* field, size_t length) {
    const size_t n = strnlen(field, length);
    size_t begin = 0, end = n;
    while (begin < end && field[begin] == ' ') ++begin;
    while (end > begin && field[end - 1] == ' ') --end;
    return std::string(field + begin, end - begin);
}
