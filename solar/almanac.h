// The almanac helpers of the information texts: the calendar listing of one day, the times
// of the Moon's quarter phases from the kit's table, and the list of the Moon's perigees and
// apogees. The calendar text reader and the minute-rounded date text they use are in
// engine/core (calendar_text.h, almanac_time.h).
#pragma once

struct ChartState;

// Writes the date of day number `day` (floor(JD + 0.5)) in every calendar the astronomy
// library knows into the remarks stream: a heading, then one line each for the Gregorian
// (with the weekday) and Julian calendars, the Hebrew, Islamic, French Republican (between
// day numbers 2007730 and 2598322) and Persian calendars, and the Chinese calendar when the
// table "text\chi_cal.dat" is installed. Names and labels come from "text\calendar.dat" in
// the engine's language; without that file the lines carry empty texts.
void write_calendar_listing(long day);

// The twelve UT Julian dates of the new moon, first quarter, full moon and last quarter of
// three successive lunations into out, beginning with the lunation whose mean new moon lies
// half a lunation or more before jd (UT Julian date). Returns 0; -1 outside the table or
// when the table failed to open before; -2 when "vsop\phases.dat" cannot be opened (the
// failure is remembered until engine shutdown).
int moon_phase_times(double jd, double out[12]);
// Forgets the cached lunations and a remembered open failure (engine shutdown; tests).
void reset_moon_phase_cache();

// Writes `count` lines of alternating perigees and apogees of the Moon into the remarks
// stream, beginning with the mean event 13.8 to 27.6 days before UT Julian date jd: each a
// link to the event's time (minute-rounded in the chart's zone) and the Moon's distance in
// km, from the short lunar series of the truncated series block.
void write_moon_apsides_list(ChartState* chart, double jd, int count);

// The March equinox of Gregorian year `year` as a TT Julian date: the instant the Sun's
// apparent longitude (of the true equinox of date) is 0, from the Earth of the full
// planetary series when installed, else of the truncated one; 0 without either or for a
// year outside 1000..3000. The engine gives it to the astronomy library as the Persian
// calendar's equinox source.
double march_equinox_tt(long year);
