// Values of a slowly changing function of time (the Earth's precession-nutation matrix, the
// equation of the equinoxes) worked out on whole minutes and interpolated linearly between the
// two minutes about the time asked for. Tables and searches of many close times share two
// computations of the series, and the answer is a function of the time alone: it never
// depends on which times were asked for before (a value reused "within a minute" of the
// last one did, so the same chart came out differently after another chart's time).
#pragma once

#include <cmath>
#include <cstddef>

template <std::size_t N>
class MinuteNodes {
  public:
    // out = the function at `days` (any day count whose minutes are whole at multiples of
    // 1 / 1440); compute(node_days, values) fills the N values at a node.
    template <class Compute>
    void at(double days, Compute&& compute, double out[N]) {
        const double k = std::floor(days * kMinutesPerDay);
        // Beyond 2^53 minutes k + 1 is k again; NaN and infinities have no minute.
        if (!(std::fabs(k) < 1e15)) {
            compute(days, out);
            return;
        }
        int a = slot_of(k), b = slot_of(k + 1);
        if (a < 0) {
            a = b == 0 ? 1 : 0;
            fill(a, k, compute);
        }
        if (b < 0) {
            b = 1 - a;
            fill(b, k + 1, compute);
        }
        const double f = days * kMinutesPerDay - k;
        for (std::size_t i = 0; i < N; ++i)
            out[i] = value_[a][i] + f * (value_[b][i] - value_[a][i]);
    }

  private:
    static constexpr double kMinutesPerDay = 1440.0;

    int slot_of(double k) const {
        for (int i = 0; i < 2; ++i)
            if (node_[i] == k) return i;
        return -1;
    }
    template <class Compute>
    void fill(int slot, double k, Compute& compute) {
        compute(k / kMinutesPerDay, value_[slot]);
        node_[slot] = k;
    }

    double node_[2] = {NAN, NAN};
    double value_[2][N] = {};
};
