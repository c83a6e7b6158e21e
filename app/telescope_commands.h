// The view's telescope commands: read the mount's position, slew to the chart centre, the
// focuser, the marker switch, the LX200 time and site, the SkyComm baud rate and a raw
// command typed by the user.
#pragma once

// Runs `command` when it is one of these; *handled says whether it was. Returns 1 when the
// chart must be redrawn.
int run_telescope_command(int slot, int command, bool* handled);

// The focuser command to send for 2369..2373, given the last focus command sent (0 none;
// updated): in or out given twice in a row stops the focuser instead. Null for other numbers.
const char* focus_command(int command, int* last);
