// Johnson colour of a star from its Tycho colour: the piecewise fit of B - V against BT - VT
// that the star layers and the star remarks use.
#pragma once

// B - V (magnitudes) of a star of colour BT - VT (magnitudes); 99 outside -0.2..1.8, where the
// fit is not known.
double colour_magnitude_correction(double colour);
