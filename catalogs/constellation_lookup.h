// Which constellation holds a sky position: the boundary overlay "constbnd" searched on the
// B1875 grid on which the IAU boundaries were drawn.
#pragma once

// The 0-based constellation number (order of the constellation table) of a J2000 engine
// pair (minus RA, dec; radians); -1 when the boundary file cannot be loaded.
int constellation_at(const double position[2]);
// Its three-letter abbreviation into out (4 bytes, zero-terminated); "---" when unknown.
// Returns the number as constellation_at does.
int constellation_abbrev_at(const double position[2], char out[4]);
