// The Earth's precession-nutation matrix and equation of the equinoxes every three hours,
// interpolated (see earth_orientation.h). The error of the interpolation falls steeply with
// the spacing and the number of points: through hourly values the cubic misses the series by
// up to 9e-15 rad, the quintic through six values three hours apart by 1.1e-15 (the series'
// shortest periods are a few days), and a table of hourly rows needs one evaluation of the
// series in three rows. The nodes are kept per thread.
#include "ephemkit/earth_orientation.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstddef>

namespace {

constexpr int kValues = 10; // the matrix by rows, then the equation of the equinoxes
constexpr double kNodesPerDay = 8.0;
constexpr int kPoints = 6;      // the nodes k - 2 .. k + 3 about a time between k and k + 1
constexpr int kFirstOffset = -2;
constexpr int kKeptNodes = 8;   // a power of two, at least kPoints

// The series at `days` of TT from J2000 into out (kValues doubles).
void series_at(double days, double out[kValues]) {
    double rb[3][3], rp[3][3], rbp[3][3], rn[3][3], rnp[3][3];
    eraBp06(ERFA_DJ00, days, rb, rp, rbp);
    double dpsi, deps;
    eraNut00b(ERFA_DJ00, days, &dpsi, &deps);
    eraNumat(eraObl06(ERFA_DJ00, days), dpsi, deps, rn);
    eraRxr(rn, rp, rnp);
    for (int i = 0; i < 9; ++i) out[i] = rnp[i / 3][i % 3];
    // eraEe00b's steps, on the nutation in longitude already at hand: the mean obliquity of
    // the 1980 model with the precession-rate correction, then eraEe00.
    double dpsipr, depspr;
    eraPr00(ERFA_DJ00, days, &dpsipr, &depspr);
    out[9] = eraEe00(ERFA_DJ00, days, eraObl80(ERFA_DJ00, days) + depspr, dpsi);
}

struct KeptNodes {
    double node[kKeptNodes] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    double value[kKeptNodes][kValues] = {};
};

// out = the kValues quantities at `days`, by Lagrange's formula through the kPoints nodes about
// it (node k at k / kNodesPerDay days); a node is computed when first needed. Exactly the
// series' value on a node.
void orientation_at(double days, double out[kValues]) {
    const double x = days * kNodesPerDay;
    const double k = std::floor(x);
    // Beyond 2^53 nodes k + 1 is k again; NaN and infinities have no node.
    if (!(std::fabs(k) < 1e15)) {
        series_at(days, out);
        return;
    }
    thread_local KeptNodes nodes;
    const double f = x - k;
    for (int i = 0; i < kValues; ++i) out[i] = 0.0;
    for (int j = 0; j < kPoints; ++j) {
        double w = 1.0;
        for (int m = 0; m < kPoints; ++m)
            if (m != j) w *= (f - (kFirstOffset + m)) / static_cast<double>(j - m);
        const double node = k + kFirstOffset + j;
        // kPoints consecutive nodes fall into different slots.
        const auto slot = static_cast<std::size_t>(static_cast<long long>(node) & (kKeptNodes - 1));
        if (!(nodes.node[slot] == node)) {
            series_at(node / kNodesPerDay, nodes.value[slot]);
            nodes.node[slot] = node;
        }
        for (int i = 0; i < kValues; ++i) out[i] += w * nodes.value[slot][i];
    }
}

} // namespace

void precession_nutation_of_date(double days, double np[3][3]) {
    double v[kValues];
    orientation_at(days, v);
    for (int i = 0; i < 9; ++i) np[i / 3][i % 3] = v[i];
}

double equation_of_equinoxes(double days) {
    double v[kValues];
    orientation_at(days, v);
    return v[9];
}
