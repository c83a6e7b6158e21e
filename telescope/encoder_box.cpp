// Encoder box exchanges and the typed encoder counts.
#include "telescope/encoder_box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/chart/chart_slots.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/texts.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "telescope/scope_port.h"
#include "telescope/scope_types.h"

namespace {

int g_park_offset[2] = {0, 0};
int g_swap_axes = -1; // -1 until SWAP_ENCODER_AXES has been looked up
EncoderPrompt g_prompt;

int encoder_baud() {
    const int baud = std::atoi(get_config("ENCODER_BAUD"));
    return baud > 0 ? baud : 9600;
}

bool swap_axes() {
    if (g_swap_axes < 0) g_swap_axes = get_config("SWAP_ENCODER_AXES")[0] ? 1 : 0;
    return g_swap_axes == 1;
}

void show_port_failure() {
    const char* text = text_string(557);
    show_message_box(text ? text : "", "PORLA", MB_OK_ONLY);
}

int resolution_of(int n) {
    ChartState* chart = chart_at(0);
    return chart ? get_param_int(chart, n) : 0;
}

// Brings a count into -R/2 .. R/2 of its resolution R (halves cut toward zero).
int fold_count(int count, int r) {
    if (r <= 0) return count;
    count %= r;
    if (count > r / 2) count -= r;
    if (count < -(r / 2)) count += r;
    return count;
}

// The data file that stands in for the box: two decimal counts in its first 14 bytes.
int read_data_file(const char* name, int counts[2]) {
    FILE* f = open_path(name, "rb");
    if (!f) return -1;
    char bytes[15] = {0};
    const size_t n = std::fread(bytes, 1, 14, f);
    std::fclose(f);
    if (n < 14) return -2;
    return std::sscanf(bytes, "%d%d", &counts[0], &counts[1]) == 2 ? 0 : -2;
}

} // namespace

int get_mgiii_loc(int port_number, int counts[2]) {
    const ScopeSettings s = scope_settings();
    const int64_t deadline = scope_deadline(s);
    int status = 0;
    char reply[14] = {0};
    int got = 0;
    const char* data_file = get_config("SCOPE_DATA_FILE");
    if (data_file[0]) {
        status = read_data_file(data_file, counts);
    } else {
        const int fd = setup_modem(port_number, encoder_baud(), 'n');
        if (fd < 0) {
            show_port_failure();
            scope_log("get_mgiii_loc: port open fail\n");
            return kScopeNoPort;
        }
        discard_pending_input(fd, deadline);
        port_write_string(fd, "Q", deadline);
        // A sign and five digits, a tab or blank, a sign and five digits; checked as they come.
        while (got < 13 && status == 0) {
            unsigned char c = 0;
            if (port_read_byte_until(fd, &c, deadline) != 1) {
                status = -1;
                break;
            }
            reply[got] = static_cast<char>(c);
            if (got == 0 || got == 7) {
                if (c != '+' && c != '-') status = -2;
            } else if (got == 6) {
                if (c != '\t' && c != ' ') status = -3;
            } else if (c < '0' || c > '9') {
                status = -4;
            }
            ++got;
        }
        close_scope_port(fd);
        if (status != 0 && got == 0) {
            if (!scope_boxes_suppressed()) {
                const char* text = text_string(562);
                show_message_box(text ? text : "", "PORLA", MB_OK_ONLY);
            }
            scope_log("No COM reply: %d\n", status);
            status = kScopeNoReply;
        }
        if (status == 0) {
            counts[0] = std::atoi(reply);
            counts[1] = std::atoi(reply + 7);
        }
    }
    if (status != 0) {
        scope_log("get_mgiii_loc: rval %d, '%s'\n", status, reply);
        return status;
    }
    if (swap_axes()) std::swap(counts[0], counts[1]);
    if (g_park_offset[0] || g_park_offset[1]) {
        counts[0] = fold_count(counts[0] + g_park_offset[0], resolution_of(91));
        counts[1] = fold_count(counts[1] + g_park_offset[1], resolution_of(92));
    }
    return 0;
}

std::string format_resolution_command(int first_resolution, int second_resolution) {
    std::string format = get_config("RESOLUTION_COMMAND");
    if (format.empty()) {
        format = "R%d\t%d\r";
    } else {
        for (size_t at; (at = format.find("\\x09")) != std::string::npos;) format.replace(at, 4, "\t");
        for (size_t at; (at = format.find("\\x0D")) != std::string::npos;) format.replace(at, 4, "\r");
    }
    std::string out;
    int filled = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && filled < 2) {
            out += std::to_string(filled == 0 ? first_resolution : second_resolution);
            ++filled;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

int set_encoder_resolution(int port_number, int first_resolution, int second_resolution) {
    const char* data_file = get_config("SCOPE_DATA_FILE");
    if (data_file[0]) {
        scope_log("Faking a resolution set on '%s'\n", data_file);
        return 0;
    }
    // Counts are taken modulo the resolutions: a resolution of 0 cannot be used.
    if (first_resolution <= 0 || second_resolution <= 0) return -1;
    const ScopeSettings s = scope_settings();
    const int fd = setup_modem(port_number, encoder_baud(), 'n');
    if (fd < 0) {
        show_port_failure();
        return kScopeNoPort;
    }
    const int64_t deadline = scope_deadline(s);
    const std::string command = format_resolution_command(first_resolution, second_resolution);
    for (char c : command) {
        port_write_byte_until(fd, static_cast<unsigned char>(c), deadline);
        delay_calibrated_ms(s.command_delay_ms);
    }
    unsigned char reply = 0;
    port_read_byte_until(fd, &reply, deadline);
    close_scope_port(fd);

    int status = 0;
    char message[200];
    if (reply == 'R' || reply == '?') {
        copy_text_string(1337, message, sizeof message);
    } else {
        status = -1;
        std::snprintf(message, sizeof message, "Sent '%s' for resolution; got back '%d' (%c)\n",
                      command.c_str(), reply, reply ? static_cast<char>(reply) : ' ');
    }
    show_message_box(message, "PORLA", MB_OK_ONLY);
    scope_log("Resolution command: '%s'; reply: %d\n", command.c_str(), reply);
    scope_log("Delay: %ld, wait: %d\n%s\n", static_cast<long>(s.command_delay_ms), s.reply_wait_s,
              message);

    g_park_offset[0] = g_park_offset[1] = 0;
    int park[2], now[2];
    if (std::sscanf(get_config("PARK_LOCATION"), "%d,%d", &park[0], &park[1]) == 2 &&
        get_mgiii_loc(port_number, now) == 0) {
        g_park_offset[0] = park[0] - now[0];
        g_park_offset[1] = park[1] - now[1];
    }
    return status;
}

void set_encoder_prompt(EncoderPrompt prompt) { g_prompt = std::move(prompt); }

int read_encoder_counts(ChartState* chart, int counts[2]) {
    const ScopeSettings s = scope_settings(chart);
    if (s.scope_type == kScopeEncoderBox) return get_mgiii_loc(s.port, counts);
    if (s.scope_type != kScopeTypedEncoders) return -1;
    std::string answer;
    const char* prompt = text_string(21);
    if (!g_prompt || !g_prompt(prompt ? prompt : "", answer)) return -1;
    return std::sscanf(answer.c_str(), "%d,%d", &counts[0], &counts[1]) == 2 ? 0 : -1;
}

void reset_encoder_state() {
    g_park_offset[0] = g_park_offset[1] = 0;
    g_swap_axes = -1;
}
