// Editing of language texts: replacing every occurrence of a text, removing the hyperlink
// and accelerator marks, and keeping one of the two alternatives a text may offer.
#pragma once

#include <cstddef>

// Replaces every occurrence of old_text in text (a buffer of `size` bytes) by new_text,
// continuing after each inserted copy. A replacement that would not fit is not made.
// Returns whether anything was replaced.
bool replace_all(char* text, size_t size, const char* old_text, const char* new_text);

// Copies text into out without any '^' or '&' (out may be text itself; it needs
// strlen(text) + 1 bytes).
void strip_markup(char* out, const char* text);

// Keeps alternative `choice` (0 or 1) of a text in place. A text with exactly two '&' marks
// loses the mark of the chosen alternative (for choice 1 also a blank before it when the mark
// ends the text). Text between two "<1>" markers belongs to alternative 0, between two "<2>"
// markers to alternative 1: the chosen alternative's markers go, the other alternative goes
// with its markers. Trailing blanks are cut. Returns whether the text had two alternatives.
bool pick_text_alternative(char* text, int choice);
