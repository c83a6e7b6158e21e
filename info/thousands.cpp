// Thousands separators (see thousands.h).
#include "info/thousands.h"

#include <cstdio>
#include <cstring>

// Rounds the value to whole-number text, then copies it digit by digit, adding separators.
std::string format_thousands(double value) {
    char plain[400];
    std::snprintf(plain, sizeof plain, "%.0lf", value);
    const char* digits = plain;
    std::string out;
    // Were the sign counted as a digit, -123 would come out as "-,123".
    if (*digits == '-' || *digits == '+') out += *digits++;
    const size_t n = std::strlen(digits);
    for (size_t i = 0; i < n; ++i) {
        // For 123456, n - i is 6 at i = 0; i > 0 prevents a leading comma.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
