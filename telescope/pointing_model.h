// The 17-term pointing model an outside fit writes to "align.out", both ways between the two
// encoder values and the sky longitude and latitude of the mount's frame (radians), and the
// reading of that file.
#pragma once

struct PointingModel {
    double m[17] = {0};
    double latitude = 0, longitude = 0; // the site of the fit, radians
};

// Reads "align.out": line 1 "n latitude longitude" (degrees), line 2 unused, lines 3 to 19 the
// coefficients. 1 read; 0 there is no such file; -1 it is short or unreadable, or its scales
// m0 or m2 are 0 (the model could not be inverted).
int read_pointing_model(PointingModel& model);

// Encoders -> (sky latitude, sky longitude) through the model.
void model_encoders_to_sky(const PointingModel& model, double e1, double e2, double* latitude,
                           double* longitude);
// (sky latitude, sky longitude) -> encoders, the inverse.
void model_sky_to_encoders(const PointingModel& model, double latitude, double longitude,
                           double* e1, double* e2);
