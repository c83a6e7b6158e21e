// The chart's text fonts: the font dialog on the screen font and on the printer font, and the
// hand-over of both to the text output. The records are those of the window state, kept
// across runs.
#pragma once

#include <QFont>

class QWidget;
struct GdiFontDesc;

// Gives the window state's font records to the text output.
void apply_chart_fonts();

// The font dialog on the screen font, filled from the view's current font when unset.
// 1 when a font was chosen (the chart is to be redrawn), else 0.
int choose_screen_font(QWidget* view);
// The font dialog on the printer font (heights in points), filled from the default font when
// unset; a cancelled dialog keeps the old font. Always 0: printing alone shows it.
int choose_printer_font(QWidget* parent);
