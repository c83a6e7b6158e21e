// Text files that are read again and again while they stay as they are (the template files
// of the information texts, the variable-type tables): read once and served from a copy in
// memory until the file changes, which platform/paths tells without a system call.
#pragma once

#include <cstdio>

// open_local_copy(path, "rb"): the same search and the same file, read through a stream over
// a copy in memory that is kept while the local copy is unchanged. Null when there is none.
// The stream has no file descriptor (fileno is -1); close it with fclose.
FILE* open_kept_local_copy(const char* path);
