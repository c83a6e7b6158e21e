// LX200 position read and slew on the serial port.
#include "telescope/lx200_link.h"

#include "telescope/lx200_text.h"
#include "telescope/scope_port.h"
#include "telescope/scope_types.h"

namespace {

// The LX200 answers ":Sr" and ":Sd" with '1' (taken) or '0' (refused). A mount that answers
// nothing is let through, as many readouts do. Returns the refusal character or 0.
int target_refusal(int fd, int64_t deadline) {
    unsigned char byte = 0, first = 0;
    bool any = false;
    while (!deadline_passed(deadline) && port_read_byte(fd, &byte) == 1) {
        if (!any) first = byte;
        any = true;
    }
    return any && first == '0' ? '0' : 0;
}

// Reads the rest of a ":MS#" refusal message up to its '#', so that it does not end up in the
// next exchange's reply.
void drop_message(int fd, int64_t deadline) {
    unsigned char byte = 0;
    while (port_read_byte_until(fd, &byte, deadline) == 1 && byte != '#') {
    }
}

} // namespace

int lx200_read(int fd, int64_t deadline, double position[2]) {
    send_modem_init(fd);
    constexpr int kReplyBytes = 35;
    char reply[kReplyBytes + 1];
    int got = 0;
    int answered = 0;
    for (const char* command : {"#:GD#", "#:GR#"}) {
        port_write_string(fd, command, deadline);
        unsigned char byte = 0;
        bool ended = false;
        while (!ended && got < kReplyBytes && port_read_byte_until(fd, &byte, deadline) == 1) {
            reply[got++] = static_cast<char>(byte);
            ended = byte == '#';
        }
        if (!ended) break;
        ++answered;
    }
    reply[got] = 0;
    if (answered < 2) return kScopeNoReply;
    return parse_lx200_radec(position, reply) == 0 ? 0 : -1;
}

int lx200_slew(int port_number, bool target_only, const double target[2]) {
    const ScopeSettings s = scope_settings();
    const int fd = setup_modem(port_number, s.baud, 'n');
    if (fd < 0) return kScopeNoPort;
    const int64_t deadline = scope_deadline(s);
    const Lx200Goto go = format_lx200_goto(target);
    scope_log("LX200 RA string:  '%s'\n", go.ra.c_str());
    send_modem_init(fd);

    int status = 0;
    port_write_string(fd, go.ra.c_str(), deadline);
    delay_ms(s.command_delay_ms);
    if (const int c = target_refusal(fd, deadline)) status = (c << 12) + kScopeRefusedWith;
    if (status == 0) {
        scope_log("LX200 dec string: '%s'\n", go.dec.c_str());
        port_write_string(fd, go.dec.c_str(), deadline);
        delay_ms(s.command_delay_ms);
        if (const int c = target_refusal(fd, deadline)) status = (c << 12) + kScopeRefusedWith;
    }
    if (status == 0 && !target_only) {
        scope_log("LX200 slew string:  '%s'\n", go.slew.c_str());
        port_write_string(fd, go.slew.c_str(), deadline);
        delay_ms(s.command_delay_ms);
        unsigned char c = 0;
        if (port_read_byte_until(fd, &c, deadline) != 1 || c == 0 || c == 255) {
            status = kScopeNoReply;
        } else if (c != '0') {
            // '1' the target is below the horizon, '2' above the mount's limit: each is
            // followed by a message up to '#'.
            if (c == '1' || c == '2') drop_message(fd, deadline);
            status = c == '2' ? kScopeSlewRefused : (c << 12) + kScopeRefusedWith;
        }
    }
    close_scope_port(fd);
    return status;
}
