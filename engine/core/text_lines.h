// Line reading for the engine's text files: one whole line per call, cut to the buffer, with
// the rest of a longer line skipped, so that a long line never reads as several. Every reader
// of a text file line by line goes through these; they differ only in what they cut from the
// end of a line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// What goes from the end of the kept text besides the line feed.
enum class LineTail {
    Blanks,  // trailing blanks and control characters (a carriage return among them)
    Returns, // trailing carriage returns only; blanks stay
    Spaces,  // trailing carriage returns and spaces; tabs stay (a tab-separated last field)
    None,    // nothing: a carriage return before the line feed stays
};

// Reads the next line into buffer (size bytes; at most size - 1 characters kept), without
// its line feed and the tail. False at the end of the file.
bool read_cut_line(char* buffer, int size, FILE* stream, LineTail tail = LineTail::Blanks);

// The same into a string of at most limit characters.
bool read_cut_line(std::string& line, size_t limit, FILE* stream, LineTail tail = LineTail::Blanks);

// The next line whole, however long, with its line feed (a last line without one has none).
// False at the end of the file.
bool read_line_with_end(std::string& line, FILE* stream);
