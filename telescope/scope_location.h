// Reading the mount's position and slewing or synchronising it, for every scope type that
// answers through these two operations, with the telescope epoch all of them share. Callers
// pass and receive J2000 engine pairs (minus the right ascension, declination; radians).
#pragma once

#include <cstdio>

// The telescope's epoch: SCOPE_EPOCH as a decimal year, or the current year when it is empty
// or begins with 'A' ('A' also means the mount works in apparent place). Years below 1899
// become 2000.
struct ScopeEpoch {
    double year = 2000.0;
    bool apparent = false;
};
ScopeEpoch scope_epoch();

// Reads the mount of `scope_type` on `port_number` into position (J2000). Status 0 ok; 557 the
// port cannot be opened; 562 no, incomplete or garbled reply; -1 no port number for a serial
// type or a failure of the bridge library or the outside program.
int get_scope_loc(int port_number, int scope_type, double position[2]);

// Operations of slew_scope_loc.
enum ScopeOperation {
    kLx200Slew = 0,
    kLx200SetTarget = -1, // the caller then sends ":CM#"
    kSkyCommSlew = 1,
    kSkyCommSync = -2,
    kProgramSlew = 3,
    kBridgeSlew = 5,
    kBridgeSync = -3,
};
// Slews or synchronises the mount to a J2000 position. 0 ok; a positive telescope status code
// for report_scope_error (557, 562, 360, (c << 12) + 799); -1 when there is nothing more to
// report (no port, or a refusal whose message was already shown).
int slew_scope_loc(int port_number, int operation, const double position[2]);

// A J2000 target in the telescope's epoch (and apparent place with SCOPE_EPOCH 'A'), as the
// slew sends it; false when the epoch makes it no position (not finite).
bool scope_target_in_epoch(const double j2000[2], double out[2]);
// Tells the user (and "scope.log") that the telescope epoch gives no usable position; `what`
// says what was not done.
void report_unusable_epoch(const char* what);

// The SkyComm controller's baud rate (2400 until changed).
int skycomm_baud();
void set_skycomm_baud(int baud);
// Sends a pad command ("u", "r", "d", "l", "U") to the SkyComm controller on chart 0's port
// and drops its reply. 0, or 557.
int send_skycomm_command(const char* text);
// Uploads the user-object list (open; first line the object count, then one object a line
// with its J2000 right ascension at column 35 and declination at column 50). Returns the text
// number to show: 1041 done, 63 empty list, 557 no port, 562 a line not acknowledged, 0 the
// bus grant failed (already shown). The file is closed.
int upload_skycomm_objects(int port_number, FILE* list);
