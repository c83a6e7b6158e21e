// The tables generator (object kind 10011): daily Moon data, Moon phases, apsides and
// eclipses, Galilean satellite events, Red Spot transits, object lists, the planet
// arrangement, lists of constellations, common star names and other named objects, solar
// eclipses; and the pick list of event tables. Output goes into the remarks stream with links
// in the help viewer's mark-up; every table begins with "!" (the fixed-width font).
//
// Times are Julian dates (UT); positions engine pairs (minus the right ascension,
// declination), radians, J2000 unless said otherwise.
#pragma once

struct ChartState;

// The table the chart's FoundObject asks for: sub_kind the kind, extra[0] and extra[1] its
// two arguments. The chart's time and found object are those of before the table.
void generate_table(ChartState* chart);

// The objects that list mode flags lists down to the magnitude limit (tenths), one row each.
void list_object_table(ChartState* chart, int limit_tenths, int flags);
// The objects of list mode 18 day by day for `days` days from the chart's date; returns the
// total count. The chart's time is the same afterwards.
int list_dated_objects(ChartState* chart, int limit_tenths, int days);
// One row of the planet table for body (0..172) at the chart time; with arrangement set the
// body links select the body ("a2375") instead of going to it. For the Sun the result is its
// apparent place of date's first component (minus the right ascension of date, seen from the
// centre of the observer's body), else 0.
double list_planet_table(ChartState* chart, int body, int arrangement);

void print_planet_arrangement(ChartState* chart, int a);
// The lines of a ".hee" list, with the chart numbers of its position links. 0, -1 missing.
int print_hee_list(ChartState* chart, const char* file);
// The common star names of "common2.nam" in two columns. 0, -1 missing.
int print_common_star_names(ChartState* chart);
// The 88 constellations of "constell.nam" in three lists.
void print_constellation_list(ChartState* chart);
// The solar eclipses of "vsop\se.dat" after start over span years. 0, -1 missing or the
// start outside the file.
int list_solar_eclipses(ChartState* chart, double start, double span_years);
// Writes the pick list "z.nam" of event tables; returns their count.
int list_event_tables();
