// The NexStar and Ultima hand controllers (scope type 8): detection of the controller's
// flavour, the position read and the goto in 16-bit fractions of a turn (65536 = 360 degrees;
// right ascension first, declination second), and the variable-rate axis commands of the
// slew pad.
#pragma once

#include <cstdint>

enum NexStarFlavor {
    kNexStarUnknown = -1,
    kNexStarUndetected = 0,
    kNexStarUltima = 1,
    kNexStarGps = 2,      // NexStar GPS, 5i/8i, or new GT
    kNexStar58 = 3,       // NexStar 5/8
    kNexStarOldGt = 4,    // NexStar original GT
};

int nexstar_flavor();
void set_nexstar_flavor(int flavor); // 0 forgets it (and the shown failure)

// Reads the position as two 16-bit values. 0, 557, -1 (no flavour), -2 (command not sent), or
// (bytes received - bytes expected) x 10.
int get_nexstar_loc(int port_number, uint16_t position[2]);
// Goes to two 16-bit values. 0, 557, -1, or (bytes written - bytes expected) x 10.
int slew_nexstar_loc(int port_number, const uint16_t position[2]);

// A fraction of a turn of an angle in radians, cut to 16 bits through a 32-bit integer (a
// negative angle wraps, as the controller expects).
uint16_t turn_fraction16(double radians);

// The 8-byte variable-rate command of one axis (0 right ascension/azimuth, 1 declination/
// altitude); the rate is clamped to -65535..65535.
void build_nexstar_rate_command(unsigned char out[8], int axis, int rate);

// The slew pad's axis motion: rate radio 0..3 (16000, 2000, 400, 60 units), direction +1 or -1
// adds to the axis's current rate, 2 stops it. Sent on chart 0's port at the NexStar rate.
// Returns the send status of the command.
int nexstar_axis_move(int axis, int direction, int rate_radio);
void reset_nexstar_pad();

// The NexStar baud rate (9600).
constexpr int kNexStarBaud = 9600;
