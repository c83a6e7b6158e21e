// Menu item labels for a chart's present state: the label of an item (its language text or a
// text built from the chart), with a leading '@' when the item is grayed and then '$' when it
// is checked. Three-state items show their state as one of the texts 76, 77, 78 or 1351 in
// place of the "zzzz" of their label. The shell asks each time a popup menu opens.
#pragma once

struct ChartState;

// Bytes menu_item_text writes at most into `out`, with the terminating zero.
constexpr int kMenuItemTextSize = 256;

// The shell's own state that some items show: whether the view draws straight onto the
// window (item 1064) and whether a movie is being recorded (item 1467). The shell keeps them
// current.
void set_menu_shell_state(int draws_to_screen, int records_movie);

// `item` is the number of the item's label in the language text table (negative numbers
// -114..-116 give the bare site values). Always 0.
int menu_item_text(ChartState* chart, char* out, int item);
