// The chart services that move a chart on without a full redraw: the motion of the
// observer's view offset, the animation step that redraws only the solar-system objects in
// exclusive-or, and the one-line chart caption (place and time) shown with an animation.
#pragma once

struct ChartState;

// Advances view_offset and view_velocity from motion_jd to jd under view_acceleration
// (units per day, per day squared). Returns 0.
int advance_motion_state(ChartState* chart, double jd);

// One animation step (clock_bits bit 0): the new time, then the moving objects erased and
// drawn again in exclusive-or, the label flush and the legend. Returns 0.
int animate_step(ChartState* chart);

// The caption: the place, five blanks, the chart time in its zone and the zone name. out
// holds at least 160 bytes. Returns 0.
int chart_caption(ChartState* chart, char* out);
