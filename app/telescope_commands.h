// The view's telescope commands: the set-up, the slew pad, read the mount's position, slew to
// the chart centre, the focuser, the marker switch, the LX200 time, site and status, the
// modem time call, the SkyComm baud rate and a raw command typed by the user.
#pragma once

#include <string>

class CPorla8View;
class CScopePadDlg;

// Runs `command` when it is one of these; *handled says whether it was. Returns 1 when the
// chart must be redrawn. The view owns the slew pad and is the parent of the dialogs.
int run_telescope_command(CPorla8View* view, int slot, int command, bool* handled);

// The text shown for a command typed to the telescope: its answer, or what kept it from
// arriving, in words (send_scope_command's result and reply).
std::string scope_command_outcome(int result, const char* reply);

// The slew pad while it is open (null otherwise).
CScopePadDlg* telescope_pad();

// The focuser command to send for 2369..2373, given the last focus command sent (0 none;
// updated): in or out given twice in a row stops the focuser instead. Null for other numbers.
const char* focus_command(int command, int* last);
