// Shell sort of text lines by name, designation, column or number, and the in-place sort of a
// block of lines of a text file.
#pragma once

#include <cstdio>

// Sort flags (engine-wide): bit 0 reverses the next sort, bit 1 compares column keys as
// numbers. Callers set them before a sort and clear them after.
constexpr int kSortReverse = 1;
constexpr int kSortNumeric = 2;
extern int sort_flags;

// key -1 compare_names, -2 compare_designations, k >= 0 the texts from column k.
void shell_sort_lines(int n, char** lines, int key);
// Sorts the lines after `header_lines` from the stream's position: count lines, or with -1
// up to the end or the first line starting with a character of code 13 or below. The file
// keeps its length. 0, or -1 when memory runs out (the file untouched). The stream must be
// open for update ("r+b").
int sort_text_file(FILE* stream, int count, int header_lines, int key);
