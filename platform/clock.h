// Clocks: a millisecond counter for intervals (GetTickCount's part) and the wall clock.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, monotonic; wraps like a 32-bit counter.
uint32_t milliseconds_now();
// Seconds since 1970-01-01 UTC with fractions.
double unix_time_now();
// The wall clock as a Julian date (UTC).
double julian_date_now();
