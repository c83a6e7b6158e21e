// Small bodies integrated among massive ones: elements and states, the tabulated field and
// the Dormand-Prince integrator (see orbit_integration.h for units and frames).
#include "ephemkit/orbit_integration.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ephemkit/constants.h"
#include "ephemkit/ephemkit.h"

namespace {

double norm3(const double* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double dot3(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double wrap_turn(double angle) {
    angle = std::fmod(angle, kTwoPi);
    return angle < 0 ? angle + kTwoPi : angle;
}

// The derivative of the n bodies' states y (6 a body) into dy: velocities, then the pull of
// the field's bodies at their positions p (3 a body) and of the integrated bodies that have
// a mass.
void derivative(const MassiveBodies& field, const double* p, int n, const double* own_gm, const double* y, double* dy) {
    const int m = field.count();
    const double* gm = field.gms();
    for (int j = 0; j < n; ++j) {
        const double* r = y + 6 * j;
        double* d = dy + 6 * j;
        d[0] = r[3];
        d[1] = r[4];
        d[2] = r[5];
        double acc[3] = {0, 0, 0};
        for (int k = 0; k < m; ++k) {
            const double dx = p[3 * k] - r[0], dy_ = p[3 * k + 1] - r[1], dz = p[3 * k + 2] - r[2];
            const double s = dx * dx + dy_ * dy_ + dz * dz;
            // Dividing by the cube of the distance lets the unnormalised offsets below serve as
            // the direction: at distance 2, s is 4, f is gm / 8 and the pull f * 2 is gm / 4.
            const double f = gm[k] / (s * std::sqrt(s));
            acc[0] += f * dx;
            acc[1] += f * dy_;
            acc[2] += f * dz;
        }
        if (own_gm)
            for (int k = 0; k < n; ++k) {
                // A body's distance to itself is zero and would divide by zero. Massless bodies
                // exert no pull but still feel that of the others.
                if (k == j || own_gm[k] == 0.0) continue;
                const double* q = y + 6 * k;
                const double dx = q[0] - r[0], dy_ = q[1] - r[1], dz = q[2] - r[2];
                const double s = dx * dx + dy_ * dy_ + dz * dz;
                const double f = own_gm[k] / (s * std::sqrt(s));
                acc[0] += f * dx;
                acc[1] += f * dy_;
                acc[2] += f * dz;
            }
        d[3] = acc[0];
        d[4] = acc[1];
        d[5] = acc[2];
    }
}

// Dormand and Prince's 5(4) pair (Hairer, Norsett and Wanner, Solving Ordinary Differential
// Equations I, table 5.2): the nodes, the stage weights and the fifth-order weights, which
// are the seventh stage's, so its derivative starts the next step.
constexpr double kC[7] = {0.0, 1.0 / 5, 3.0 / 10, 4.0 / 5, 8.0 / 9, 1.0, 1.0};
constexpr double kA[7][6] = {
    {0, 0, 0, 0, 0, 0},
    {1.0 / 5, 0, 0, 0, 0, 0},
    {3.0 / 40, 9.0 / 40, 0, 0, 0, 0},
    {44.0 / 45, -56.0 / 15, 32.0 / 9, 0, 0, 0},
    {19372.0 / 6561, -25360.0 / 2187, 64448.0 / 6561, -212.0 / 729, 0, 0},
    {9017.0 / 3168, -355.0 / 33, 46732.0 / 5247, 49.0 / 176, -5103.0 / 18656, 0},
    {35.0 / 384, 0, 500.0 / 1113, 125.0 / 192, -2187.0 / 6784, 11.0 / 84},
};
// The fifth-order weights minus the embedded fourth-order ones: the error estimate.
constexpr double kE[7] = {35.0 / 384 - 5179.0 / 57600,      0.0, 500.0 / 1113 - 7571.0 / 16695,
                          125.0 / 192 - 393.0 / 640,        -2187.0 / 6784 + 92097.0 / 339200,
                          11.0 / 84 - 187.0 / 2100,         -1.0 / 40};

} // namespace

void ellipse_state(const EllipseElements& el, double gm, double state[6]) {
    const double e = el.e;
    double m = std::remainder(el.mean_anomaly, kTwoPi);
    // m lies within -pi..pi here. Near-parabolic ellipses start from the end of that range on m's
    // side, because Newton's method started at m can overshoot wildly when 1 - e cos E is small.
    double E = e < 0.8 ? m : (m < 0 ? -kPi : kPi);
    for (int k = 0; k < 60; ++k) {
        const double d = (E - e * std::sin(E) - m) / (1.0 - e * std::cos(E));
        E -= d;
        if (std::fabs(d) < 1e-15) break;
    }
    const double c = std::cos(E), s = std::sin(E), root = std::sqrt(1.0 - e * e);
    const double x = el.a * (c - e), y = el.a * root * s;
    const double r = el.a * (1.0 - e * c);
    // This is a times the rate of E, so the velocity below is the time derivative of x = a (cos E
    // - e), y = a root sin E.
    const double speed = std::sqrt(gm * el.a) / r;
    const double vx = -speed * s, vy = speed * root * c;
    const double cn = std::cos(el.node), sn = std::sin(el.node), cw = std::cos(el.peri), sw = std::sin(el.peri);
    const double ci = std::cos(el.i), si = std::sin(el.i);
    // P and Q are the unit vectors towards the pericentre and a quarter turn ahead of it in the
    // orbit's plane, written in the state's frame.
    const double P[3] = {cn * cw - sn * sw * ci, sn * cw + cn * sw * ci, sw * si};
    const double Q[3] = {-cn * sw - sn * cw * ci, -sn * sw + cn * cw * ci, cw * si};
    for (int k = 0; k < 3; ++k) {
        state[k] = x * P[k] + y * Q[k];
        state[3 + k] = vx * P[k] + vy * Q[k];
    }
}

// Energy gives the size, angular momentum the plane, and the eccentricity vector the shape and the
// pericentre. The results are stored only after the last check, so a failure leaves el as it was.
int state_ellipse(const double state[6], double gm, EllipseElements* el) {
    const double* r = state;
    const double* v = state + 3;
    const double rn = norm3(r), v2 = dot3(v, v);
    // Written as a negated comparison so that NaN is rejected as well; the checks below do the
    // same.
    if (!(rn > 0.0)) return -1;
    // The vis-viva equation: a circular orbit has v2 = gm / rn and gives 1 / rn, while escape
    // speed, v2 = 2 gm / rn, gives zero and is refused.
    const double inv_a = 2.0 / rn - v2 / gm;
    if (!(inv_a > 0.0)) return -1;
    double h[3];
    cross_product(h, r, v);
    const double hn = norm3(h);
    // Motion straight along the radius has no orbital plane, so no node or inclination could be
    // formed.
    if (!(hn > 0.0)) return -1;
    const double rv = dot3(r, v);
    double ev[3];
    for (int k = 0; k < 3; ++k) ev[k] = ((v2 - gm / rn) * r[k] - rv * v[k]) / gm;
    const double e = norm3(ev);
    if (!(e < 1.0)) return -1;
    // Rounding can push the ratio just past 1 for an orbit in the reference plane, where acos
    // would return NaN.
    const double i = std::acos(std::clamp(h[2] / hn, -1.0, 1.0));
    // The node line is the z axis crossed with h, that is (-h[1], h[0], 0). With zero inclination
    // its direction is arbitrary, but the later angles are measured from the same line and stay
    // consistent.
    const double node = std::atan2(h[0], -h[1]);
    // Angles in the orbit's plane from the node line n and its normal w x n (w = h / |h|).
    const double n_hat[3] = {std::cos(node), std::sin(node), 0.0};
    const double w_hat[3] = {h[0] / hn, h[1] / hn, h[2] / hn};
    double m_hat[3];
    cross_product(m_hat, w_hat, n_hat);
    const double peri = std::atan2(dot3(ev, m_hat), dot3(ev, n_hat));
    const double latitude = std::atan2(dot3(r, m_hat), dot3(r, n_hat)); // argument of latitude
    // For a nearly circular orbit peri is ill-defined, but its error cancels here, so peri + nu
    // still points at the body. No wrapping is needed since only the sine and cosine of nu are
    // used.
    const double nu = latitude - peri;
    // Both arguments omit the common positive divisor 1 + e cos nu, which leaves the angle and its
    // quadrant unchanged.
    const double E = std::atan2(std::sqrt(1.0 - e * e) * std::sin(nu), e + std::cos(nu));
    el->a = 1.0 / inv_a;
    el->e = e;
    el->i = i;
    el->node = wrap_turn(node);
    el->peri = wrap_turn(peri);
    el->mean_anomaly = wrap_turn(E - e * std::sin(E));
    return 0;
}

// At least two nodes are kept because each cubic needs a pair. samples_ is sized from gm_, not
// from the moved-from parameter, so gm_ must stay declared before it. The table starts as zeros
// and is filled through node_state.
TabulatedBodies::TabulatedBodies(double start, double step, int nodes, std::vector<double> gm)
    : start_(start), step_(step), nodes_(std::max(nodes, 2)), gm_(std::move(gm)),
      samples_(static_cast<size_t>(nodes_) * gm_.size() * 6, 0.0) {}

TabulatedBodies::Cubic TabulatedBodies::cubic_at(double jd) const {
    const double u = (jd - start_) / step_;
    Cubic c;
    // The last usable cell starts at nodes_ - 2, so the table's final date gets s = 1 there. With
    // start 100, step 2 and jd 105, u is 2.5, giving node 2 and s 0.5. Outside the table s leaves
    // 0..1 and the end cubic extrapolates.
    c.node = std::clamp(static_cast<int>(std::floor(u)), 0, nodes_ - 2);
    const double s = u - c.node, s2 = s * s, s3 = s2 * s;
    c.h00 = 2 * s3 - 3 * s2 + 1;
    // The velocity weights carry step_ because s counts cells while velocities are per day; in d10
    // and d11 that factor cancels.
    c.h10 = (s3 - 2 * s2 + s) * step_;
    c.h01 = -2 * s3 + 3 * s2;
    c.h11 = (s3 - s2) * step_;
    c.d00 = (6 * s2 - 6 * s) / step_;
    c.d10 = 3 * s2 - 4 * s + 1;
    c.d01 = -c.d00;
    c.d11 = 3 * s2 - 2 * s;
    return c;
}

void TabulatedBodies::positions(double jd, double* out) const {
    const Cubic w = cubic_at(jd);
    const size_t b = gm_.size();
    const double* p0 = &samples_[static_cast<size_t>(w.node) * b * 6];
    // Samples run node by node, then body by body, six values each, so the same body one node
    // later is b * 6 doubles on.
    const double* p1 = p0 + b * 6;
    for (size_t j = 0; j < b; ++j)
        for (int c = 0; c < 3; ++c)
            out[3 * j + c] = w.h00 * p0[6 * j + c] + w.h10 * p0[6 * j + 3 + c] + w.h01 * p1[6 * j + c] +
                             w.h11 * p1[6 * j + 3 + c];
}

void TabulatedBodies::state(double jd, int b, double out[6]) const {
    const Cubic w = cubic_at(jd);
    const double* p0 = node_state(w.node, b);
    const double* p1 = node_state(w.node + 1, b);
    for (int c = 0; c < 3; ++c) {
        out[c] = w.h00 * p0[c] + w.h10 * p0[3 + c] + w.h01 * p1[c] + w.h11 * p1[3 + c];
        out[3 + c] = w.d00 * p0[c] + w.d10 * p0[3 + c] + w.d01 * p1[c] + w.d11 * p1[3 + c];
    }
}

int integrate_bodies(const MassiveBodies& field, int n, const double* own_gm, double* state, double t0, double t1,
                     double tolerance, IntegrationCounts* counts) {
    // Counts are added to whatever the caller's structure already holds; the local one spares a
    // null test at each increment.
    IntegrationCounts local;
    IntegrationCounts& c = counts ? *counts : local;
    if (t1 == t0 || n <= 0) return 0;
    const size_t size = static_cast<size_t>(n) * 6;
    std::vector<double> k[7];
    for (auto& v : k) v.assign(size, 0.0);
    // The work is done on a copy, and state is written once at the end.
    std::vector<double> y(state, state + size), stage(size), next(size);
    std::vector<double> p(static_cast<size_t>(field.count()) * 3);
    const double direction = t1 > t0 ? 1.0 : -1.0;
    auto evaluate = [&](double t, const std::vector<double>& at, std::vector<double>& out) {
        field.positions(t, p.data());
        derivative(field, p.data(), n, own_gm, at.data(), out.data());
        ++c.evaluations;
    };
    double t = t0;
    double h = direction * std::min(std::fabs(t1 - t0), 1.0);
    // On entry to each pass k[0] must hold the derivative at the current t and y; this call sets
    // that up for the first step.
    evaluate(t, y, k[0]);
    long taken = 0;
    while (direction * (t1 - t) > 0) {
        if (++taken > 1000000) break;
        // Shortens the last step to end at t1; multiplying by direction makes the same test work
        // backwards in time.
        if (direction * (t + h - t1) > 0) h = t1 - t;
        for (int s = 1; s < 7; ++s) {
            for (size_t q = 0; q < size; ++q) {
                double sum = 0.0;
                for (int j = 0; j < s; ++j) sum += kA[s][j] * k[j][q];
                stage[q] = y[q] + h * sum;
            }
            evaluate(t + kC[s] * h, stage, k[s]);
            // The last row of kA holds the fifth-order weights, so the seventh stage's state is
            // itself the step's result.
            if (s == 6) next = stage;
        }
        // The error of each body's position and velocity against tolerance times its size.
        double err = 0.0;
        for (int j = 0; j < n; ++j)
            for (int part = 0; part < 2; ++part) {
                // Position and velocity are judged apart because their units and sizes differ:
                // body 1 has its position at offset 6 and its velocity at 9.
                const size_t o = static_cast<size_t>(6 * j + 3 * part);
                double d[3];
                for (int q = 0; q < 3; ++q) {
                    double sum = 0.0;
                    for (int s = 0; s < 7; ++s) sum += kE[s] * k[s][o + q];
                    d[q] = h * sum;
                }
                const double scale = tolerance * std::max(norm3(&y[o]), norm3(&next[o]));
                // A vector that is zero at both ends has no size to compare with and counts as no
                // error, avoiding a division by zero.
                err = std::max(err, scale > 0 ? norm3(d) / scale : 0.0);
            }
        // The error estimate shrinks as the fifth power of h, hence the exponent -1/5, with 0.9 as
        // a margin: err 32 gives 0.45. The floor on err avoids raising zero to a negative power.
        const double factor = std::clamp(0.9 * std::pow(std::max(err, 1e-30), -0.2), 0.2, 5.0);
        if (err <= 1.0) {
            t += h;
            y.swap(next);
            // k[6] was evaluated at the new t and y, so it becomes the next k[0], and each attempt
            // costs six evaluations. After a rejection t, y and k[0] are untouched and still
            // match.
            k[0].swap(k[6]);
            ++c.steps;
            h *= factor;
        } else {
            ++c.rejected;
            h *= std::min(factor, 0.9);
            // Tested only after a rejection, so a very short final step that is accepted does not
            // count as a collapse.
            if (std::fabs(h) < 1e-9) break;
        }
    }
    std::copy(y.begin(), y.end(), state);
    // Both breaks leave t short of t1, which is what tells failure from success here.
    return direction * (t1 - t) > 0 ? -1 : 0;
}
