// NexStar and Ultima exchanges.
#include "telescope/nexstar_link.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/config.h"
#include "engine/core/texts.h"
#include "platform/ui.h"
#include "telescope/scope_commands.h"
#include "telescope/scope_port.h"
#include "telescope/scope_types.h"
#include "ephemkit/constants.h"

// Runs one serial exchange per call: a position read or goto opens the port, settles which
// controller flavour answers, clears stale input, writes one command and closes the port again.
// The flavour is kept process-wide once found and picks the command text, the reply length and the
// byte layout in both exchanges. A failed detection is remembered with its set-up, so polling does
// not repeat the wait. The pad motion needs no flavour: it keeps a running rate per axis and sends
// the sum through send_scope_command_at.
static int determine_nexstar_flavor(int fd);

namespace {

// 0 means not known yet and is the only value that starts a detection. A failed detection leaves
// it at 0; the unknown value -1 is never copied here from determine_nexstar_flavor.
int g_flavor = 0;
bool g_failure_shown = false;
std::string g_failed_setup; // the port and set-up of the last detection that failed
// Signed sum of the pad presses per axis since its last stop or reset. The sum itself is not
// limited, only the command built from it: five presses at 16000 make 80000 here and 65535 on the
// wire.
int g_axis_rate[2] = {0, 0};

const char* flavor_name(int flavor) {
    switch (flavor) {
    case kNexStarUltima: return "Ultima";
    case kNexStarGps: return "NexStar GPS, 5i/8i, or new GT";
    case kNexStar58: return "NexStar 5/8";
    case kNexStarOldGt: return "NexStar original GT";
    default: return "Unknown";
    }
}

void show_port_failure() {
    const char* text = text_string(557);
    show_message_box(text ? text : "", "PORLA", MB_OK_ONLY);
}

// Opens the port and makes sure the flavour is known: the descriptor, or -1 with the status.
int open_with_flavor(int port_number, int* status) {
    const int fd = setup_modem(port_number, kNexStarBaud, 'n');
    if (fd < 0) {
        show_port_failure();
        *status = kScopeNoPort;
        return -1;
    }
    // A detection that failed is not tried again (some 10 s of silence each) until the port,
    // its device or the forced flavour changes.
    const std::string setup = std::to_string(port_number) + "|" + get_config(("COM" + std::to_string(port_number)).c_str()) +
                              "|" + get_config("NEXSTAR");
    // The set-up string holds two '|' whatever the configuration says, so it can never equal the
    // empty string that stands for "no failure remembered". After a failure with the same set-up
    // this test is false and the call ends at the -1 below without asking.
    if (g_flavor == 0 && setup != g_failed_setup) {
        const int f = determine_nexstar_flavor(fd);
        if (f > 0) g_flavor = f;
        g_failed_setup = f > 0 ? "" : setup;
    }
    if (g_flavor <= 0) {
        // The caller gets no descriptor on this path, so the port has to be closed here. On
        // success the caller owns the descriptor and closes it.
        close_scope_port(fd);
        *status = -1;
        return -1;
    }
    return fd;
}

} // namespace

int nexstar_flavor() { return g_flavor; }
void set_nexstar_flavor(int flavor) {
    g_flavor = flavor;
    // Zero also drops the remembered set-up, so the next exchange detects again even if nothing in
    // the configuration changed.
    if (flavor == 0) {
        g_failure_shown = false;
        g_failed_setup.clear();
    }
}

