// The modem time-service call.
#include "telescope/time_service.h"

#include <cstring>
#include <string>

#include "engine/core/config.h"
#include "platform/serial.h"
#include "telescope/scope_port.h"

// Dials the time service, waits for the modem's acknowledgment, logs the lines that arrive and
// hangs up. One 30 second deadline covers dialling and the acknowledgment, which is an 'O'
// followed at some point by a newline, as in CONNECT; a second of 40 seconds covers the time lines
// and the hangup string. Once the port is open, both ways out close it.
int dial_time_service(int port_number) {
    const int64_t deadline_a = deadline_in_ms(30000);
    scope_log("Setting up modem on COM%d\n", port_number);
    const char* number = get_config("TIME_SERVICE_NUMBER");
    const int fd = number[0] ? setup_modem(port_number, 1200, 'n') : -1;
    scope_log("setup_modem( ) returned %d\n", fd);
    if (fd < 0) return -1;

    // The number is a setting, not a command line for the modem: it ends at the first
    // character that is not a digit or a dialling mark.
    std::string dial = "ATDT";
    for (const char* p = number; *p && std::strchr("0123456789*#,-() ", *p); ++p) dial += *p;
    dial += '\r';
    const int sent = port_write_string(fd, dial.c_str(), deadline_a);
    scope_log("String sent: %u\n", static_cast<unsigned>(sent));

    bool got_o = false, acknowledged = false;
    unsigned char c = 0;
    while (!acknowledged && port_read_byte_until(fd, &c, deadline_a) == 1) {
        if (c == 'O') got_o = true;
        else if (got_o && c == '\n') acknowledged = true;
    }
    if (!acknowledged) {
        close_scope_port(fd);
        return -4;
    }
    scope_log("\nGot acknowledgment\n");

    const int64_t deadline_b = deadline_in_ms(40000);
    char window[82] = {0};
    int marks = 0;
    bool done = false;
    while (!deadline_passed(deadline_b) && !done) {
        if (std::memcmp(window + 66, "NO CARRIER", 10) == 0) break;
        if (port_read_byte(fd, &c) != 1) continue;
        if (marks > 0) port_write_byte_until(fd, c, deadline_b);
        std::memmove(window, window + 1, 80);
        // The call ends when the count passes 30: after 31 '*' or 7 '#'. The echo test comes
        // before the counting, so the first mark itself is not sent back.
        if (c == '*') marks += 1;
        if (c == '#') marks += 5;
        // A control byte right after a printable one ends a line, so the newline of a CR LF pair
        // logs nothing more. The byte in c is not in the window yet, which puts the line's last
        // character at 79.
        if (c < 32 && window[79] >= 32) {
            int start = 79;
            while (start > 0 && window[start - 1] >= 32) --start;
            scope_log("%.*s\n", 80 - start, window + start);
        }
        window[80] = static_cast<char>(c);
        if (marks > 30) done = true;
    }
    scope_log("\nSending hangup string\n");
    for (const char* p = "~~+++~~ATH\n"; *p && !deadline_passed(deadline_b); ++p)
        port_write_byte_until(fd, static_cast<unsigned char>(*p), deadline_b);
    serial_set_dtr(fd, false); // dropping DTR hangs up a modem that missed the string
    close_scope_port(fd);
    return 0;
}
