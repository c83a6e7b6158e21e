// The send-only digit-coded controller (scope type 6): the target goes as a byte string whose
// digits are recoded; the controller never answers.
#pragma once

#include <string>

// The coded target of an engine pair (minus the right ascension, declination; radians): bytes
// 12, 3, the right ascension in hundredths of a degree (0..35999), byte 1, the declination in
// hundredths of a degree, byte 1; '0'..'4' become 3..7, '5'..'9' 11..15 and '-' 10.
std::string format_digit_coded_altaz(const double position[2]);

// Sends the coded target (or, without a position, the set-up bytes 8, 3, 1) on the port at
// engine parameter 101's rate with even parity. 0, or 557.
int send_digit_coded_position(int port_number, const double* position);
