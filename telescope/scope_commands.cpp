// Raw telescope commands, the command list and status reports.
#include "telescope/scope_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/chart/chart_slots.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "platform/serial.h"
#include "platform/ui.h"
#include "platform/ui.h"
#include "telescope/scope_port.h"
#include "telescope/scope_types.h"

// Carries single commands to the mount and turns the resulting status codes into messages. A send
// opens the port, discards pending input, writes, collects a reply up to '#' if one is wanted, and
// closes the port, with one deadline covering writing and reading. The command list passes every
// matching line through that same exchange, one port opening per command.
int send_scope_command(ChartState* chart, const char* command, char* reply, int length,
                       size_t reply_size) {
    return send_scope_command_at(chart, scope_settings(chart).baud, command, reply, length,
                                 reply_size);
}

int send_scope_command_at(ChartState* chart, int baud, const char* command, char* reply,
                          int length, size_t reply_size) {
    const ScopeSettings s = scope_settings(chart);
    // Emptied before the first early return, so the caller finds a valid string even when no port
    // opens.
    if (reply && reply_size) reply[0] = 0;
    if (s.port == 0) return -2;
    const int fd = setup_modem(s.port, baud, 'n');
    if (fd < 0) return -2;
    const int64_t deadline = scope_deadline(s);
    // The exchange blocks the window for up to the reply wait.
    const BusyCursor busy;
    discard_pending_input(fd, deadline);
    const int n = length < 0 ? static_cast<int>(std::strlen(command)) : length;
    int status = 0;
    if (port_write_string(fd, command, deadline, n) < n) {
        status = -3;
    } else if (reply && reply_size) {
        size_t got = 0;
        bool ended = false;
        unsigned char byte;
        while (!ended && port_read_byte_until(fd, &byte, deadline)) {
            // Bytes beyond the buffer are still read, so the '#' is found after a long reply; one
            // place stays free for the NUL. A buffer of 100 keeps 99 characters, the '#' among
            // them if it fits. On -1 the partial text stays in the buffer.
            if (got + 1 < reply_size) reply[got++] = static_cast<char>(byte);
            ended = byte == '#';
        }
        reply[got] = 0;
        status = ended ? 0 : -1;
    }
    close_scope_port(fd);
    return status;
}

int send_command_from_list(int line_number, char* out) {
    constexpr size_t kOut = 256;
    FILE* f = open_local_copy("text\\meadecom.txt", "rb");
    if (!f) {
        if (out) std::snprintf(out, kOut, "INTERNAL ERROR");
        return -1;
    }
    if (out) out[0] = 0;
    char line[100];
    while (std::fgets(line, sizeof line, f)) {
        size_t len = std::strcspn(line, "\r\n");
        // A line is complete if the buffer holds its line ending, or if the file ends there
        // without one.
        const bool whole = line[len] != 0 || std::feof(f);
        line[len] = 0;
        // The remainder would otherwise come back as a line of its own, and digits at its start
        // could pass for a line number.
        if (!whole) { // a line longer than the reader takes: drop its rest
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        char* end = nullptr;
        const long number = std::strtol(line, &end, 10);
        // Lines without a leading number are skipped. The search goes on after a match, since
        // several lines may share a number.
        if (end == line || number != line_number) continue;
        // Columns 6 to 15 hold the command, column 17 the 's' that asks for the reply; only
        // what the line really holds is read.
        std::string command = len > 5 ? std::string(line + 5, std::min<size_t>(len - 5, 10)) : "";
        while (!command.empty() && command.back() == ' ') command.pop_back();
        const bool show = len > 16 && line[16] == 's';
        char reply[kScopeReplySize];
        const int status =
            send_scope_command(chart_at(0), command.c_str(), show ? reply : nullptr, -1);
        // A later match overwrites out, so the last one with something to report is what the
        // caller sees. Status -3 leaves out unchanged, and the function still returns 0.
        if (out) {
            if (show && status == 0) std::snprintf(out, kOut, "%s", reply);
            if (status == -2) copy_text_string(557, out, kOut);
            if (status == -1) copy_text_string(562, out, kOut);
        }
    }
    std::fclose(f);
    return 0;
}

// The message alone (at most 99 characters into out, which holds 100).
static void scope_error_text(int status, char out[100]) {
    // Reads the low 11 bits as a signed number: -1 becomes 2047 and then -1 again. A refusal with
    // the character '0' (48) is 48 * 4096 + 799 = 197407, whose low part is 799.
    int low = status & 0x7FF;
    if (low >= 1024) low -= 2048;
    out[0] = 0;
    if (low == kScopeRefusedWith) {
        // The language text is data: only its %c is filled, nothing else of it is a format.
        const char c = static_cast<char>((status >> 12) & 0xFF);
        const char* text = get_text_string(kScopeRefusedWith);
        const std::string message = text ? text : "";
        const size_t at = message.find("%c");
        const std::string filled = at == std::string::npos
                                       ? message
                                       : message.substr(0, at) + c + message.substr(at + 2);
        std::snprintf(out, 100, "%s", filled.c_str());
    } else {
        copy_text_string(status, out, 100);
    }
}

const char* report_scope_error(int status) {
    static char message[100];
    scope_error_text(status, message);
    scope_log("Err %s\n", message);
    if (!scope_boxes_suppressed()) show_message_box(message, "PORLA", 0);
    return message;
}
