// The driver chooser: lists the telescope devices an INDI server offers and lets the user pick
// one in a Qt dialog. It runs only when a QApplication runs on the calling thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

// True when the chooser can open a window here.
bool chooser_available();

// The telescope devices of a server (UTF-8 names, sorted), within a bounded wait; false when
// the server cannot be reached.
bool list_telescope_devices(const std::string& host, int port, std::vector<std::string>& devices);

// Shows the chooser with the current driver ID selected. The chosen ID, or an empty text when
// the user cancelled.
std::string run_driver_chooser(const std::string& current_id);
