// The dispatcher's handlers of the commands that open the time, site, zoom-width,
// date-format, view-direction, zoom-level and body dialogs: what each hands its dialog from the chart and stores back on OK.
#pragma once

class QWidget;

// Runs `command` when it is one of these; *handled tells whether it was. Returns 1 when the
// chart must be redrawn.
int run_dialog_command(QWidget* parent, int slot, int command, bool* handled);

// The chart-time dialog on parameters 2 (Julian date), 58 (zone), 57 (format word) and 133
// (zone name); on OK all four are stored and a calendar warning may follow. 1 on OK.
int edit_chart_time(QWidget* parent, int slot);
// The position dialog on the chart centre, shown of the chart's epoch; 1 on OK.
int edit_chart_position(QWidget* parent, int slot);
// The site dialog on the chart's site, home body, switches and weather. 1 on OK.
int edit_chart_site(QWidget* parent, int slot);
