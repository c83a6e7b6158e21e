// The text line of one object in the user-catalogue benchmarks' files: "hh mm.mmmm +dd.dddd oN",
// padded with blanks to a fixed size when one is asked for, then its line end.
#pragma once

#include <cstdio>

// Writes object `i` at `ra_hours` (0-24) and `dec` (degrees) to `f`; `line_size` bytes with the
// line end, or as long as the text when 0.
inline void write_catalogue_line(std::FILE* f, double ra_hours, double dec, long i, int line_size) {
    const int h = static_cast<int>(ra_hours);
    char line[64];
    int n = std::snprintf(line, sizeof line, "%02d %07.4f %+08.4f o%ld", h, (ra_hours - h) * 60, dec, i);
    if (line_size) {
        while (n < line_size - 1)
            line[n++] = ' ';
    }
    line[n++] = '\n';
    std::fwrite(line, 1, static_cast<size_t>(n), f);
}
