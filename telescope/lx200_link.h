// The LX200 exchanges of the position read and of the slew, on an open port. Positions are
// engine pairs (minus the right ascension, declination; radians) in the telescope's epoch.
#pragma once

#include <cstdint>

// Asks ":GD#" and ":GR#" and parses both replies. 0, 562 (no or incomplete reply), -1 (a
// reply of the wrong shape).
int lx200_read(int fd, int64_t deadline, double position[2]);

// Opens the port, sends the target and, unless only the target is wanted, ":MS#". 0 done;
// 557 no port; 562 no reply to ":MS#"; 360 refused as above the mount's limit ('2');
// (c << 12) + 799 any other refusal c ('0' to ":Sr" or ":Sd", '1' below the horizon...).
int lx200_slew(int port_number, bool target_only, const double target[2]);
