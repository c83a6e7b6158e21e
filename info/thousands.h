// Numbers with thousands separators for the remarks and the tables.
#pragma once

#include <string>

// "%.0lf" of value with a ',' between groups of three digits counted from the right; a sign
// is not a digit ("-1,234", "12", "123,456").
std::string format_thousands(double value);
