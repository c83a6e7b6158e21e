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
// After leading blanks "(" digits ")" gives the number; anything else (also "(0)" and a "("
// without its ")") gives -1.
int parse_asteroid_number(const char* text);
// The name after "(n) " when the name starts with '(' and has its ')'; else the whole name.
std::string asteroid_name_key(const char* name);
// The object's MPCORB line through the template "mpcorb" with its perihelion and aphelion,
// period and time of perihelion. buffer holds 270 bytes at least.
void print_mpcorb_record(ChartState* chart, char* buffer, const std::string& key);
