// SkyComm controller exchanges.
#include "telescope/skycomm_link.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/chart/chart_slots.h"
#include "engine/core/config.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/time_zone.h"
#include "telescope/scope_location.h"
#include "platform/paths.h"
#include "telescope/scope_port.h"
#include "telescope/scope_types.h"
#include "ephemkit/constants.h"

namespace {

// Talks to a SkyComm controller over a serial line: reads its position, slews or syncs it, sends
// raw commands and uploads an object list. The position read works on a port its caller opened,
// while the others open one at the shared baud rate and close it themselves. When SKY_TRACKER is
// set, the read, slew and upload first need a bus grant, and the byte 'q' gives the bus back.
// Slews and uploads build their lines with the same formatter and go on only after the controller
// answers 'A'.
int g_skycomm_baud = 2400;

// Any non-empty value turns this on, even "N".
bool shared_bus() { return get_config("SKY_TRACKER")[0] != 0; }

void release_bus(int fd, int64_t deadline) { port_write_byte_until(fd, 'q', deadline); }

// Hours 0..24 of an engine pair's first element (minus the right ascension, radians).
double ra_hours_of(double minus_ra) {
    // An input of -pi/2 gives 6 h. The remainder keeps its sign, so pi/2 gives -6, which the next
    // line turns into 18.
    double h = std::fmod(-minus_ra * 12.0 / kPi, 24.0);
    return h < 0 ? h + 24.0 : h;
}

// Reads the decimal number at buffer[at] within the buffer; false when there is none.
bool number_at(const char* buffer, int at, double* value) {
    char* end = nullptr;
    *value = std::strtod(buffer + at, &end);
    // strtod also accepts "nan" and "inf", which must not pass as coordinates.
    return end != buffer + at && std::isfinite(*value);
}

} // namespace

int skycomm_baud() { return g_skycomm_baud; }
void set_skycomm_baud(int baud) { g_skycomm_baud = baud; }

// Asks for the bus with 'Q' and takes the last byte that comes: true when it is 'A'. A refusal
// or silence is shown (whatever NUISANCE_SCOPE says) and logged.
static bool skycomm_bus_grant(int fd, int64_t deadline) {
    port_write_byte_until(fd, 'Q', deadline);
    unsigned char byte = 0, last = 0;
    bool any = false;
    // Only the last byte decides: "QA" is a grant, but an 'A' followed by another byte is a
    // refusal.
    while (!deadline_passed(deadline) && port_read_byte(fd, &byte) == 1) {
        last = byte;
        any = true;
    }
    if (any && last == 'A') return true;
    char text[64];
    if (any)
        std::snprintf(text, sizeof text, "Reply for bus grant: %d ('%c')",
                      static_cast<signed char>(last), static_cast<char>(last));
    else
        std::snprintf(text, sizeof text, "Timed out on bus grant");
    scope_message(text, true);
    return false;
}

int skycomm_read(int fd, int port_number, int64_t deadline, double position[2]) {
    if (shared_bus() && !skycomm_bus_grant(fd, deadline)) return kScopeNoReply;
    port_write_byte_until(fd, 13, deadline);
    char reply[16] = {0};
    int got = 0;
    unsigned char byte = 0;
    // Stopping at 15 leaves the sixteenth byte zero, so the reply stays a terminated string for
    // strlen and strtod.
    while (got < 15 && port_read_byte_until(fd, &byte, deadline) == 1)
        reply[got++] = static_cast<char>(byte);
    int status = kScopeNoReply;
    double ra = 0.0, dec = 0.0;
    // Bytes 1.. hold the hours, 8.. the signed degrees; a reply with a NUL or anything else
    // where the numbers should be is garbled.
    if (got == 15 && std::strlen(reply) == 15 && number_at(reply, 1, &ra) &&
        number_at(reply, 8, &dec) && ra >= 0.0 && ra <= 24.0 && std::fabs(dec) <= 90.0) {
        // The caller's position is written only for a valid reply. For example, hours 6.5 and
        // degrees +45.25 become about -1.7017 and 0.7898 radians.
        position[0] = -ra * kPi / 12.0;
        position[1] = dec * kPi / 180.0;
        status = 0;
    } else {
        std::string text = "Error reading port " + std::to_string(port_number) + "!\n" +
                           std::to_string(got) + " characters read:\n";
        for (int i = 0; i < got; ++i) {
            const unsigned char c = static_cast<unsigned char>(reply[i]);
            char piece[8];
            if (c >= 32 && c <= 126)
                std::snprintf(piece, sizeof piece, "%c", c);
            else
                std::snprintf(piece, sizeof piece, "<%d>", c);
            text += piece;
        }
        scope_message(text.c_str(), false);
    }
    if (shared_bus()) release_bus(fd, deadline);
    return status;
}

// Slot 99, 6.5 h and -5.25 degrees give "L99 06.500 -05.250" and a carriage return. The sign is
// printed apart from the absolute value, so -0.5 keeps its minus as "-00.500".
std::string skycomm_target_line(int slot, double ra_hours, double dec_deg) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "L%02d ", slot);
    char numbers[40];
    std::snprintf(numbers, sizeof numbers, "%6.3f %c%6.3f\r", ra_hours, dec_deg < 0 ? '-' : '+',
                  std::fabs(dec_deg));
    // The controller reads fixed columns: the numbers' leading blanks become zeros, wherever
    // the slot number leaves them.
    if (numbers[0] == ' ') numbers[0] = '0';
    // Index 8 follows six characters of hours, a blank and the sign; changing the format above
    // moves it.
    if (numbers[8] == ' ') numbers[8] = '0';
    return std::string(prefix) + numbers;
}

