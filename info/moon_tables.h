// The Moon's event tables (phases, age, apsides, lunar eclipses with their contacts), the
// sky summary of the chart's time and place (or a solar eclipse's central line and
// Besselian elements).
//
// Times are Julian dates (UT unless said otherwise); angles radians inside, degrees in texts.
#pragma once

struct ChartState;
struct SkyBrightness;

// The Moon's phases, age, perigees and apogees, and the lunar eclipses from 273.75 days
// before the chart time over 1.5 years.
void print_lunar_events(ChartState* chart);
// The phase table of `groups` groups of three lunations from jd; returns the Moon's age in
// days (30 when no new Moon of the last 30 days is listed, -1 without phase times).
double list_moon_phases(ChartState* chart, double jd, int groups);
// The lunar eclipses after start over span years with the times of their contacts from
// "vsop\luneclip.dat". 0, -1 file missing, -2 a start before the year -2450, -3 start not
// found in the file, -4 a short record.
int list_lunar_eclipses(ChartState* chart, double start, double span);

// The information text of kind 20001. Returns 0.
int print_sky_summary(ChartState* chart);
