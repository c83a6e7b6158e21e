// Rise, transit and set of the chart's found object on the chart's date, and the Sun's
// twilights. Times are Julian dates (UT); altitudes in degrees.
#pragma once

struct ChartState;

struct RiseSetTimes {
    double rise = 0, transit = 0, set = 0;
    // The Sun only: the times the Sun's centre is 6, 12 and 18 degrees below the horizon,
    // before sunrise [i][0] and after sunset [i][1]; 0 when it does not get there.
    double twilight[3][2] = {};
};

enum RiseSetResult {
    kRiseSetValid = 0,       // all three times valid, but for the Sun's one rise or set of the first
                             // or last day of the midnight sun (the other one 0)
    kAlwaysUp = 1,           // always above the horizon: only the transit is valid
    kNeverRises = -1,
    kRiseSetNotComputed = -2 // not on the Earth, an overlay item, or a geocentric chart
};

// The times around the transit nearest the chart time, each refined from the object's place
// at the time reached until two steps agree within half a second. Whether the object rises
// is decided from its place at that transit: kNeverRises when it stays below the altitude of
// the event there, kAlwaysUp when it stays above or no crossing is found around it (the
// Moon whose declination runs on); for the Sun, kAlwaysUp only when it crosses on neither side
// of the day (searched between the low points and the transit). horizontal: (azimuth, altitude) of
// the object at the chart time, radians, azimuth from the south as the chart's horizon frame
// counts it; equatorial: its place of date (engine pair). Either may be null.
int compute_rise_transit_set(ChartState* chart, RiseSetTimes* times, double horizontal[2],
                             double equatorial[2]);

// The hour-angle difference (degrees, -180..180) that brings the found object at time jd to
// its rise (mode 1), set (mode 0) or transit (mode 2) at the altitude h0 (degrees).
double rise_set_correction(ChartState* chart, double jd, double h0, int mode);

// The results of the last computation (cleared by the pick description before each one).
RiseSetTimes& last_rise_set_times();
