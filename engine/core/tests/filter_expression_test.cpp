// Filter expressions: results of the language's rules on a table of expressions and values,
// the texts that do not compile, and the compiled form being left unchanged by evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/heap.h"
#include "engine/core/filter_expression.h"

namespace {

// a, e, i, q, Q, P, d, x, y
void values_for(double a, double e, double i, double out[9]) {
    const double v[9] = {a, e, i, a * (1 - e), a * (1 + e), std::pow(a, 1.5), 1.0, 180.0, -20.0};
    std::memcpy(out, v, sizeof v);
}

int run(const char* text, double a, double e = 0.1, double i = 5.0, double q_override = -1, double big_q_override = -1) {
    int n = 0;
    FilterToken* t = parse_filter_expression(text, &n);
    if (!t) return -999;
    double v[9];
    values_for(a, e, i, v);
    if (q_override >= 0) v[3] = q_override;
    if (big_q_override >= 0) v[4] = big_q_override;
    const int r = evaluate_filter_expression(t, n, v);
    TRACKED_FREE(t);
    return r;
}

TEST(FilterExpression, ResultsFollowTheLanguage) {
    struct Case {
        const char* text;
        double a, e, i, q, big_q;
        int result;
    } cases[] = {
        {"a<3", 2.5, 0.1, 5, -1, -1, 1},
        {"a<3", 3.0, 0.1, 5, -1, -1, 0},
        {"(a>2)&(a<3.3)", 2.5, 0.1, 5, -1, -1, 1},
        {"((a<3))", 2.0, 0.1, 5, -1, -1, 1},
        {"q<1.3 | Q>5.2 & i>10", 0, 0, 5, 1.0, 2.0, 0}, // left grouping: (1 | 0) & 0
        {"q<1.3 | (Q>5.2 & i>10)", 0, 0, 5, 1.0, 2.0, 1},
        {"a<=3", 2.0, 0.1, 5, -1, -1, -1},
        {"a & e", 2.0, 0.1, 5, -1, -1, -1},
        {"(a<3", 2.0, 0.1, 5, -1, -1, -1},
        {"a", 2.7, 0.1, 5, -1, -1, 2},
        {"e", 2.7, 0.3, 5, -1, -1, 0},
        {"P>10", 5.0, 0.1, 5, -1, -1, 1},
        {"  a   <   3  ", 2.0, 0.1, 5, -1, -1, 1},
        {"a>-1.5", 2.0, 0.1, 5, -1, -1, 1},
        {"e<.25", 2.0, 0.1, 5, -1, -1, 1}, // a number may begin with its point
        {"e<.25", 2.0, 0.3, 5, -1, -1, 0},
        {"x>179 & y<-19", 2.0, 0.1, 5, -1, -1, 1},
        {"1e300", 0, 0, 0, -1, -1, 2147483647},
        {"a=2", 2.0, 0.1, 5, -1, -1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.text, c.a, c.e, c.i, c.q, c.big_q), c.result) << c.text;
}

TEST(FilterExpression, TextsThatDoNotCompile) {
    // A letter outside the language; a sign or point that begins no number (the scan must
    // end, not loop); more tokens than the work area; nothing but blanks.
    std::string long_text;
    for (int k = 0; k < 8; ++k) long_text += "(a<3)&";
    long_text += "(a<3)";
    for (const char* text : {"a<3 & z>1", "a>-e", "a<.", "-", "   ", ""}) {
        int n = 7;
        EXPECT_EQ(parse_filter_expression(text, &n), nullptr) << text;
        EXPECT_EQ(n, 0) << text;
    }
    int n = 0;
    EXPECT_EQ(parse_filter_expression(long_text.c_str(), &n), nullptr);
    FilterToken* t = parse_filter_expression("a<3", &n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t[0].type, 0);
    EXPECT_EQ(t[1].type, '<');
    EXPECT_EQ(t[2].type, 'v');
    EXPECT_EQ(t[2].value, 3.0);
    // Evaluation works on a copy: the same form gives the same answers again.
    const double v1[9] = {2, 0, 0, 0, 0, 0, 0, 0, 0}, v2[9] = {4, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(evaluate_filter_expression(t, n, v1), 1);
    EXPECT_EQ(evaluate_filter_expression(t, n, v2), 0);
    EXPECT_EQ(evaluate_filter_expression(t, n, v1), 1);
    TRACKED_FREE(t);
}

// The evaluator plans its steps once per compiled form: a form rewritten in place (the same
// address) is planned afresh, and one that no longer reduces says so.
TEST(FilterExpression, AFormChangedInPlaceIsPlannedAfresh) {
    FilterToken t[5] = {{0, 0.0}, {'<', 0.0}, {'v', 3.0}, {'&', 0.0}, {'v', 1.0}};
    const double small[9] = {2, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(evaluate_filter_expression(t, 3, small), 1);
    t[1].type = '>';
    EXPECT_EQ(evaluate_filter_expression(t, 3, small), 0);
    t[2].value = 1.0;
    EXPECT_EQ(evaluate_filter_expression(t, 3, small), 1);
    EXPECT_EQ(evaluate_filter_expression(t, 5, small), -1);  // a truth value & a number
    t[4] = {'(', 0.0};
    EXPECT_EQ(evaluate_filter_expression(t, 5, small), -1);
}

} // namespace
