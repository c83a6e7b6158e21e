// Character tests shared by the object search's readers of typed text and catalogue lines:
// blanks are spaces and tabs; letters and digits are taken as unsigned characters.
#pragma once

#include "platform/ascii_case.h"

#include <cctype>

inline const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

inline bool only_blanks(const char* p) { return *skip_blanks(p) == 0; }

inline int upper(int c) { return ascii_toupper(static_cast<unsigned char>(c)); }

inline bool is_digit(int c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
