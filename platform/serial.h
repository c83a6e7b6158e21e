// Serial ports on termios, opened for one exchange at a time. A port is always in raw mode
// (binary protocols carry 0x11 and 0x13 and NUL bytes), 8 data bits, receiver on, modem
// lines ignored, no hardware flow control and no hang-up on close. Opening takes the port
// for this process alone (TIOCEXCL and an exclusive flock). Every wait is a poll() bounded in
// milliseconds of the monotonic clock, so a silent device costs no CPU.
#pragma once

#include <cstdint>
#include <string>

struct SerialLine {
    int baud = 9600;        // any rate; those without a Bxxx constant go through termios2
    char parity = 'n';      // 'n' none, 'e' even, 'o' odd
    int stop_bits = 1;      // 1 or 2
    bool raise_dtr_rts = false; // assert DTR and RTS after opening
};

// Read time-outs in milliseconds, after the Windows model: a read of n bytes ends when
// `interval_ms` pass between two bytes (0: no such limit) or when
// `total_multiplier_ms` x n + `total_constant_ms` have passed in all. All three 0 would wait
// without limit; that case waits `kSerialUnboundedReadMs` instead.
struct SerialTimeouts {
    int interval_ms = 50;
    int total_multiplier_ms = 10;
    int total_constant_ms = 50;
    int write_multiplier_ms = 10;
    int write_constant_ms = 50;
};
constexpr int kSerialUnboundedReadMs = 1000;

// The device that port number n (1 = the first port) names: `configured` when it is not
// empty (the value of the configuration key COM<n>), else /dev/ttyS<n-1>. Empty for n < 1.
std::string serial_device_path(int port_number, const char* configured);

// Opens and configures the device. Returns the descriptor, or -1 with errno set (busy,
// missing, not a terminal, settings refused).
int serial_open(const std::string& device, const SerialLine& line, const SerialTimeouts& timeouts);
// Closes a descriptor of serial_open (releases the exclusive hold first). -1 is ignored.
void serial_close(int fd);

// Writes one byte within the port's write time-out: 0 written, 1 not.
int serial_write_byte(int fd, unsigned char byte);
// Reads one byte within the port's read time-out: the number of bytes read, 0 or 1.
int serial_read_byte(int fd, unsigned char* byte);
// Reads one byte if one arrives within `ms` milliseconds (0: only one already there): 1 and
// the byte, or 0.
int serial_read_byte_within(int fd, unsigned char* byte, int ms);
// Drops the input the driver holds.
void serial_purge(int fd);
// Drops (1) or raises (0) DTR, for a modem hang-up. Ptys do not have modem lines: ignored.
void serial_set_dtr(int fd, bool on);

// Milliseconds of the monotonic clock (no wrap within any lifetime of the process).
int64_t monotonic_ms();
// Sleeps for n milliseconds of the monotonic clock (n <= 0 returns at once).
void sleep_ms(int64_t n);
