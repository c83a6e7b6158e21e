// The mount's position and the slew, over every scope type that goes through them.
#include "telescope/scope_location.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/chart/chart_slots.h"
#include "engine/chart/frames.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/time_zone.h"
#include "platform/paths.h"
#include "ephemkit/ephemkit.h"
#include "telescope/bridge_binding.h"
#include "telescope/lx200_link.h"
#include "telescope/scope_port.h"
#include "telescope/scope_program.h"
#include "telescope/scope_types.h"
#include "telescope/skycomm_link.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

// Reads the mount's position through the link its scope type names, and sends slews the other way.
// Callers work in J2000 and the links in the telescope's epoch: a reading goes from apparent to
// mean place and is then precessed to J2000, while a target takes the same steps in reverse. Both
// directions read the epoch from the configuration at each call and stop when the result is not
// finite.
double epoch_jd(double year) { return kJ2000 + (year - 2000.0) * 365.25; }

// One bit of chart 0's parameters switches the outside program from being run to having its answer
// file read. It affects both directions: with the bit set, a slew does not start the program
// either. Without a chart 0 the answer is false.
bool direct_answer_file() {
    ChartState* chart = chart_at(0);
    return chart && (get_param_int(chart, kParamCatalogueBits) & 0x80) != 0;
}

const char* answer_file_name() {
    const char* name = get_config("SLEW_OUT_DAT");
    return name[0] ? name : "slew_out.dat";
}

// The outside program's answer file read directly: one line, a marker character, then right
// ascension and declination in degrees.
int read_answer_file(double position[2]) {
    FILE* f = open_path(answer_file_name(), "rb");
    if (!f) return kScopeNoReply;
    char line[80] = {0};
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    double ra = 0.0, dec = 0.0;
    // The test of line[0] comes before line + 1 is used, so an empty line is never read past its
    // end. Nothing is stored in position unless every check passes.
    if (!got || !line[0] || std::sscanf(line + 1, "%lf %lf", &ra, &dec) != 2 ||
        !std::isfinite(ra) || !std::isfinite(dec) || std::fabs(dec) > 90.0)
        return kScopeNoReply;
    // The pair holds minus the right ascension: 90 degrees is stored as -pi/2.
    position[0] = -ra * kPi / 180.0;
    position[1] = dec * kPi / 180.0;
    return 0;
}

// An epoch such as "inf" or "1e300" precesses every position into NaN: such a position is
// never sent to a mount nor handed back as its place.
bool usable(const double p[2]) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

} // namespace

void report_unusable_epoch(const char* what) {
    char text[200];
    // The configured text is cut to 60 characters so that it leaves room for the rest of the
    // message.
    std::snprintf(text, sizeof text, "The telescope epoch SCOPE_EPOCH=%.60s gives no position: %s",
                  get_config("SCOPE_EPOCH"), what);
    scope_message(text, false);
}

ScopeEpoch scope_epoch() {
    ScopeEpoch e;
    const char* value = get_config("SCOPE_EPOCH");
    // An empty value means the mean place of the current date, and one starting with 'A' the
    // apparent place of that date. Anything else is read as a year.
    if (!value[0] || value[0] == 'A') {
        e.year = 2000.0 + (clock_jd() - kJ2000) / 365.25;
        e.apparent = value[0] == 'A';
    } else {
        e.year = std::atof(value);
    }
    // Written as a negation so that NaN fails it too. Text that is no number reads as 0 and also
    // ends up as 2000. There is no upper limit here; a year like 1e300 is caught by usable() after
    // the precession.
    if (!(e.year >= 1899.0)) e.year = 2000.0;
    return e;
}