int skycomm_slew(int port_number, bool sync, const double target[2]) {
    const ScopeSettings s = scope_settings();
    const int fd = setup_modem(port_number, g_skycomm_baud, 'n');
    if (fd < 0) return kScopeNoPort;
    const int64_t deadline = scope_deadline(s);
    if (shared_bus() && !skycomm_bus_grant(fd, deadline)) {
        close_scope_port(fd);
        return -1;
    }
    const std::string line =
        skycomm_target_line(99, ra_hours_of(target[0]), target[1] * 180.0 / kPi);
    port_write_string(fd, line.c_str(), deadline);
    unsigned char reply = 0;
    const bool came = port_read_byte_until(fd, &reply, deadline) == 1;
    if (!came || reply != 'A') {
        char text[64];
        if (came)
            std::snprintf(text, sizeof text, "Reply on setting slew coords: %d ('%c')",
                          static_cast<signed char>(reply), static_cast<char>(reply));
        else
            std::snprintf(text, sizeof text, "Timed out on slew coords");
        scope_message(text, true);
        close_scope_port(fd);
        return -1;
    }
    if (sync) delay_ms(200);
    // Both strings already contain the release byte 'q', so no release_bus call follows.
    port_write_string(fd, sync ? "Nq" : "qG", deadline);
    close_scope_port(fd);
    return 0;
}

// Uses the port from the settings and asks for no bus grant. The reply is dropped unread, so 0
// means that the port opened, not that the controller accepted the text.
int send_skycomm_command(const char* text) {
    const ScopeSettings s = scope_settings();
    const int fd = setup_modem(s.port, g_skycomm_baud, 'n');
    if (fd < 0) return kScopeNoPort;
    const int64_t deadline = scope_deadline(s);
    port_write_string(fd, text, deadline);
    delay_ms(s.command_delay_ms);
    drop_reply(fd, deadline);
    close_scope_port(fd);
    return 0;
}

namespace {

// h + m / 60 + s / 3600 of the field at `at` (0-based) of a line: hours or degrees, minutes
// three characters on, seconds six on. False when the line ends before the field.
bool sexagesimal_field(const char* line, size_t length, size_t at, double* value) {
    if (length <= at) return false;
    double parts[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        const size_t p = at + 3 * static_cast<size_t>(i);
        // A line that ends early leaves the remaining parts zero: "05 30" gives 5.5.
        if (p >= length) break;
        // The sign is dropped here, so the caller has to apply it to the whole value afterwards.
        parts[i] = std::fabs(std::atof(line + p));
    }
    *value = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    return true;
}

} // namespace

// Takes ownership of the list: every return after the null check closes it.
int upload_skycomm_objects(int port_number, FILE* list) {
    if (!list) return kScopeListEmpty;
    const ScopeSettings s = scope_settings();
    const int64_t deadline = scope_deadline(s);
    // Julian years: 9131.25 days after J2000 give 2025.0.
    const double year = 2000.0 + (clock_jd() - kJ2000) / 365.25;
    std::rewind(list);
    char line[128];
    const long count = std::fgets(line, 90, list) ? std::atol(line) : 0;
    if (count <= 0) {
        std::fclose(list);
        return kScopeListEmpty;
    }
    const int fd = setup_modem(port_number, g_skycomm_baud, 'n');
    if (fd < 0) {
        std::fclose(list);
        return kScopeNoPort;
    }
    if (shared_bus() && !skycomm_bus_grant(fd, deadline)) {
        close_scope_port(fd);
        std::fclose(list);
        // The refusal has already been shown, so this 0 does not mean that anything was uploaded;
        // a completed upload returns 1041.
        return 0;
    }
    const bool test_file = get_config("SC_TEST")[0] != 0;
    unsigned char ack = 'A';
    // The slot number is the line's index, so a skipped line leaves its slot unsent. The initial
    // 'A' lets the loop start, and a list shorter than its count still ends as a success.
    for (long i = 0; i < count && ack == 'A'; ++i) {
        if (!std::fgets(line, sizeof line, list)) break;
        const size_t length = std::strcspn(line, "\r\n");
        line[length] = 0;
        double ra_h = 0.0, dec = 0.0;
        if (!sexagesimal_field(line, length, 34, &ra_h) || !sexagesimal_field(line, length, 49, &dec))
            continue;
        // Column 48 holds the sign just before the degrees; the field check above has ensured that
        // the line reaches past it.
        if (line[48] == 'S' || line[48] == '-') dec = -dec;
        const double j2000[2] = {-ra_h * kPi / 12.0, dec * kPi / 180.0};
        double now[2];
        precess_position(now, j2000, 2000.0, year);
        const std::string text =
            skycomm_target_line(static_cast<int>(i), ra_hours_of(now[0]), now[1] * 180.0 / kPi);
        if (test_file) {
            // With SC_TEST set, lines are appended to a file instead of being sent, though the
            // port is still opened.
            if (FILE* t = open_path("sc_test", "ab")) {
                std::fprintf(t, "%s\n", text.c_str());
                std::fclose(t);
            }
            ack = 'A';
        } else {
            port_write_string(fd, text.c_str(), deadline);
            // Cleared so that a timeout cannot pass for the previous line's 'A'.
            ack = 0;
            port_read_byte_until(fd, &ack, deadline);
        }
    }
    if (shared_bus()) release_bus(fd, deadline);
    close_scope_port(fd);
    std::fclose(list);
    return ack == 'A' ? 1041 : 562;
}
