// The send-only digit-coded controller.
#include "telescope/digit_coded.h"

#include <cstdio>

#include "engine/core/texts.h"
#include "platform/ui.h"
#include "telescope/scope_port.h"
#include "telescope/scope_types.h"

std::string format_digit_coded_altaz(const double position[2]) {
    long first = (360000 - static_cast<long>(position[0] * 5729.5779513082325)) % 36000;
    if (first < 0) first += 36000;
    const long second = static_cast<long>(position[1] * 5729.5779513082325);
    char text[48];
    std::snprintf(text, sizeof text, "%c%c%ld%c%ld%c", 12, 3, first, 1, second, 1);
    std::string out;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '4') out += static_cast<char>(c - '0' + 3);
        else if (c >= '5' && c <= '9') out += static_cast<char>(c - '5' + 11);
        else if (c == '-') out += static_cast<char>(10);
        else out += c;
    }
    return out;
}

int send_digit_coded_position(int port_number, const double* position) {
    const ScopeSettings s = scope_settings();
    const int fd = setup_modem(port_number, s.baud, 'e');
    if (fd < 0) {
        const char* text = text_string(557);
        show_message_box(text ? text : "", "PORLA", MB_OK_ONLY);
        return kScopeNoPort;
    }
    const int64_t deadline = scope_deadline(s);
    const std::string bytes = position ? format_digit_coded_altaz(position) : std::string("\x08\x03\x01");
    for (char c : bytes) {
        port_write_byte_until(fd, static_cast<unsigned char>(c), deadline);
        delay_calibrated_ms(s.command_delay_ms);
    }
    close_scope_port(fd);
    return 0;
}
