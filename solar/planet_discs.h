// The solar-system layer of the chart: the Sun, the Moon, the planets and their satellites
// drawn far to near as symbols or as discs with their phases and Saturn's rings, their pick
// tests, the visual magnitudes of every body, the ray cast that finds the body (and the point
// of its surface) under a pixel, shadows, and the satellite designations.
//
// Conventions: positions AU, J2000 equatorial; angles radians unless a name says degrees;
// pixel rows count downwards except where a routine says "y counted upwards".
#pragma once

struct ChartState;
struct BodyState;

// Computes every body for jd (UT) and draws them, or pick-tests them in a pick pass. xor is
// handed to the surface's exclusive-or switch (and, plus 2, to its text background) while
// drawing. Sets the chart's bodies_jd. Returns 0.
int draw_planets(ChartState* chart, double jd, int xor_mode);
// Moves the drawn bodies to jd with exclusive-or erasing: 0, or -1 when the abort callback
// fired (the table is then as it was).
int animate_planets(ChartState* chart, double jd);
// Sets the observer body and forgets every body's computed time. Returns 0.
int set_home_planet(ChartState* chart, int body);
int set_observer_body(ChartState* chart, int body);

// Visual magnitude of body; jd -1.0 takes the table as it is, any other jd first computes the
// body's apparent place for jd.
double planet_magnitude(ChartState* chart, double jd, int body);
// (a^2 + b^2 - c^2) / (2ab), the cosine of the angle opposite side c; -2 when a or b is 0.
double phase_angle_cosine(double a, double b, double c);
// The nearest drawn body whose surface the line of sight through pixel (x, y), y counted
// upwards, meets: its number, with the planetographic longitude and latitude of the point hit
// (radians) and the distance along the ray (AU) when asked for; -1 when none.
int planet_point_at_pixel(ChartState* chart, int x, int y, double lonlat[2], double* distance);
// The body planet_point_at_pixel finds when its hit distance is at most max_distance, else -1.
int body_hiding_point(ChartState* chart, int x, int y, double max_distance);
// 1 when a drawn body's disc nearer than distance_au (AU) covers the J2000 engine pair.
int body_disc_in_front(ChartState* chart, const double position[2], double distance_au);
// "J1" for code 5001, "S/2003 J 2" for 50302.
void format_satellite_designation(int code, char* out);
// The orientation system used for the surface of body (maps, grids, features).
int map_orientation_system(int body);
// True for bodies whose planetographic longitudes run the other way.
bool rotates_retrograde(int body);
// Shadow of `caster` (radius caster_radius, AU) at a heliocentric point. With a receiver
// radius of 0 or more: 0 outside the penumbra, 1 in the penumbra only, 2 partly and 3 wholly
// in the umbra. With a negative receiver radius (a point): 64 in full light, rising from 0 at
// the umbra's edge to 64 at the penumbra's, 0 in the umbra.
int shadow_level(const double point[3], const BodyState* caster, double caster_radius, double receiver_radius);
// Sine of the Sun's altitude at the site; -1 without a site on the Earth.
double sun_altitude_sine(ChartState* chart, double jd);

// Magnitude limit of an object class in 0.1 mag: 999 always shown, -999 class off, else the
// class's own limit (engine parameter 52).
int class_magnitude_limit(const ChartState* chart, int object_class);
