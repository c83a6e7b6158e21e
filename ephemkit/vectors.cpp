// Vector and rotation-matrix helpers of the astronomy library: clamped inverse sines,
// separations and offsets on the sphere, matrix products in both senses, axis rotations.
#include "ephemkit/ephemkit.h"

#include <cmath>
#include "ephemkit/constants.h"

double arc_cosine(double x) {
    if (x >= 1.0) return 0.0;
    if (x <= -1.0) return kPi;
    return std::acos(x);
}

double arc_sine(double x) {
    if (x >= 1.0) return kHalfPi;
    if (x <= -1.0) return -kHalfPi;
    return std::asin(x);
}

// Engine pairs in (element 0 = minus RA). The distance comes from the haversine-free
// atan2 form, which stays accurate at tiny and near-antipodal separations; the position angle
// is counted from north towards increasing true RA.
double angular_separation(const double from[2], const double to[2], double* position_angle) {
    if (!std::isfinite(from[0]) || !std::isfinite(from[1]) || !std::isfinite(to[0]) ||
        !std::isfinite(to[1])) {
        if (position_angle) *position_angle = 0.0;
        return -1.0;
    }
    double dra = from[0] - to[0]; // true RA of `to` minus true RA of `from`
    double c1 = std::cos(from[1]), s1 = std::sin(from[1]);
    double c2 = std::cos(to[1]), s2 = std::sin(to[1]);
    double sd = std::sin(dra), cd = std::cos(dra);
    double x = c2 * sd;                // east component
    double y = c1 * s2 - s1 * c2 * cd; // north component
    double z = s1 * s2 + c1 * c2 * cd; // along `from`
    double dist = std::atan2(std::hypot(x, y), z);
    if (position_angle) {
        double pa = (x != 0.0 || y != 0.0) ? std::atan2(x, y) : 0.0;
        if (pa < 0.0) pa += 2.0 * kPi;
        *position_angle = pa;
    }
    return dist;
}

void matrix_times_vector(const double m[3][3], const double in[3], double out[3]) {
    double x = in[0], y = in[1], z = in[2];
    for (int i = 0; i < 3; ++i)
        out[i] = m[0][i] * x + m[1][i] * y + m[2][i] * z;
}

void rotate_by_matrix(const double m[3][3], const double in[3], double out[3]) {
    double x = in[0], y = in[1], z = in[2];
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * x + m[i][1] * y + m[i][2] * z;
}

void invert_rotation_matrix(double m[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            double t = m[i][j];
            m[i][j] = m[j][i];
            m[j][i] = t;
        }
}

void unit_vector_from_angles(double lon, double lat, double out[3]) {
    double cl = std::cos(lat);
    out[0] = cl * std::cos(lon);
    out[1] = cl * std::sin(lon);
    out[2] = std::sin(lat);
}

// Plain pairs in and out; reverse selects the transposed matrix.
void transform_by_matrix(const double m[3][3], double out[2], const double in[2], int reverse) {
    if (!m) {
        out[0] = in[0];
        out[1] = in[1];
        return;
    }
    double v[3];
    unit_vector_from_angles(in[0], in[1], v);
    if (reverse)
        matrix_times_vector(m, v, v);
    else
        rotate_by_matrix(m, v, v);
    double r = std::hypot(v[0], v[1]);
    out[0] = r > 0.0 ? std::atan2(v[1], v[0]) : 0.0;
    out[1] = std::atan2(v[2], r);
}

void rotate_about_axis(double v[3], double angle, int axis) {
    if (axis < 0 || axis > 2) return;
    int j = (axis + 1) % 3, k = (axis + 2) % 3;
    double c = std::cos(angle), s = std::sin(angle);
    double a = v[j], b = v[k];
    v[j] = a * c - b * s;
    v[k] = a * s + b * c;
}

void rotate_vector_pair(double a[3], double b[3], double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 3; ++i) {
        double x = a[i], y = b[i];
        a[i] = x * c - y * s;
        b[i] = y * c + x * s;
    }
}

// Engine pair in and out; the position angle runs from north through east, so a positive
// east step lowers element 0 (minus RA).
void offset_position(double out[2], const double centre[2], double distance, double angle) {
    double lon = centre[0], dec = centre[1];
    double cd = std::cos(dec), sd = std::sin(dec);
    double cr = std::cos(distance), sr = std::sin(distance);
    double sdec2 = sr * std::cos(angle) * cd + sd * cr;
    if (sdec2 > 1.0) sdec2 = 1.0;
    if (sdec2 < -1.0) sdec2 = -1.0;
    double dec2 = std::asin(sdec2);
    // The RA step from atan2 of its sine and cosine parts keeps full accuracy near 0 and pi.
    // From a pole (or onto one) every direction is south (or north) and the RA step is free:
    // it is the position angle itself, so that the points around a pole keep their angles.
    double dra = angle;
    if (std::fabs(cd) > 1e-9 && std::fabs(std::cos(dec2)) > 1e-9) {
        double y = std::sin(angle) * sr * cd;
        double x = cr - sd * sdec2;
        dra = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x);
    }
    out[0] = lon - dra;
    out[1] = dec2;
}

void cross_product(double out[3], const double a[3], const double b[3]) {
    double x = a[1] * b[2] - a[2] * b[1];
    double y = a[2] * b[0] - a[0] * b[2];
    double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
