// Compiler and evaluator of the filter expressions that choose which comets and asteroids are
// drawn. The compiled form is read-only during evaluation, which works on a copy.
#include "info/filter_expression.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/heap.h"

namespace {

// Replaces the triple at i - 1 .. i + 1 by one token at i - 1; returns the new count.
int collapse(FilterToken* t, int count, int i, const FilterToken& with) {
    // The copy must come before the move: the parentheses pass hands in a reference to t[i]
    // itself, which the move overwrites. With count 7 and i 1, tokens 3 to 6 slide down to 1 to 4.
    t[i - 1] = with;
    std::memmove(t + i, t + i + 2, sizeof *t * (count - i - 2));
    return count - 2;
}

} // namespace

// Tokens gather on the stack and reach the heap only once the whole text has been read, so a
// rejected text leaves nothing to free. On success the caller owns the block. Syntax is not
// checked here: wrongly ordered tokens compile and fail in the evaluator.
FilterToken* parse_filter_expression(const char* text, int* count) {
    *count = 0;
    FilterToken work[kFilterTokensMax];
    int n = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        // The end test has to precede the operator lookup, since strchr also finds the terminating
        // zero.
        if (!*p || *p == '\r' || *p == '\n') break;
        if (n == kFilterTokensMax) return nullptr;
        FilterToken t{0, 0.0};
        const char* variable = std::isalpha(static_cast<unsigned char>(*p)) ? std::strchr(kFilterVariables, *p) : nullptr;
        if (std::strchr("<>=|&()", *p)) {
            t.type = static_cast<unsigned char>(*p++);
        } else if (*p == '-' || *p == '.' || std::isdigit(static_cast<unsigned char>(*p))) {
            // A minus sign belongs to its number, as there is no subtraction: "3-5" yields the
            // values 3 and -5, which no pass can join.
            char* end = nullptr;
            t.value = std::strtod(p, &end);
            if (end == p) return nullptr; // a sign or point that begins no number
            t.type = 'v';
            p = end;
        } else if (variable) {
            t.type = static_cast<unsigned char>(variable - kFilterVariables);
            ++p;
        } else {
            return nullptr;
        }
        work[n++] = t;
    }
    if (n == 0) return nullptr;
    auto* out = static_cast<FilterToken*>(TRACKED_CALLOC(sizeof(FilterToken) * (n + 1)));
    if (!out) return nullptr;
    std::memcpy(out, work, sizeof(FilterToken) * n);
    *count = n;
    return out;
}

// Strips brackets around a single token; "((1))" loses one pair per call, the inner one first.
int reduce_filter_parentheses(FilterToken* t, int count) {
    for (int i = 1; i < count - 1; ++i)
        if (t[i - 1].type == '(' && t[i + 1].type == ')') count = collapse(t, count, i, t[i]);
    return count;
}

// Neither operator binds tighter than the other, so mixed chains need parentheses.
int reduce_filter_logic(FilterToken* t, int count) {
    for (int i = 1; i < count - 1; ++i) {
        if (t[i - 1].type != 'b' || t[i + 1].type != 'b') continue;
        const bool a = t[i - 1].value != 0.0, b = t[i + 1].value != 0.0;
        if (t[i].type == '&')
            count = collapse(t, count, i, FilterToken{'b', (a && b) ? 1.0 : 0.0});
        else if (t[i].type == '|')
            count = collapse(t, count, i, FilterToken{'b', (a || b) ? 1.0 : 0.0});
    }
    return count;
}

int reduce_filter_comparisons(FilterToken* t, int count) {
    for (int i = 1; i < count - 1; ++i) {
        if (t[i - 1].type != 'v' || t[i + 1].type != 'v') continue;
        const double a = t[i - 1].value, b = t[i + 1].value;
        int r = -1;
        if (t[i].type == '<') r = a < b;
        else if (t[i].type == '=') r = a == b;
        else if (t[i].type == '>') r = a > b;
        if (r >= 0) count = collapse(t, count, i, FilterToken{'b', static_cast<double>(r)});
    }
    return count;
}

int evaluate_filter_expression(const FilterToken* tokens, int count, const double values[9]) {
    if (!tokens || count < 1 || count > kFilterTokensMax) return -1;
    FilterToken t[kFilterTokensMax];
    for (int k = 0; k < count; ++k) {
        t[k] = tokens[k];
        // Types below 9 index the values; operators, 'v' and 'b' are character codes above that
        // range.
        if (t[k].type < 9) t[k] = FilterToken{'v', values[t[k].type]};
    }
    int n = count;
    while (n > 1) {
        int m = reduce_filter_parentheses(t, n);
        // A later pass runs only when the earlier ones changed nothing. Each collapse removes two
        // tokens, so the loop ends, and an even count always gives -1.
        if (m == n) m = reduce_filter_logic(t, n);
        if (m == n) m = reduce_filter_comparisons(t, n);
        if (m == n) return -1;
        n = m;
    }
    const double v = t[0].value;
    // Converting NaN or an out-of-range double to int is undefined, hence the tests before the
    // cast, which truncates towards zero.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Scans the raw text without compiling it; null gives false.
bool filter_needs_position(const char* text) {
    return text && std::strpbrk(text, "dxy") != nullptr;
}
