// Compiler and evaluator of the filter expressions that choose which comets and asteroids are
// drawn. The compiled form is read-only during evaluation, which replays the reductions
// planned for it on the values.
#include "engine/core/filter_expression.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/heap.h"

FilterToken* parse_filter_expression(const char* text, int* count) {
    *count = 0;
    FilterToken work[kFilterTokensMax];
    int n = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p || *p == '\r' || *p == '\n') break;
        if (n == kFilterTokensMax) return nullptr;
        FilterToken t{0, 0.0};
        const char* variable = std::isalpha(static_cast<unsigned char>(*p)) ? std::strchr(kFilterVariables, *p) : nullptr;
        if (std::strchr("<>=|&()", *p)) {
            t.type = static_cast<unsigned char>(*p++);
        } else if (*p == '-' || *p == '.' || std::isdigit(static_cast<unsigned char>(*p))) {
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

namespace {

// The reductions choose what to collapse from the token types alone, and every collapse of
// two operands gives a truth value, so the whole sequence of steps is fixed by the compiled
// form: it is worked out once per expression and then replayed on the values.
struct FilterStep {
    unsigned char op;  // '&', '|', '<', '=' or '>'
    unsigned char into, left, right;  // value slots
};

struct FilterProgram {
    const FilterToken* tokens = nullptr;
    int count = 0;
    unsigned char types[kFilterTokensMax] = {};
    bool reduces = false;
    int steps = 0;
    FilterStep step[kFilterTokensMax];
    int result = 0;
};

// Runs the reduction passes on the token types, each token carrying the slot that will hold
// its value, and records each collapse as a step.
void plan_filter_program(FilterProgram& p) {
    struct Typed {
        unsigned char type;
        unsigned char slot;
    } t[kFilterTokensMax];
    int n = p.count;
    for (int k = 0; k < n; ++k) t[k] = {p.types[k] < 9 ? static_cast<unsigned char>('v') : p.types[k], static_cast<unsigned char>(k)};
    int next_slot = n;
    auto collapse_typed = [&](int i, Typed with) {
        t[i - 1] = with;
        std::memmove(t + i, t + i + 2, sizeof *t * (n - i - 2));
        n -= 2;
    };
    p.steps = 0;
    p.reduces = true;
    while (n > 1) {
        const int before = n;
        for (int i = 1; i < n - 1; ++i)
            if (t[i - 1].type == '(' && t[i + 1].type == ')') collapse_typed(i, t[i]);
        if (n == before) {
            for (int i = 1; i < n - 1; ++i) {
                if (t[i - 1].type != 'b' || t[i + 1].type != 'b' || (t[i].type != '&' && t[i].type != '|')) continue;
                p.step[p.steps++] = {t[i].type, static_cast<unsigned char>(next_slot), t[i - 1].slot, t[i + 1].slot};
                collapse_typed(i, {'b', static_cast<unsigned char>(next_slot++)});
            }
        }
        if (n == before) {
            for (int i = 1; i < n - 1; ++i) {
                if (t[i - 1].type != 'v' || t[i + 1].type != 'v') continue;
                if (t[i].type != '<' && t[i].type != '=' && t[i].type != '>') continue;
                p.step[p.steps++] = {t[i].type, static_cast<unsigned char>(next_slot), t[i - 1].slot, t[i + 1].slot};
                collapse_typed(i, {'b', static_cast<unsigned char>(next_slot++)});
            }
        }
        if (n == before) {
            p.reduces = false;
            return;
        }
    }
    p.result = t[0].slot;
}

} // namespace

int evaluate_filter_expression(const FilterToken* tokens, int count, const double values[9]) {
    if (!tokens || count < 1 || count > kFilterTokensMax) return -1;
    thread_local FilterProgram program;
    bool same = program.tokens == tokens && program.count == count;
    for (int k = 0; same && k < count; ++k) same = program.types[k] == tokens[k].type;
    if (!same) {
        program.tokens = tokens;
        program.count = count;
        for (int k = 0; k < count; ++k) program.types[k] = tokens[k].type;
        plan_filter_program(program);
    }
    if (!program.reduces) return -1;
    // Slots: the tokens' own values first, then one per step.
    double slot[2 * kFilterTokensMax];
    for (int k = 0; k < count; ++k) slot[k] = tokens[k].type < 9 ? values[tokens[k].type] : tokens[k].value;
    for (int k = 0; k < program.steps; ++k) {
        const FilterStep& s = program.step[k];
        const double a = slot[s.left], b = slot[s.right];
        bool r = false;
        switch (s.op) {
        case '&': r = a != 0.0 && b != 0.0; break;
        case '|': r = a != 0.0 || b != 0.0; break;
        case '<': r = a < b; break;
        case '=': r = a == b; break;
        default: r = a > b; break;
        }
        slot[s.into] = r ? 1.0 : 0.0;
    }
    const double v = slot[program.result];
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

bool filter_needs_position(const char* text) {
    return text && std::strpbrk(text, "dxy") != nullptr;
}
