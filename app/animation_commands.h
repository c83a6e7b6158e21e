// The animation commands of the view: run forward or backward with the clock, one step either
// way, stop, and the engine's step actions. The step is engine parameter 19 (days, its sign the
// direction); clock mode is bit 0 of parameter 53.
#pragma once

class CPorla8View;

// Runs `command` when it is one of these (the menu forms 2452..2456 included); *handled says
// whether it was. Returns 1 when the chart must be redrawn.
int run_animation_command(CPorla8View* view, int slot, int command, const char* text,
                          bool* handled);
