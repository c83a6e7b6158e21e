// Component installer: installs or removes the files that "filelist.dat" lists per component.
#pragma once

#include <string>

// Installs the files of the chosen components from `source` (a folder text ending in a
// backslash, or "") and removes those of the others; 0, or -3 when no file list was found.
int install_files(const char* source, const char* letters);
// Writes "z.nam" with the components of "install.nam" shown by the `shown` mask, marking the
// `selected` ones with '*', and appends the code letters of the selected ones to out_letters.
int list_install_components(unsigned selected, std::string& out_letters, unsigned shown);
