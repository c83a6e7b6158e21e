// Help pages: one topic of a help file copied into the page file "temphelp.txt" that the help
// window shows, the help index that finds a topic in the large help file, the object
// information page "!OBJ..." copied from "remarks.txt", and the plain-text export of a page
// (for saving, printing and the editor).
//
// Help files hold text lines of at most 399 characters: '~' starts a topic (several '~' lines
// in a row may name it), ';' is a comment, "$HOTKEYS" stands for the key list and "$VERSION$"
// inside a line for the help edition's date. The index ("ehelp.idx" in the working folder, its
// first letter the language letter of the help file) holds one "OFFSET TEXT" line per '~'
// line, after a stamp line with the help file's size and modification time: an index whose
// stamp no longer matches its help file is written again.
#pragma once

#include <cstdio>
#include <string>

// The help file named by the last "@h" line of the page now shown (empty: none); the help
// window empties it at every opening and sets it while it draws.
extern std::string help_link_file;

// Position of the first "//" in a link text that is not at its start and not right after a
// ':' (so that "http://..." inside a label stays text); -1 when there is none.
int find_link_separator(const char* text);

// 1 when `text` begins with `topic` (case ignored) followed by a character below 32 or '|'.
int topic_matches(const char* topic, const char* text);

// Builds the page of `topic` into "temphelp.txt" and answers the number of its lines that do
// not begin with '@'; 0 when the topic was found nowhere (the page is then empty or partial)
// or the page file cannot be written.
int api_build_help(const char* topic);

// The page file as plain text: link targets, leading '!' and the '^' marks go, the mark-up
// codes of data text show as what they stand for. `convert` is kept for the callers that ask
// for the OEM conversion: the help files of this build are Latin-1 already.
std::string help_page_text(int convert);

// Appends the plain text of the page to `file` (a program path); 0, -1 when it cannot be
// opened.
int export_help_page(const char* file, int convert);
// Writes the plain text of the page over `file` through a scratch file, so that a failed
// write keeps the old file; 0, -1 when it could not be written.
int save_help_page(const char* file, int convert);