// The flavour of the controller on an open port: NEXSTAR (1 to 4) when set, else asked.
// A failed detection is shown once per process, not at every poll.
static int determine_nexstar_flavor(int fd) {
    scope_log("In determine_nexstar_flavor: %d\n", fd);
    unsigned char c = 0;
    // A leftover byte would be taken for the answer to "?E" below. The drain stops at the first
    // read that brings no byte, and after 5 s even if bytes keep coming.
    const int64_t clear_until = deadline_in_ms(5000);
    while (!deadline_passed(clear_until) && port_read_byte(fd, &c) == 1)
        scope_log("Cleared '%d'\n", c);
    // An empty or non-numeric value reads as 0, fails the range test and leads to asking the
    // controller.
    const int forced = std::atoi(get_config("NEXSTAR"));
    if (forced >= 1 && forced <= 4) {
        scope_log("Nexstar flavor already set to %d\n", forced);
        return forced;
    }
    int flavor = kNexStarUnknown;
    int64_t deadline = deadline_in_ms(5000);
    const int sent = port_write_string(fd, "?E", deadline);
    scope_log("%u bytes sent\n", static_cast<unsigned>(sent));
    // The first byte alone decides, and the three tests exclude each other. The rest of the reply
    // is left unread; both exchanges clear the input before they send their own command.
    if (port_read_byte_until(fd, &c, deadline) == 1) {
        scope_log("'%d' returned\n", c);
        if (c == '#') flavor = kNexStar58;
        else if (c == 1) flavor = kNexStarOldGt;
        else if (std::isxdigit(c)) flavor = kNexStarGps;
    } else {
        // Only silence leads here; a byte of another kind leaves the flavour unknown. The carriage
        // return ends the "?E" already sent, since this flavour answers only a finished line, as
        // its "E\r" in get_nexstar_loc shows. The new deadline brings a silent port to about 10 s
        // in all.
        scope_log("Checking for Ultima\n");
        deadline = deadline_in_ms(5000);
        port_write_string(fd, "\r", deadline);
        if (port_read_byte_until(fd, &c, deadline) == 1 && std::isxdigit(c)) flavor = kNexStarUltima;
    }
    if (flavor == kNexStarUnknown) scope_log("NexStar detect:\n");
    char text[64];
    std::snprintf(text, sizeof text, "%s detected", flavor_name(flavor));
    scope_log("%s\n", text);
    // A controller that is not there would otherwise bring this box up at every poll.
    if (flavor != kNexStarUnknown || !g_failure_shown)
        show_message_box(text, "PORLA", MB_OK_ONLY);
    // Set after the box test, so the first failure is still shown.
    if (flavor == kNexStarUnknown) g_failure_shown = true;
    return flavor;
}

int get_nexstar_loc(int port_number, uint16_t position[2]) {
    int status = 0;
    const int fd = open_with_flavor(port_number, &status);
    if (fd < 0) return status;
    const ScopeSettings s = scope_settings();
    const int64_t deadline = scope_deadline(s);
    discard_pending_input(fd, deadline);
    const char* command = g_flavor == kNexStarUltima ? "E\r" : g_flavor == kNexStar58 ? "?E" : "E";
    // Nine bytes are two four-digit hexadecimal numbers and a comma; five are one leading byte and
    // two binary 16-bit values.
    const int expected = g_flavor == kNexStar58 ? 5 : 9;
    const int length = static_cast<int>(std::strlen(command));
    if (port_write_string(fd, command, deadline) < length) {
        close_scope_port(fd);
        return -2;
    }
    unsigned char reply[16] = {0};
    int got = 0;
    while (got < expected && port_read_byte_until(fd, &reply[got], deadline) == 1) ++got;
    // A shortfall gives a negative multiple of ten: 6 bytes of 9 make -30. Only a complete reply
    // gives 0 and goes on to be decoded; otherwise position keeps its old values.
    status = (got - expected) * 10;
    if (status == 0) {
        if (expected == 9) {
            unsigned a = 0, b = 0;
            char text[10];
            std::memcpy(text, reply, 9);
            text[9] = 0;
            // Two four-digit hexadecimal numbers and a comma, nothing else.
            bool shaped = text[4] == ',';
            for (int i = 0; i < 9; ++i)
                if (i != 4 && !std::isxdigit(static_cast<unsigned char>(text[i]))) shaped = false;
            // The shape is tested first because %x alone would also take blanks, signs and a "0x"
            // prefix. "4000,2000" gives 16384 and 8192, which are 90 and 45 degrees.
            if (shaped && std::sscanf(text, "%x,%x", &a, &b) == 2) {
                position[0] = static_cast<uint16_t>(a);
                position[1] = static_cast<uint16_t>(b);
            } else {
                // A full-length but malformed reply is reported as if no byte had come: -90.
                status = -10 * expected;
            }
        } else {
            // reply[0] is the leading byte and carries no position. The high byte comes first, so
            // 0x40 0x00 gives 16384.
            position[0] = static_cast<uint16_t>(reply[1] << 8 | reply[2]);
            position[1] = static_cast<uint16_t>(reply[3] << 8 | reply[4]);
        }
    }
    scope_log("NexStar: rval %d\n", status);
    for (int i = 0; i < got; ++i) scope_log("   Byte %d: <%02x>\n", i, reply[i]);
    drop_reply(fd, deadline);
    close_scope_port(fd);
    return status;
}

