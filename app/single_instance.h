// One porla8 per working folder. The first holds the folder's lock and listens for the
// command lines of later starts; a later start says that porla8 is already running there,
// hands its command line to the first and ends without writing anything.
#pragma once

#include <string>

// True when this process holds the working folder (or no lock can be had there, in a folder
// that takes no file); false, after the message, when another porla8 holds it.
bool claim_working_folder(const std::string& command_line);
// Records the main window's socket in the lock file, for later starts to find.
void announce_working_folder_listener();
