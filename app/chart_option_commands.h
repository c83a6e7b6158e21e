// The dispatcher's handlers of the chart and display option dialogs, the overlay, catalogue,
// ephemeris and trail settings, the animation and CCD frame panels and the toolbar editor:
// what each hands its dialog from the chart and stores back on OK.
#pragma once

#include <string>

class CPorla8View;
class QWidget;

// The program-wide command parameter: the code a panel posts with its command
// (command_dispatch.cpp).
extern int command_parameter;

// Runs `command` when it is one of these; *handled tells whether it was. `text` is the
// command's text argument (never null). Returns 1 when the chart must be redrawn.
int run_option_command(CPorla8View* view, int slot, int command, const char* text,
                       bool* handled);

// The overlay list's form of a field width: three characters, whole degrees from 10 up,
// ".nn" below 1, else "d.d" (truncated, not rounded).
std::string overlay_width(double degrees);
// The display of the overlay named `name` (its record in "overlays.nam", written back in
// place): 0 on OK, -1 cancelled or no such overlay.
int overlay_class_dialog(QWidget* parent, int slot, const char* name);
// The overlay editing window, opened for the overlay now chosen (drawing tool and colour from
// parameters 41 and 40).
void open_overlay_window(CPorla8View* view, int slot);
// Command 186 changed the step display: the animation panel shows it again.
void refresh_animation_panel(int slot);
