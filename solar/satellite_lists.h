// Satellites by name: the matching rules of names, catalogue numbers and international
// designators, the sorted pass list of every matching satellite, the list of matching
// satellites with their places, and the selection of one satellite.
#pragma once

#include "solar/tle_cache.h"

struct ChartState;

// 1 when the pattern names the set's catalogue number (five digits, optionally followed by
// 'u'), the start of its designator, or a designator written with a year ("1998-067A").
int satellite_matches_number(const TleRecord& record, const char* pattern);
// 0 when the name equals the pattern (case ignored) or equals it up to a '*' in the
// pattern, or the number rule accepts it; else -1.
int satellite_name_matches(const TleRecord& record, const char* pattern);
// 0 when the name equals the pattern (case ignored) or the number rule accepts it; else -1.
int satellite_exact_match(const TleRecord& record, const char* pattern);

// The passes over the next `days` of every cached satellite that matches the pattern, sorted
// by rise time, into "remarks.txt". Altitude and Sun limits in degrees. 0 written, 1 nothing
// found or the remarks not written, -1 observer not on the Earth's surface or no cache.
int write_pass_list(ChartState* chart, const char* pattern, double days, double least_altitude,
                    double sun_altitude, double magnitude_limit, int visible_only);

// The threads the pass list searches a large file with; 0 (the default) as many as the
// machine has, up to 8. The list is the same with any number.
void set_pass_search_threads(unsigned threads);

// 0 for one exact match (its place at the chart time into out, engine pair); 1 or 2 when
// one or several satellites hold the pattern (all of them for an empty pattern) and their
// list was written to "remarks.txt"; -1 no match or no cache.
int list_matching_satellites(ChartState* chart, const char* tle_file, const char* pattern, double out[2]);

// Makes the satellite of that name, number or designator (else the first whose name starts
// with it) the current one; with out, its place at the chart time goes there and it becomes
// the chart's found object and selection. 0 found, 1 not found, -1 no cache or no place.
int select_satellite_by_name(ChartState* chart, const char* tle_file, const char* name, double out[2]);
