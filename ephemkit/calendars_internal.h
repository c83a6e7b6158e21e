// Calendars of ephemkit kept apart from the Julian and Gregorian arithmetic of calendars.cpp:
// the arithmetic calendars 2 to 5 (calendars_arithmetic.cpp) and the table-driven Chinese
// calendar 7 (chinese_calendar.cpp). Day numbers are Julian day numbers (JD at noon).
#pragma once

// The date of a day number in calendar 2..5; false for another calendar number.
bool arithmetic_calendar_date(long long day_number, int calendar, int* day, int* month,
                              long long* year);
// The day number of a date in calendar 2..5; false for another calendar number.
bool arithmetic_calendar_day(long long day, int month, long long year, int calendar,
                             long long* day_number);
// The Chinese date of a day number from the table set by set_chinese_calendar_data: month
// counted 1..13 in the order of the year (a leap month takes its own number), year of the
// era that counts 2697 BC as its year 1. False without a table or outside it.
bool chinese_calendar_date(long long day_number, int* day, int* month, long long* year);
