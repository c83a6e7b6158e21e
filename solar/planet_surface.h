// Points on the surface of a body: a planetographic latitude and longitude taken to the sky,
// with the height of the Sun there and whether the observer sees the point; and the radius
// grids ("shape models") of small irregular satellites.
//
// The one longitude convention of every surface routine (drawing, maps, features, picks):
// longitude lambda = atan2(-y, x) in the body frame of body_orientation_matrix, that is
// counted westwards from the prime meridian (the planetographic longitude of a body that
// rotates prograde; bodies that rotate retrograde count theirs the other way and are negated
// once, where their feature files are read). The body-frame point of (lat, lambda) is
// (cos lat cos lambda, -cos lat sin lambda, sin lat). Angles are radians, lengths AU.
#pragma once

// Takes the point at planetographic latitude `lat` and longitude `lon` (the convention above)
// of `body` to the sky. m: the body's orientation matrix (rows = body axes in J2000, as from
// body_orientation_matrix at the light-time corrected time). sky gets the engine pair (minus
// the right ascension, declination) of the point as seen by the observer; *sun_cosine the
// cosine of the Sun's zenith angle there (positive on the day side; 0 for the Sun itself);
// heliocentric, when not null, the point's heliocentric J2000 vector. Returns the cosine of
// the angle between the surface normal and the direction to the observer: positive on the
// hemisphere that faces the observer.
double surface_point_to_sky(double sky[2], double* sun_cosine, const double m[3][3], double lat, double lon,
                            double heliocentric[3], int body);

// Whether body has a readable shape model (reads and caches it).
bool has_shape_model(int body);
// Frees the cached shape model (engine shutdown).
void release_planet_shape_cache();
