// The telescope's serial port for one exchange: opening it with the telescope's line and
// time-out settings, single bytes and strings against a deadline, the inter-command delay,
// the modem initialisation string and the exchange log "scope.log". A port is never kept
// open between exchanges. Deadlines are milliseconds of the monotonic clock (monotonic_ms).
#pragma once

#include <cstdint>

struct ChartState;

// The telescope settings of a chart (chart 0 when null; zeros when there is no such chart):
// engine parameters 48 port number (0 none), 101 baud rate, 37 reply wait in seconds, 86
// inter-command delay in milliseconds, 34 scope type.
struct ScopeSettings {
    int port = 0;
    int baud = 9600;
    int reply_wait_s = 0;
    int command_delay_ms = 0;
    int scope_type = -1;
};
ScopeSettings scope_settings(ChartState* chart = nullptr);

// The deadline of an exchange starting now: now + the reply wait (engine parameter 37).
int64_t scope_deadline(const ScopeSettings& settings);
int64_t deadline_in_ms(int64_t ms);
bool deadline_passed(int64_t deadline);

// Opens port COM<port_number> (the device named by the configuration key COM<n>, default
// /dev/ttyS<n-1>) at `baud` with parity 'n' or 'e'; stop bits, DTR/RTS and read time-outs
// follow SKY_TRACKER, OLD_COM and SCOPE_TIMEOUT_MS. The descriptor, or -1 (logged).
int setup_modem(int port_number, int baud, char parity);
// Waits the inter-command delay of chart 0 and closes the port (-1 is ignored).
void close_scope_port(int fd);

// The number of bytes read, 0 or 1, within the port's read time-out.
int port_read_byte(int fd, unsigned char* byte);
// Writes the bytes of text (length -1: up to its NUL), each retried until written or the
// deadline; returns how many were written.
int port_write_string(int fd, const char* text, int64_t deadline, int length = -1);
// Writes one byte, retried until written or the deadline: 0 written, 1 not.
int port_write_byte_until(int fd, unsigned char byte, int64_t deadline);
// Waits for one byte until the deadline: 1 and the byte, or 0.
int port_read_byte_until(int fd, unsigned char* byte, int64_t deadline);
// Drops what the device has sent before an exchange: bytes until none comes for 15 ms (a
// straggling reply at 1200 baud included) or the deadline has passed (a device that keeps
// sending cannot hold the exchange beyond its deadline).
void discard_pending_input(int fd, int64_t deadline);
// Reads and drops a reply: bytes until a read returns nothing within the port's read time-out,
// or the deadline.
void drop_reply(int fd, int64_t deadline);
// Sends MODEM_INIT ("milliseconds,text"): the text, then the wait. Nothing when unset; a
// value without a comma is all text, without a wait.
void send_modem_init(int fd);

// Sleeps n milliseconds of the monotonic clock.
void delay_ms(int n);
void delay_calibrated_ms(int n);

// Appends a time-stamped line to "scope.log" in the working folder.
void scope_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when NUISANCE_SCOPE is set: telescope message boxes are not shown (the log still is).
bool scope_boxes_suppressed();
// Shows a telescope message box (caption "PORLA") and logs it; `always` ignores
// NUISANCE_SCOPE.
void scope_message(const char* text, bool always);
