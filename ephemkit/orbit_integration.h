// Numerical integration of small bodies among massive ones: the change between osculating
// elements and a state, a field of massive bodies tabulated on a grid of dates, and an
// adaptive Runge-Kutta integrator (Dormand and Prince's 5(4) pair with step control).
//
// Conventions: positions AU, velocities AU per day, times Julian dates of TDB (TT will do),
// gravitational parameters GM in AU^3 / day^2. The integrator works in one inertial frame,
// the one the field's positions are given in (the data kit uses DE405's barycentric ICRF);
// elements are angles in radians in the frame of the state they are made from (J2000
// ecliptic axes when the state is rotated to them), relative to the centre body whose GM
// is given.
#pragma once

#include <cstddef>
#include <vector>

// Osculating elements of an ellipse: semi-major axis (AU), eccentricity, inclination,
// ascending node, argument of perihelion and mean anomaly (radians).
struct EllipseElements {
    double a, e, i, node, peri, mean_anomaly;
};

// State (position, velocity) relative to the centre of the ellipse for the centre's gm.
void ellipse_state(const EllipseElements& el, double gm, double state[6]);
// The ellipse of a state relative to the centre; -1 when the state is no bound orbit (e >= 1,
// or at the centre), the elements then unchanged. Angles come out in 0..2 pi.
int state_ellipse(const double state[6], double gm, EllipseElements* el);

// Massive bodies that pull the integrated ones: their count, GMs and positions at a date.
class MassiveBodies {
  public:
    virtual ~MassiveBodies() = default;
    virtual int count() const = 0;
    virtual const double* gms() const = 0;
    // Positions of all bodies at jd into out (3 x count doubles, body after body).
    virtual void positions(double jd, double* out) const = 0;
};

// Bodies tabulated at dates start + k step (k = 0 .. nodes - 1), each node holding every
// body's position and velocity; between nodes the cubic Hermite interpolant of the two
// nodes' positions and velocities (for step 1 day an error of about h^4 w^4 r / 384: 2e-10 AU
// for the Earth, 3e-8 AU for Mercury). Dates outside the table take its end nodes' cubics.
class TabulatedBodies : public MassiveBodies {
  public:
    TabulatedBodies(double start, double step, int nodes, std::vector<double> gm);
    int count() const override { return static_cast<int>(gm_.size()); }
    const double* gms() const override { return gm_.data(); }
    void positions(double jd, double* out) const override;
    // Position and velocity of body b at jd from the same cubic into out[6].
    void state(double jd, int b, double out[6]) const;
    // The state of body b at node k (6 doubles) to fill or read.
    double* node_state(int k, int b) { return &samples_[(static_cast<std::size_t>(k) * gm_.size() + b) * 6]; }
    const double* node_state(int k, int b) const {
        return &samples_[(static_cast<std::size_t>(k) * gm_.size() + b) * 6];
    }
    double start() const { return start_; }
    double step() const { return step_; }
    int nodes() const { return nodes_; }
    double end() const { return start_ + step_ * (nodes_ - 1); }

  private:
    // The node k before jd (clamped to the table) and the cubic Hermite weights of the two
    // nodes' positions (h00, h01) and velocities (h10, h11) at jd, with their derivatives by
    // the date (d..) for the velocity.
    struct Cubic {
        int node;
        double h00, h10, h01, h11, d00, d10, d01, d11;
    };
    Cubic cubic_at(double jd) const;

    double start_, step_;
    int nodes_;
    std::vector<double> gm_;
    std::vector<double> samples_;
};

// DE405's massive bodies, in the JPL file's target numbers (jpl_pleph): the Sun (11), Mercury,
// Venus, the Earth-Moon barycentre (13), Mars, Jupiter, Saturn, Uranus, Neptune and Pluto.
inline constexpr int kDe405Bodies[10] = {11, 1, 2, 13, 4, 5, 6, 7, 8, 9};
// Their masses as the Sun's over theirs (1 for the Sun; the Earth with the Moon, Mars, Jupiter
// and the rest with their satellites): a body's GM is the Sun's over its ratio.
inline constexpr double kDe405SunOverBody[10] = {1.0,       6023600.0, 408523.71, 328900.5614, 3098708.0,
                                                 1047.3486, 3497.898,  22902.98,  19412.24,    135200000.0};
// Ceres, Pallas and Vesta: their numbers and masses in solar masses (GM 62.6, 13.6 and
// 17.3 km^3/s^2).
inline constexpr long kLargeAsteroidNumbers[3] = {1, 2, 4};
inline constexpr double kLargeAsteroidMasses[3] = {4.717e-10, 1.025e-10, 1.303e-10};

struct IntegrationCounts {
    long steps = 0, rejected = 0, evaluations = 0;
};

// Integrates n bodies from t0 to t1 (either direction) under the pull of the field and, where
// own_gm is given (n values, AU^3 / day^2), of one another: state holds 6 doubles a body
// (position then velocity, in the field's frame) and is replaced by the state at t1. Each step
// keeps the estimated error of every position and velocity within tolerance times its size.
// Returns 0, or -1 when the step size collapses (a body at a massive body's centre) or the
// steps run past a million; state is then that of the last step taken.
int integrate_bodies(const MassiveBodies& field, int n, const double* own_gm, double* state, double t0, double t1,
                     double tolerance, IntegrationCounts* counts = nullptr);
