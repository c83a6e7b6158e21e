// The bridge's debug log, and what the INDI client library writes on standard error.
//
// The client library reports a malformed reply by writing it, the server's raw bytes, to
// descriptor 2 from its own reading thread, whenever that comes. While a connection is open
// the process's descriptor 2 is therefore a pipe that a thread of the bridge drains into the
// debug log; the bridge's own lines for standard error go to the real one, kept aside when the
// pipe went in. The debug log is the host's handler (SetBridgeLogHandler), called on the
// thread that calls the exports, at the end of each export; with no handler the lines go
// nowhere, as a host's debug log does when it is switched off.
#pragma once

#include <string_view>

#include "scopebridge/scopebridge_exports.h"

void set_bridge_log_handler(BridgeLogHandler handler, void* user);

// A line (or any text) for the debug log; it is handed on at the next flush.
void bridge_debug_log(std::string_view text);

// Hands what the log has gathered to the host's handler, one call per line (a line longer
// than the log's piece size comes in pieces). Called by each export as it returns.
void flush_bridge_log();

// Counted: the first begin puts the pipe in place of descriptor 2, the last end puts the real
// standard error back and gathers what was still in the pipe. A begin that cannot make its
// pipe or thread leaves descriptor 2 as it is.
void begin_stderr_capture();
void end_stderr_capture();

// Writes the text whole to the real standard error (descriptor 2 when no capture is on).
void write_real_stderr(std::string_view text);
