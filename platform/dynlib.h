// Shared libraries loaded at run time. A library is opened only by an absolute path (never
// searched for along the loader's path or in the working folder), and its entry points are
// found by ordinal through a table that gives each ordinal its exported name.
#pragma once

#include <string>

struct DynlibExport {
    int ordinal;
    const char* name;
};

// Opens the library at an absolute path. Null when the path is relative or loading fails.
void* dynlib_open(const char* absolute_path);

// The entry point of `ordinal` in an open library: its name from the table (count entries),
// then the symbol. Null when the ordinal is not in the table or the library lacks it.
void* dynlib_symbol(void* library, const DynlibExport* table, int count, int ordinal);

void dynlib_close(void* library);

// The absolute path of a library installed beside the program: the lib/ folder next to the
// folder of the running executable (bin/ and lib/ of the build tree and of an install).
std::string dynlib_installed_path(const char* file_name);
