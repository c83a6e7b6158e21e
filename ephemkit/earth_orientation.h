// The Earth's slowly changing orientation, shared by the Earth's rotation matrix and the
// apparent sidereal time: the IAU 2006 precession / IAU 2000B nutation matrix and the
// equation of the equinoxes, worked out from the series every three hours of the day count
// and interpolated by the quintic through the six nodes about the time asked for. One
// evaluation of the nutation series serves both and several times (a table of hourly rows
// needs one in three rows, where the series at every time needed four a row), the answer
// stays within 3e-15 rad of the series at the time itself, and it is a function of the time
// alone: it never depends on which times were asked for before.
#pragma once

// np = N P at `days` of TT from J2000 (days from JD 2451545.0): the rows are the axes of the
// true equator and equinox of date in the mean J2000 frame (ERFA's frame bias left out), so
// v_of_date = np v_J2000.
void precession_nutation_of_date(double days, double np[3][3]);

// The equation of the equinoxes (IAU 2000B nutation, IAU 2000 precession-rate corrections) at
// `days` from J2000, radians: apparent minus mean sidereal time.
double equation_of_equinoxes(double days);
