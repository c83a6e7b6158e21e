// The SkyComm controller on an open port: the bus grant of a shared controller, the position
// read and the "L99" target line. Positions are engine pairs (minus the right ascension,
// declination; radians) in the telescope's epoch.
#pragma once

#include <cstdint>
#include <string>

// Reads the 15-byte position reply. 0, or 562 (short or garbled reply; its bytes are shown).
int skycomm_read(int fd, int port_number, int64_t deadline, double position[2]);

// Sends the target line and then "qG" (slew) or "Nq" (sync). 0 done, 557 no port, -1 the bus
// or the target was refused (already shown).
int skycomm_slew(int port_number, bool sync, const double target[2]);

// "L<nn> HH.HHH sDD.DDD\r" for object slot nn (99 is the slew target), right ascension in
// hours 0..24 and declination in degrees, blanks of the numbers filled with '0'.
std::string skycomm_target_line(int slot, double ra_hours, double dec_deg);
