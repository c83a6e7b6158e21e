// The telescope's serial port for one exchange, on platform/serial.
#include "telescope/scope_port.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/chart/chart_slots.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/debug_log.h"
#include "platform/serial.h"
#include "platform/ui.h"
#include "engine/chart/param_numbers.h"

ScopeSettings scope_settings(ChartState* chart) {
    ScopeSettings s;
    if (!chart) chart = chart_at(0);
    if (!chart) return s;
    s.port = get_param_int(chart, kParamComPort);
    s.baud = get_param_int(chart, kParamBaudRate);
    s.reply_wait_s = get_param_int(chart, kParamReplyWait);
    s.command_delay_ms = get_param_int(chart, kParamCommandDelay);
    s.scope_type = get_param_int(chart, kParamScopeType);
    if (s.reply_wait_s < 0) s.reply_wait_s = 0;
    if (s.command_delay_ms < 0) s.command_delay_ms = 0;
    return s;
}

int64_t deadline_in_ms(int64_t ms) { return monotonic_ms() + ms; }
int64_t scope_deadline(const ScopeSettings& settings) {
    return deadline_in_ms(static_cast<int64_t>(settings.reply_wait_s) * 1000);
}
bool deadline_passed(int64_t deadline) { return monotonic_ms() >= deadline; }

int setup_modem(int port_number, int baud, char parity) {
    char name[24];
    std::snprintf(name, sizeof name, "COM%1d", port_number);
    const std::string device = serial_device_path(port_number, get_config(name));

    const bool old_com = get_config("OLD_COM")[0] != 0;
    const int timeout_ms = std::atoi(get_config("SCOPE_TIMEOUT_MS"));
    SerialTimeouts t;
    if (old_com) {
        // All zero with no SCOPE_TIMEOUT_MS would wait without limit; serial_read bounds it.
        t = {0, 0, timeout_ms, 0, timeout_ms};
    } else {
        t = {50, 10, timeout_ms > 0 ? timeout_ms : 50, 10, 50};
    }
    SerialLine line;
    line.baud = baud;
    line.parity = parity;
    line.stop_bits = get_config("SKY_TRACKER")[0] == '2' ? 2 : 1;
    line.raise_dtr_rts = old_com;
    const int fd = device.empty() ? -1 : serial_open(device, line, t);
    if (fd < 0) {
        scope_log("Invalid handle value on %s\n", name);
        return -1;
    }
    serial_purge(fd);
    scope_log("SetCommState: %d\n", 1);
    return fd;
}

void close_scope_port(int fd) {
    if (fd < 0) return;
    delay_ms(scope_settings().command_delay_ms);
    serial_close(fd);
}

int port_read_byte(int fd, unsigned char* byte) { return serial_read_byte(fd, byte); }

int port_write_byte_until(int fd, unsigned char byte, int64_t deadline) {
    for (;;) {
        if (serial_write_byte(fd, byte) == 0) return 0;
        if (deadline_passed(deadline)) return 1;
    }
}

int port_write_string(int fd, const char* text, int64_t deadline, int length) {
    if (!text) return 0;
    const int n = length < 0 ? static_cast<int>(std::strlen(text)) : length;
    int sent = 0;
    while (sent < n) {
        if (port_write_byte_until(fd, static_cast<unsigned char>(text[sent]), deadline) != 0)
            break;
        ++sent;
    }
    return sent;
}

int port_read_byte_until(int fd, unsigned char* byte, int64_t deadline) {
    do {
        if (serial_read_byte(fd, byte) == 1) return 1;
    } while (!deadline_passed(deadline));
    return 0;
}

void discard_pending_input(int fd, int64_t deadline) {
    unsigned char byte;
    while (serial_read_byte_within(fd, &byte, 15) == 1 && !deadline_passed(deadline)) {
    }
}

void drop_reply(int fd, int64_t deadline) {
    unsigned char byte;
    while (serial_read_byte(fd, &byte) == 1 && !deadline_passed(deadline)) {
    }
}

void send_modem_init(int fd) {
    const char* value = get_config("MODEM_INIT");
    if (!value || !value[0]) return;
    const char* comma = std::strchr(value, ',');
    const char* text = comma ? comma + 1 : value;
    port_write_string(fd, text, deadline_in_ms(15000));
    if (comma) delay_ms(static_cast<int>(std::strtod(value, nullptr)));
}

void delay_ms(int n) { sleep_ms(n); }
// The delays are real sleeps on the monotonic clock; nothing needs calibrating.
void delay_calibrated_ms(int n) { sleep_ms(n); }

void scope_log(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log_to_file("scope.log", "%s", line);
}

bool scope_boxes_suppressed() { return get_config("NUISANCE_SCOPE")[0] != 0; }

void scope_message(const char* text, bool always) {
    scope_log("%s\n", text);
    if (always || !scope_boxes_suppressed()) show_message_box(text, "PORLA", MB_OK_ONLY);
}
