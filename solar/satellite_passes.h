// Passes of a satellite over the chart's site: the search for the next pass with its rise,
// set, shadow transition, greatest altitude and brightest magnitude, and the pass line of
// the information page and the pass list, with links that set the chart time and go to the
// satellite.
#pragma once

#include <functional>
#include <string>

#include "solar/tle_cache.h"
#include "solar/tle_elements.h"

struct ChartState;

// The values of one pass (times are UT Julian dates, angles radians).
enum PassValue {
    PASS_RISE = 0,
    PASS_SET = 1,
    PASS_SHADOW_CHANGE = 2, // when it enters or leaves the Earth's shadow (status 2 or 3)
    PASS_STEP = 3,          // the first refinement step, days
    PASS_BRIGHTEST = 4,     // brightest magnitude while sunlit and up, 999 when unknown
    PASS_ALTITUDE = 5,      // greatest altitude
    PASS_SUN_ALTITUDE = 6,  // the Sun's altitude at that moment
    PASS_RISE_AZIMUTH = 7,  // 0..2 pi
    PASS_SET_AZIMUTH = 8,
    PASS_HIGHEST = 9,       // time of the greatest altitude
};

// Pass status: 0 sunlit throughout, 1 in shadow throughout, 2 enters the shadow during the
// pass, 3 leaves it, -1 no pass before end_jd, an observer not on the Earth, or a
// propagation failure. A pass whose greatest altitude stays below least_altitude (radians)
// comes back with its rise, set, brightest magnitude, greatest altitude and status only
// (the azimuths, the shadow transition time and the Sun's altitude are left 0).
int find_satellite_pass(ChartState* chart, double start_jd, double end_jd, const TleElements& elements,
                        double pass[10], double standard_magnitude, double least_altitude = -10.0);

// The passes of the set whose set time (UT Julian dates throughout) is after from_jd, in
// order, the search starting an hour before from_jd (a pass under way is one of them) and
// each next search half an hour after a set, up to end_jd: `take` gets each with its status
// and returns false to stop. The one walk of the information page, the pass list and the
// pick, so that all three name the same passes.
void walk_satellite_passes(ChartState* chart, double from_jd, double end_jd, const TleElements& elements,
                           double standard_magnitude, double least_altitude,
                           const std::function<bool(const double pass[10], int status)>& take);

// False when the set provably cannot rise to least_altitude (radians, above the site's
// geocentric horizon plane) at any time from start_jd to end_jd (UT): its ground track
// stays further from the site than the horizon reaches at that height for the orbit's
// highest point. True whenever that cannot be shown (a deep-space set, a set that cannot be
// propagated, an observer not on the Earth).
bool satellite_may_reach(ChartState* chart, const TleElements& elements, double start_jd, double end_jd,
                         double least_altitude);

// The 80-column pass line of a found pass with its links (set time, shadow transition, rise
// time and greatest altitude, each setting the chart time and going to the satellite). The
// name is data: it is filtered for the mark-up.
std::string format_pass_line(ChartState* chart, const char* name, const TleElements& elements,
                             const double pass[10], int status);
// The same with the words of status 0 and 1 (a pass wholly in sunlight, wholly in shadow)
// given: for lines formatted on other threads, which do not touch the text tables.
std::string format_pass_line(ChartState* chart, const char* name, const TleElements& elements,
                             const double pass[10], int status, const char* const status_words[2]);

// Elements serve for a few weeks about their epoch; a place from a set further than this from
// it is an extrapolation, and every text that shows one says so.
constexpr double kStaleElementDays = 30.0;
// Days between the set's epoch and jd (UT), 0 or more.
double element_age_days(const TleElements& elements, double jd);
// The line (with its line end) that says a place at jd comes from stale elements; "" when the
// set is within kStaleElementDays of its epoch.
std::string stale_elements_line(const TleElements& elements, double jd);
// The notes under a pass table's heading (each with its line end): what the mark of a pass
// from stale elements means, and why the Mag column is blank where no magnitude is known.
std::string pass_table_notes(bool any_stale, bool any_without_magnitude);

// Language text n, or an empty text when the table has none (never null: the texts are
// formats of the pages).
const char* satellite_text(int n);

// The information page of the current satellite (the chart's found object) into the open
// remarks stream. Returns 0.
int write_satellite_info(ChartState* chart);
