// Variable-star names and their numbers (see variable_star_names.h).
#include "catalogs/variable_star_names.h"
#include "platform/ascii_case.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/core/constellations.h"
#include "ephemkit/ephemkit.h"

namespace {

// Translates variable-star names into catalogue numbers and back, and splits a text such as "V1500
// Cyg" into name number and constellation. parse_variable_star_name leaves the name to
// lookup_name_number, which tries Greek forms, then V numbers, then one or two letters.
// variable_name_text goes the other way, and both rely on variable_star_designation for the letter
// names.
constexpr int kGreekBase = 9000;
const char* const kGreek[24] = {"alf", "bet", "gam", "del", "eps", "zet", "eta", "the", "iot", "kap", "lam", "mu.",
                                "nu.", "ksi", "omi", "pi.", "rho", "sig", "tau", "ups", "phi", "khi", "psi", "ome"};
constexpr int kLastLetterName = 334;

} // namespace

int lookup_name_number(const char* name) {
    if (!name || !name[0]) return -1;
    const size_t n = std::strlen(name);
    for (int i = 0; i < 24; ++i) {
        // "mu." may be written "mu" and "mu1" may carry a component digit: only whole forms.
        const char* g = kGreek[i];
        const size_t gl = g[2] == '.' ? 2 : 3;
        if ((n == gl || (n == 3 && g[2] == '.' && name[2] == '.')) && ascii_strncasecmp(name, g, gl) == 0)
            return kGreekBase + 1 + i;
    }
    if ((name[0] == 'V' || name[0] == 'v') && n > 1) {
        char* end = nullptr;
        const long v = std::strtol(name + 1, &end, 10);
        // The digit test refuses the sign or space that strtol would accept. V334 and below name
        // nothing, since those numbers belong to the letter names.
        if (*end == 0 && std::isdigit(static_cast<unsigned char>(name[1])) && v > kLastLetterName && v < kGreekBase)
            return static_cast<int>(v);
    }
    if (n > 2) return -1;
    char upper[3] = {static_cast<char>(ascii_toupper(static_cast<unsigned char>(name[0]))),
                     static_cast<char>(n > 1 ? ascii_toupper(static_cast<unsigned char>(name[1])) : 0), 0};
    char text[kVariableDesignationSize];
    // Searches by generating each designation, so the letter order is defined in one place only.
    for (int k = 1; k <= kLastLetterName; ++k)
        if (variable_star_designation(text, k) == 0 && std::strcmp(text, upper) == 0) return k;
    return -1;
}

int variable_name_text(char* out, int number) {
    out[0] = 0;
    if (number > kGreekBase && number <= kGreekBase + 24) {
        std::snprintf(out, 12, "%s", kGreek[number - kGreekBase - 1]);
        return 0;
    }
    // Refuses 9000 itself and anything above 9024; out is already empty by then.
    if (number >= kGreekBase) return -1;
    return variable_star_designation(out, number);
}

int parse_variable_star_name(const char* text, int* constellation, int* number) {
    if (!text) return -1;
    while (*text == ' ') ++text;
    char name[16] = {}, abbreviation[8] = {};
    // The widths leave room for the terminating zero in both arrays.
    if (std::sscanf(text, "%15s %7s", name, abbreviation) != 2) return -1;
    // The name is tested first, so a text with both parts wrong returns -2. The outputs are
    // written only on success.
    const int k = lookup_name_number(name);
    if (k < 0) return -2;
    if (std::strlen(abbreviation) != 3) return -3;
    const int c = constellation_index(abbreviation);
    if (c < 0) return -3;
    *constellation = c + 1;
    *number = k;
    return 0;
}
