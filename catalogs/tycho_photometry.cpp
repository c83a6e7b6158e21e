// Johnson B - V from the Tycho colour BT - VT.
#include "catalogs/tycho_photometry.h"

double colour_magnitude_correction(double x) {
    if (x < -0.2 || x > 1.8) return 99.0;
    double d = 0.0;
    if (x < 0.1)
        d = -0.006 + 0.02 * (x + 0.2);
    else if (x < 0.5)
        d = 0.115 * (x - 0.1);
    else if (x < 1.4)
        d = 0.046 - 0.06 * (x - 0.5);
    else if (x < 1.8)
        d = -0.008 - 0.06 * (x - 1.4);
    return 0.85 * x + d;
}