int slew_nexstar_loc(int port_number, const uint16_t position[2]) {
    int status = 0;
    scope_log("In slew_nexstar_loc: %d; flavor %d\n", port_number, g_flavor);
    const int fd = open_with_flavor(port_number, &status);
    if (fd < 0) return status;
    scope_log("Current flavor: %d\n", g_flavor);
    const ScopeSettings s = scope_settings();
    const int64_t deadline = scope_deadline(s);
    unsigned char c = 0;
    while (!deadline_passed(deadline) && port_read_byte(fd, &c) == 1)
        scope_log("   Clearing: %d\n", c);
    // Two flavours take the whole goto as text, such as "R4000,2000". NexStar 5/8 gets only its
    // "?" here and the original GT nothing, because their coordinates follow as binary below.
    char text[16] = {0};
    if (g_flavor == kNexStarUltima)
        std::snprintf(text, sizeof text, "R%04X,%04X\r", position[0], position[1]);
    else if (g_flavor == kNexStarGps)
        std::snprintf(text, sizeof text, "R%04X,%04X", position[0], position[1]);
    else if (g_flavor == kNexStar58)
        std::snprintf(text, sizeof text, "?");
    const int length = static_cast<int>(std::strlen(text));
    if (port_write_string(fd, text, deadline) < length) {
        close_scope_port(fd);
        return -1;
    }
    if (g_flavor == kNexStar58 || g_flavor == kNexStarOldGt) {
        const unsigned char a_hi = position[0] >> 8, a_lo = position[0] & 0xFF;
        const unsigned char b_hi = position[1] >> 8, b_lo = position[1] & 0xFF;
        unsigned char bytes[7];
        int n;
        if (g_flavor == kNexStar58) {
            const unsigned char b5[5] = {'R', a_hi, a_lo, b_hi, b_lo};
            std::memcpy(bytes, b5, 5);
            n = 5;
        } else {
            // Here each 16-bit value, high byte first, is followed by a zero byte, which makes 7
            // bytes against 5.
            const unsigned char b7[7] = {'R', a_hi, a_lo, 0, b_hi, b_lo, 0};
            std::memcpy(bytes, b7, 7);
            n = 7;
        }
        // The count is passed because the block may hold zero bytes, which would end a string
        // early. Writing 5 of 7 bytes gives status -20.
        const int written =
            port_write_string(fd, reinterpret_cast<const char*>(bytes), deadline, n);
        status = (written - n) * 10;
        scope_log("Old GT: rval %d, %d bytes\n", status, n);
    }
    close_scope_port(fd);
    return status;
}

// A quarter turn gives 16384, and minus a quarter turn gives -16384, which the mask turns into
// 49152. NaN and infinity give 0.
uint16_t turn_fraction16(double radians) {
    const double v = radians * 65536.0 / (2.0 * kPi);
    if (!std::isfinite(v)) return 0;
    const double wrapped = std::fmod(v, 65536.0); // keeps the value within int32
    return static_cast<uint16_t>(static_cast<int32_t>(wrapped) & 0xFFFF);
}

// The clamp keeps the magnitude within the two bytes that carry it; the sign goes into out[3]
// instead. Rate 16000 (0x3E80) on axis 0 gives 80, 3, 16, 6, 62, 128, 0, 0. A stop is magnitude 0
// with 7 in out[3].
void build_nexstar_rate_command(unsigned char out[8], int axis, int rate) {
    if (rate > 65535) rate = 65535;
    if (rate < -65535) rate = -65535;
    const int magnitude = rate < 0 ? -rate : rate;
    out[0] = 80;
    out[1] = 3;
    out[2] = axis == 1 ? 17 : 16;
    out[3] = rate > 0 ? 6 : 7;
    out[4] = static_cast<unsigned char>(magnitude >> 8);
    out[5] = static_cast<unsigned char>(magnitude & 0xFF);
    out[6] = 0;
    out[7] = 0;
}

int nexstar_axis_move(int axis, int direction, int rate_radio) {
    static const int kRates[4] = {16000, 2000, 400, 60};
    axis = axis == 1 ? 1 : 0;
    if (direction == 2) {
        g_axis_rate[axis] = 0;
    } else {
        // A radio value outside 0 to 3 takes the nearest end of the table. Presses add up: two
        // forward at radio 1 give 4000, then one back at radio 2 leaves 3600.
        const int r = kRates[rate_radio < 0 ? 0 : rate_radio > 3 ? 3 : rate_radio];
        g_axis_rate[axis] += direction < 0 ? -r : r;
    }
    unsigned char command[8];
    build_nexstar_rate_command(command, axis, g_axis_rate[axis]);
    // The motion commands go at the controller's rate, as its reads do.
    return send_scope_command_at(nullptr, kNexStarBaud, reinterpret_cast<const char*>(command),
                                 nullptr, 8);
}

// Forgets the sums only; nothing is sent, so a moving axis is not stopped by this.
void reset_nexstar_pad() { g_axis_rate[0] = g_axis_rate[1] = 0; }
