// Variable-star designations of the General Catalogue: the number a star has within its
// constellation turned into its letters (R..Z, RR..ZZ, AA..QZ without J, then V335 on).
#include "ephemkit/ephemkit.h"

#include <cstdio>

namespace {

// The letters of the two-letter names that start at AA; J is never used.
constexpr char kLetters[] = "ABCDEFGHIKLMNOPQRSTUVWXYZ";  // 25 letters
constexpr int kLetterCount = 25;

}  // namespace

int variable_star_designation(char* out, int number) {
    out[0] = 0;
    if (number < 1) return -1;
    if (number <= 9) {  // R .. Z
        out[0] = static_cast<char>('R' + number - 1);
        out[1] = 0;
        return 0;
    }
    if (number <= 54) {  // RR..RZ, SS..SZ, ..., ZZ: first letter r, second from r to Z
        int n = number - 10;
        for (int first = 0; first < 9; ++first) {
            const int run = 9 - first;
            if (n < run) {
                out[0] = static_cast<char>('R' + first);
                out[1] = static_cast<char>('R' + first + n);
                out[2] = 0;
                return 0;
            }
            n -= run;
        }
    }
    if (number <= 334) {  // AA..AZ, BB..BZ, ..., QQ..QZ
        int n = number - 55;
        for (int first = 0; first < 16; ++first) {
            const int run = kLetterCount - first;
            if (n < run) {
                out[0] = kLetters[first];
                out[1] = kLetters[first + n];
                out[2] = 0;
                return 0;
            }
            n -= run;
        }
    }
    std::snprintf(out, kVariableDesignationSize, "V%d", number);
    return 0;
}
