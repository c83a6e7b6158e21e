// The one position read of the chart, over every scope type, and the telescope marker that
// the chart draws at the mount's position and follows.
#pragma once

struct ChartState;

// The J2000 position of the mount (minus the right ascension, declination; radians) for the
// chart's scope type. 0, a telescope status code, -998 (counts not mapped), -999 (the type
// cannot be read). The send-only type 6 answers 0 without a position (`has_position` false).
int read_telescope_position(ChartState* chart, double position[2], bool* has_position = nullptr);

// Flag 0 forgets the marker. Otherwise reads chart 0's mount and draws SCOPE_SYM in XOR mode
// there, erasing the last one. 0, or -1 when the chart's centre was moved to the mount (the
// mount is off the far side or outside the margins SCOPE_MARGIN) and the chart must be redrawn.
// Flag 2 draws the marker at the mount's last read position without reading it again, for a
// chart image drawn afresh after the marker was forgotten; 0.
int draw_scope_marker(ChartState* chart, int flag);
