// The observer's site from a typed place: the user's own named locations, US ZIP codes,
// observatory codes of the minor-planet observatory list, places of the gazetteer (in a
// country), cities of a region and cities of a US state.
//
// Every look-up gives the latitude in degrees (north positive) and the longitude in degrees
// counted positive to the WEST, and a display name of at most kLocationNameMax characters
// (the name buffer holds at least kLocationNameMax + 1 bytes). Texts are in the program's
// character set (Latin-1); names compare without regard to case or accents.
#pragma once

constexpr int kLocationNameMax = 100;

// "geo\<letter>xtraloc.txt" (language letters other than 'e'), "geo\extraloc.txt",
// "text\user_loc.txt": 0 found, -1 not found. Height in metres, body number (3 the Earth).
int find_user_location(const char* text, double* lat, double* lon, double* height, int* body,
                       char* name);
// Five digits: 1 found, 0 not found, -1 not a ZIP, -2 no ZIP file.
int find_zip_location(const char* text, double* lat, double* lon, char* name);
// Three characters '0'..'Z': 1 found, 0 not found, -1 not a code. Height in metres.
int find_observatory_code(const char* text, double* lat, double* lon, double* height, char* name);
// "place", "place, country" or "country": 1 found, 0 not found, -1 not found without a
// country list (the gazetteer is still searched without one).
int find_country_place(const char* text, double* lat, double* lon, char* name);
// "city, region" from "cities\list.txt": 1 found, -1 not found, -2 no city list.
int find_city_location(const char* text, double* lat, double* lon, char* name);
// "city ST" or "city, State Name": the number of ZIP entries averaged (0 not found), -1
// without the states file.
int find_state_location(const char* text, double* lat, double* lon, char* name);

// Geocentric parallax constants (Earth radii) -> geodetic latitude (radians) and height
// above the ellipsoid: metres for the Earth's axis ratio, Earth radii for a given ratio.
void parallax_to_latitude(double rho_cos, double rho_sin, double* lat, double* height);
// An integer DDMMSS (or DDDMMSS) -> degrees.
double dms_to_degrees(int v);
