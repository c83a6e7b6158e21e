// Engine-wide tables built by start-up, chart creation and the language switch: the truncated planetary series block "vsop\vsop.bin", body names, the
// legend command table, the month names handed to the astronomy library, the language switch
// and its list-name swap. Each lives until engine shutdown.
#pragma once

#include <cstdint>

// Size of the series block and the byte set to 255 after loading.
constexpr int kVsopTableBytes = 60874;
constexpr int kVsopMarkOffset = 60468;

// Non-zero loads once (-1 when the file is missing or short), 0 frees. 0 otherwise.
int load_vsop_table(int load);
// The loaded block or null.
const uint8_t* vsop_table();

// Name of body 0..172 or null.
const char* body_name(int n);

// Legend commands of a key; 0 found, -1 not found; key -9999 frees the table.
int legend_table_lookup(int key, int* left, int* right, int* middle);

// Month names for a calendar; -1 and 7 free them.
void load_month_names(int calendar);
// The month name i (1..13) as loaded, empty when none (tests and the library binding).
const char* loaded_month_name(int i);

// Takes the language of the configuration: the language texts, the compass letters, the
// language variants of the data files and the swapped list names; then tells every
// registered listener.
void switch_language();
int swap_list_names(char letter);
// A module whose data follows the language (the user-catalogue list) registers here what
// switch_language calls after the switch. Up to four; registering one twice keeps one
// registration.
void register_language_listener(void (*listener)());
