// The dispatcher's handlers of the chart and display option dialogs, the overlay, catalogue,
// ephemeris and trail settings, the animation and CCD frame panels and the toolbar editor:
// what each hands its dialog from the chart and stores back on OK.
#pragma once

class CPorla8View;

// Runs `command` when it is one of these; *handled tells whether it was. `text` is the
// command's text argument (never null). Returns 1 when the chart must be redrawn.
int run_option_command(CPorla8View* view, int slot, int command, const char* text,
                       bool* handled);
