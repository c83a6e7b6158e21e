// The information text of an asteroid or a comet (kinds 10004 and 10007) after its name
// line: the orbital elements, the body-state block, the apparent motion, a close approach,
// and for asteroids the discovery, diameter and albedo, light curve, the asteroid orbit
// catalogue's record with its explanations and the object's MPCORB line. The current small
// body (solar/orbit_elements.h) holds the object.
//
// Angles radians inside, degrees in texts; times Julian dates (UT for the chart, TT in the
// element record).
#pragma once

#include <string>

struct ChartState;
struct OrbitElements;

void print_asteroid_remarks(ChartState* chart);
// The element block: period, perihelion and aphelion distances, axis, eccentricity, angles,
// mean anomaly and the date of the elements (a comet's perihelion time).
void print_orbital_elements(ChartState* chart, const OrbitElements& e);
// After leading blanks "(" digits ")" gives the number; anything else (also "(0)" and a "("
// without its ")") gives -1.
int parse_asteroid_number(const char* text);
// The name after "(n) " when the name starts with '(' and has its ')'; else the whole name.
std::string asteroid_name_key(const char* name);
// The record of the asteroid orbit catalogue through the template "astorb"; buffer receives
// the record (270 bytes at least). 0 printed, -1 name not in "asteroid\astnames.dat", -2 no
// record read.
int print_astorb_remarks(ChartState* chart, char* buffer, long n, const std::string& key);
// The object's MPCORB line through the template "mpcorb" with its perihelion and aphelion,
// period and time of perihelion. buffer holds 270 bytes at least.
void print_mpcorb_record(ChartState* chart, char* buffer, const std::string& key);
// The light-curve line of "asteroid\lightcur.txt" (name at column 8) through the template
// "lightcur".
void print_lightcurve_remarks(const std::string& key);
