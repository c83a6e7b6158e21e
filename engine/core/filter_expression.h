// Filter expressions over orbital quantities (the ASTFILTER setting): a small language of
// numbers, the nine variables "aeiqQPdxy", the comparisons < = > on numbers, & and | on their
// results (equal precedence, grouping from the left) and parentheses; no arithmetic.
#pragma once

// One token: an operator character of "<>=&|()", 'v' a number, 'b' a truth value, or a
// variable index 0..8.
struct FilterToken {
    unsigned char type;
    double value;
};

constexpr int kFilterTokensMax = 30;
constexpr const char* kFilterVariables = "aeiqQPdxy";

// Compiles text into a token array on the tracked heap (free it with TRACKED_FREE); count gets
// the number of tokens. Null with count 0 when the text holds a character outside the
// language, a '-' or '.' that begins no number, more than 30 tokens, or no token at all.
FilterToken* parse_filter_expression(const char* text, int* count);

// Value of the compiled expression for the nine values (a, e, i in degrees, q, Q, P in years,
// d in AU, x RA in degrees, y dec in degrees): the remaining token's value truncated toward
// zero and held within the int range (0 for NaN); -1 when the tokens do not reduce to one.
int evaluate_filter_expression(const FilterToken* tokens, int count, const double values[9]);

// True when the text names d, x or y (the values that need the object's place).
bool filter_needs_position(const char* text);
