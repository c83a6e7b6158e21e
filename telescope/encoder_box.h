// Axis-encoder counts: the encoder box (scope type 4) that answers 'Q' with two signed
// five-digit counts, its resolution command and park offsets, an encoder data file standing
// in for the box, and the counts typed by the user (scope type 2).
#pragma once

#include <functional>
#include <string>

struct ChartState;

// Reads the box on `port_number` into counts (first axis, second axis). 0 ok; 557 port not
// opened; 562 no reply at all; -1 time-out after some bytes or the data file missing; -2 a
// sign expected (or the data file short or unreadable); -3 a separator expected; -4 a digit
// expected.
int get_mgiii_loc(int port_number, int counts[2]);

// Sends the resolutions (counts per turn, both above 0) and sets the park offsets from
// PARK_LOCATION. 0, -1 (refused, or a resolution of 0 or less), 557.
int set_encoder_resolution(int port_number, int first_resolution, int second_resolution);

// The resolution command for two resolutions: RESOLUTION_COMMAND (default "R%d\t%d\r", with
// the texts \x09 and \x0D standing for a tab and a carriage return) with its first two %d
// filled; nothing else of the setting is a format.
std::string format_resolution_command(int first_resolution, int second_resolution);

// Asks the user for "first,second" (the prompt's text, the answer out); false on cancel.
using EncoderPrompt = std::function<bool(const char* prompt, std::string& answer)>;
void set_encoder_prompt(EncoderPrompt prompt);

// The counts of the chart's scope type: 2 typed (-1 when cancelled or not "%d,%d"), 4 the
// box (its status), other types -1.
int read_encoder_counts(ChartState* chart, int counts[2]);

// Forgets the park offsets and the axis-swap setting (tests).
void reset_encoder_state();
