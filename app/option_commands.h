// The dispatcher's handlers of the commands that open the time, site, zoom-width,
// date-format, view-direction, zoom-level and body dialogs: what each hands its dialog from the chart and stores back on OK.
#pragma once

class QWidget;

// Runs `command` when it is one of these; *handled tells whether it was. Returns 1 when the
// chart must be redrawn.
int run_dialog_command(QWidget* parent, int slot, int command, bool* handled);
