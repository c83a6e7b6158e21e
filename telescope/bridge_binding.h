// Scope type 5: the telescope bridge library libscopebridge.so, loaded at run time by its
// absolute install path (never from the working folder), entry points found by ordinal at
// each call, drivers and scope initialised lazily in that order, and every failure of the
// library contained as a status. Positions in are engine pairs (minus the right ascension,
// declination; radians) of the equinox of date; the library takes hours and degrees.
#pragma once

#include <string>

// The library file used; the installed one unless a test names another (absolute) path.
void set_bridge_library_path(const std::string& absolute_path);
std::string bridge_library_path();

// A double getter (4 right ascension hours, 5 declination degrees, ...): its value and
// status 0; 0.0 and status -1 when a step fails or the value is not a finite number.
double bridge_get_double(int ordinal, int* status);
// Slews to a position; status 0 when SlewScope accepted it, -1 otherwise.
void bridge_slew_scope(const double position[2], int* status);
// Syncs on a position: SyncScope's result (0, -1, -2, -3), or -2 when nothing could be called.
int bridge_sync_scope(const double position[2]);
// Runs the driver chooser: 0, or -1.
int configure_scope_bridge();
// Ends the driver and frees the library when the scope was initialised.
void unload_scope_bridge();
// Frees the library without ending the driver and forgets both initialisations (tests).
void reset_bridge_binding();

// The conversion into the library's units: right ascension hours 0..24 of an engine pair's
// first element, declination degrees.
double bridge_hours(double minus_ra);
