// The pointing model of "align.out".
#include "telescope/pointing_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"

// Loads the fitted coefficients from a file and applies them in both directions. From encoders to
// sky, each reading is scaled and shifted, harmonic terms are added, the tilt m[6] is applied and
// the direction is turned by m[4] and then m[5]. The inverse takes these steps backwards. It
// evaluates the harmonic terms at the already corrected angles in a single step, so it relies on
// those terms being small.
int read_pointing_model(PointingModel& model) {
    FILE* f = open_path("align.out", "rb");
    if (!f) return 0;
    char line[128];
    int n = 0;
    double lat = 0, lon = 0;
    bool ok = std::fgets(line, sizeof line, f) && std::sscanf(line, "%d %lf %lf", &n, &lat, &lon) == 3 &&
              std::fgets(line, sizeof line, f);
    for (int i = 0; ok && i < 17; ++i) {
        char* end = nullptr;
        ok = std::fgets(line, sizeof line, f) != nullptr;
        if (ok) model.m[i] = std::strtod(line, &end);
        // strtod leaves end at the start of the line when it finds no number. The first bad line
        // stops the loop, with the earlier coefficients already stored, so the model is usable
        // only after a return of 1.
        ok = ok && end != line && std::isfinite(model.m[i]);
    }
    std::fclose(f);
    model.latitude = lat * kPi / 180.0;
    model.longitude = lon * kPi / 180.0;
    return ok && model.m[0] != 0.0 && model.m[2] != 0.0 ? 1 : -1;
}

void model_encoders_to_sky(const PointingModel& model, double e1, double e2, double* latitude,
                           double* longitude) {
    const double* m = model.m;
    // The encoders cross over: e2 leads to the latitude and e1 to the longitude.
    const double u = m[0] * e2 + m[1], v = m[2] * e1 + m[3];
    double b = u + m[7] * std::cos(u) + m[10] * std::sin(u) + m[11] * std::cos(2 * u) +
               m[12] * std::sin(2 * u) + m[15] * std::cos(2 * v) + m[16] * std::sin(2 * v);
    double l = v + m[8] * std::cos(v) + m[9] * std::sin(v) + m[13] * std::cos(2 * v) +
               m[14] * std::sin(2 * v);
    if (m[6] != 0.0) {
        const double b2 = arc_sine(std::sin(b) * std::cos(m[6]));
        double c = arc_cosine(std::cos(b) / std::cos(b2));
        if (m[6] < 0) c = -c;
        b = b2;
        l += c;
    }
    // The rotations work on a unit vector. nz holds the new z until the other coordinate has been
    // computed from the old one.
    double x = std::cos(b) * std::cos(l), y = std::cos(b) * std::sin(l), z = std::sin(b);
    double t = m[4];
    double nz = std::sin(t) * x + std::cos(t) * z;
    x = std::cos(t) * x - std::sin(t) * z;
    z = nz;
    t = m[5];
    nz = std::sin(t) * y + std::cos(t) * z;
    y = std::cos(t) * y - std::sin(t) * z;
    z = nz;
    *longitude = std::atan2(y, x);
    *latitude = arc_sine(z);
}

void model_sky_to_encoders(const PointingModel& model, double latitude, double longitude,
                           double* e1, double* e2) {
    const double* m = model.m;
    double x = std::cos(latitude) * std::cos(longitude);
    double y = std::cos(latitude) * std::sin(longitude);
    double z = std::sin(latitude);
    // Undoes the two rotations, last one first and with opposite signs.
    double t = m[5];
    double nz = std::cos(t) * z - std::sin(t) * y;
    y = std::cos(t) * y + std::sin(t) * z;
    z = nz;
    t = m[4];
    nz = std::cos(t) * z - std::sin(t) * x;
    x = std::cos(t) * x + std::sin(t) * z;
    z = nz;
    const double b1 = arc_sine(z);
    // z is sin(b1), so the subtracted term is tan(b1) * tan(m[6]), the small-angle form of the
    // tilt's shift in longitude. It grows without limit towards the poles.
    const double l1 = std::atan2(y, x) - z * std::tan(m[6]) / std::cos(b1);
    const double b2 = arc_sine(std::sin(b1) / std::cos(m[6]));
    *e1 = (l1 - m[13] * std::cos(2 * l1) - m[14] * std::sin(2 * l1) - m[9] * std::sin(l1) -
           m[8] * std::cos(l1) - m[3]) / m[2];
    *e2 = (b2 - m[15] * std::cos(2 * l1) - m[16] * std::sin(2 * l1) - m[10] * std::sin(b2) -
           m[7] * std::cos(b2) - m[11] * std::cos(2 * b2) - m[12] * std::sin(2 * b2) - m[1]) / m[0];
}
