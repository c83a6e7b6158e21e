// Raw telescope commands: one command sent and its reply collected up to '#', the numbered
// command list "text\meadecom.txt", and the report of a telescope status code.
#pragma once

#include <cstddef>

struct ChartState;

// Replies are cut to this many bytes, the ending NUL included, unless the caller says less.
constexpr size_t kScopeReplySize = 100;

// Sends `command` (length -1: up to its NUL; a binary command passes its byte count and may
// hold NULs) on the chart's port. With a reply buffer, collects what arrives until a '#' or
// the deadline, NUL-terminated and cut to reply_size. 0 sent (and the '#' arrived when a reply
// was asked for); -1 no '#' before the deadline; -2 no port; -3 not every byte was sent.
int send_scope_command(ChartState* chart, const char* command, char* reply, int length,
                       size_t reply_size = kScopeReplySize);

// The same at a given baud rate (the NexStar's, whatever the chart's rate is).
int send_scope_command_at(ChartState* chart, int baud, const char* command, char* reply,
                          int length, size_t reply_size = kScopeReplySize);

// Sends every command of line `line` of "text\meadecom.txt" in file order; a line with 's'
// in column 17 has its reply put into `out` (256 bytes), or text 557 / 562 when the port
// cannot be opened / no reply came. 0, or -1 with "INTERNAL ERROR" when the list is missing.
int send_command_from_list(int line, char* out);

// The message of a telescope status code: text 799 with its %c filled by the reply character
// (status >> 12) when the low 11 bits read 799, else the text of that number. Logged as
// "Err ..." to "scope.log" and shown unless NUISANCE_SCOPE is set. Returns the message (a
// buffer the next call overwrites).
const char* report_scope_error(int status);
