// Bright Star and HD numbers in the object search (see catalogue_star_search.h).
#include "info/catalogue_star_search.h"

#include "catalogs/bright_star_records.h"
#include "catalogs/hd_records.h"
#include "ephemkit/ephemkit.h"

int find_bright_star(long n, double position[2]) {
    BrightStarRecord s;
    const int read = read_bright_star_record(n, &s);
    if (read == -2) return -3;
    // A star withdrawn from the catalogue keeps its record with no position.
    if (read != 0 || s.ra == 0 || s.dec == 0) return -1;
    bright_star_position(s, position);
    return 0;
}

int find_hd_bright_star(long n, double position[2]) {
    BrightStarRecord s;
    const int read = find_bright_star_by_hd(n, &s);
    if (read == -2) return -3;
    if (read != 0 || s.ra == 0 || s.dec == 0) return -1;
    bright_star_position(s, position);
    return 0;
}

int find_hd_star(long n, double position[2]) {
    if (n < 1 || n > kLastHdeNumber) return -1;
    double found[2];
    const int read = lookup_hd_record(nullptr, n, found);
    if (read == -2) return -3;
    if (read != 0) return -1;
    if (n <= kLastHdNumber)
        precess_position(position, found, 1900.0, 2000.0);
    else {
        position[0] = found[0];
        position[1] = found[1];
    }
    return 0;
}