int get_scope_loc(int port_number, int scope_type, double position[2]) {
    ScopeEpoch e = scope_epoch();
    int status = -1;
    double p[2] = {0.0, 0.0};
    switch (scope_type) {
    case kScopeProgram:
        if (direct_answer_file()) {
            status = read_answer_file(p);
        } else {
            // With no epoch configured, the program's answer is taken in the default ScopeEpoch,
            // not in the epoch of date that scope_epoch returns for an empty setting.
            if (!get_config("SCOPE_EPOCH")[0]) e = ScopeEpoch{};
            // A null target and a place for the answer make this a read; slew_scope_loc passes the
            // two the other way round.
            status = run_scope_program(chart_at(0), nullptr, 0, p) == 0 ? 0 : -1;
        }
        break;
    case kScopeBridge: {
        int s1 = -1, s2 = -1;
        const double hours = bridge_get_double(4, &s1);
        const double degrees = bridge_get_double(5, &s2);
        // Both values must have arrived before either is used. Hours turn into radians by pi/12,
        // so 6 h becomes -pi/2.
        if (s1 != 0 || s2 != 0 || !std::isfinite(hours) || !std::isfinite(degrees) ||
            std::fabs(degrees) > 90.0)
            return -1;
        p[0] = -hours * kPi / 12.0;
        p[1] = degrees * kPi / 180.0;
        status = 0;
        break;
    }
    case kScopeLx200:
    case kScopeLx200Readout:
    case kScopeSkyComm: {
        if (port_number == 0) return -1;
        const ScopeSettings s = scope_settings();
        // Only the plain LX200 type follows the configured baud rate; the other two bring their
        // own.
        const int baud = scope_type == kScopeLx200Readout ? 1200
                         : scope_type == kScopeSkyComm    ? skycomm_baud()
                                                          : s.baud;
        const int fd = setup_modem(port_number, baud, 'n');
        if (fd < 0) return kScopeNoPort;
        const int64_t deadline = scope_deadline(s);
        discard_pending_input(fd, deadline);
        status = scope_type == kScopeSkyComm ? skycomm_read(fd, port_number, deadline, p)
                                             : lx200_read(fd, deadline, p);
        close_scope_port(fd);
        break;
    }
    default:
        return -1;
    }
    if (status != 0) return status;
    const ChartState* chart = chart_at(0);
    // The apparent place has to become a mean one first, because the precession works between mean
    // places. The conversion writes back into p.
    if (e.apparent && chart) mean_from_apparent(chart, p, p, epoch_jd(e.year));
    double j2000[2];
    precess_position(j2000, p, e.year, 2000.0);
    if (!usable(j2000)) {
        report_unusable_epoch("the mount's position is not used.");
        return -1;
    }
    // Stored only after the check, so the caller's position is untouched on every failure.
    position[0] = j2000[0];
    position[1] = j2000[1];
    return 0;
}

// Precession comes first and the apparent place second, the reverse of get_scope_loc. out is
// written even when the result is false, so it must not be used without testing the return value.
bool scope_target_in_epoch(const double j2000[2], double out[2]) {
    const ScopeEpoch e = scope_epoch();
    precess_position(out, j2000, 2000.0, e.year);
    const ChartState* chart = chart_at(0);
    if (e.apparent && chart) {
        // A copy, so that apparent_place does not read its input from the array it writes to.
        double mean[2] = {out[0], out[1]};
        apparent_place(chart, out, mean, nullptr, epoch_jd(e.year));
    }
    return usable(out);
}

int slew_scope_loc(int port_number, int operation, const double position[2]) {
    double target[2];
    if (!scope_target_in_epoch(position, target)) {
        report_unusable_epoch("nothing was sent to the telescope.");
        return -1;
    }
    ChartState* chart = chart_at(0);
    // The file gets the J2000 position as passed in, not the converted target. It is written
    // before the operation is looked at, so it appears even if the slew then fails.
    if (get_config("DOME")[0] && chart) write_telescope_position_file(chart, position);

    switch (operation) {
    case kProgramSlew:
        if (!direct_answer_file()) run_scope_program(chart_at(0), target, 0, nullptr);
        return -1;
    case kBridgeSlew: {
        int status = -1;
        bridge_slew_scope(target, &status);
        return status;
    }
    case kBridgeSync:
        bridge_sync_scope(target);
        return -1;
    case kLx200Slew:
    case kLx200SetTarget:
        // Port 0 means that no port is set, so nothing is opened. The two operations of each
        // serial link share one call and differ only in the flag passed.
        if (port_number == 0) return -1;
        return lx200_slew(port_number, operation == kLx200SetTarget, target);
    case kSkyCommSlew:
    case kSkyCommSync:
        if (port_number == 0) return -1;
        return skycomm_slew(port_number, operation == kSkyCommSync, target);
    default:
        return -1;
    }
}
