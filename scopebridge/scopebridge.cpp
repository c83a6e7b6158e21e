// The exports of libscopebridge.so: connect the chosen INDI telescope, read and write its
// coordinates and site, slew, synchronise, abort and disconnect. Every export catches every
// failure and answers with its failure value (scopebridge_exports.h); nothing is thrown across
// the library's boundary.
#include <cmath>
#include <limits>
#include <new>

#include "platform/registry.h"
#include "scopebridge/bridge_chooser.h"
#include "scopebridge/bridge_errors.h"
#include "scopebridge/bridge_log.h"
#include "scopebridge/bridge_properties.h"
#include "scopebridge/bridge_session.h"
#include "scopebridge/bridge_text.h"
#include "scopebridge/scopebridge_exports.h"

// Implements the C entry points of the telescope bridge on top of one shared session. The
// telescope calls run their bodies through guarded(), which clears the last error, turns
// exceptions into the export's failure value and flushes the log. InitScope reads the driver ID,
// opens the link, connects the device and sets the session's connected flag last; calls that read
// or move the telescope test that flag first. Requests share one pattern: snapshot the state, note
// its generation, send, then wait for a push with a higher generation. TermScope or a new
// InitScope drops the link.
#define SCOPEBRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs one export's body; a raised error becomes the failure value and the last error.
template <class Result, class Body> Result guarded(Result failure, Body body) {
    // What the debug log gathered meanwhile goes to the host on its own thread, as it returns.
    struct FlushLog {
        // As a destructor it runs after the body or a catch block has settled the result, on
        // success and failure alike.
        ~FlushLog() { flush_bridge_log(); }
    } flush_log;
    BridgeSession& s = bridge_session();
    // Cleared on entry, so the code that GetLastBridgeError reports belongs to the latest guarded
    // call.
    s.last_error = 0;
    try {
        return body();
    } catch (const BridgeError& e) {
        s.last_error = e.code;
    } catch (const std::bad_alloc&) {
        try {
            // Showing the message may throw as well, for instance when memory is short; the inner
            // catch keeps that from leaving the extern "C" function.
            show_bridge_message("Out of memory.", kBridgeCaption, false);
        } catch (...) {
        }
        s.last_error = SCOPEBRIDGE_ERROR;
    } catch (const std::exception& e) {
        try {
            show_bridge_message(e.what(), kBridgeCaption, false);
        } catch (...) {
        }
        s.last_error = SCOPEBRIDGE_ERROR;
    } catch (...) {
        s.last_error = SCOPEBRIDGE_ERROR;
    }
    return failure;
}

// The getters and setters need a connected scope; without one they fail quietly.
void require_connected() {
    if (!bridge_session().connected) throw BridgeError{SCOPEBRIDGE_ERROR};
}

// Distance on the 24-hour circle: 23.99 and 0.01 differ by 23.98, which turns into 0.02.
double hours_apart(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 24.0);
    return std::min(d, 24.0 - d);
}

// Sends a coordinate request (ON_COORD_SET to `mode`, then the position) and waits until the
// device has answered it. `settled`: wait for the device to stand at the position (a sync);
// otherwise a Busy answer (a slew under way) is enough. False when the device refused or did
// not answer in time; *lost tells that the server or the device went away.
bool send_coordinates(const std::string& mode, double ra, double dec, bool settled, bool* lost,
                      DriverException* info, bool* said) {
    BridgeSession& s = bridge_session();
    LinkState state = s.link->snapshot();
    const std::string device = s.id.device;
    const std::string eq = equatorial_property(state, device);
    const CachedProperty* set = state.property(device, "ON_COORD_SET");
    // Taken from the state before either request goes out, so that values already in the cache are
    // not mistaken for an answer.
    const std::uint64_t sent_at = state.generation;
    const std::uint64_t errors = driver_error_count();
    // The mode goes first, because the device treats the position that follows according to the
    // mode in force.
    s.link->send_switch(device, "ON_COORD_SET", set->names, mode);
    s.link->send_numbers(device, eq, {"RA", "DEC"}, {ra, dec});

    bool refused = false;
    bool answered = s.link->wait_until(LinkClock::now() + kReplyTimeout, [&](const LinkState& st) {
        // True here only ends the wait; the fresh snapshot below decides whether the device is
        // lost.
        if (!st.server_connected || !st.device(device)) return true;
        const CachedProperty* c = st.property(device, "ON_COORD_SET");
        // The assignment both notes the refusal and ends the wait. An alert on the mode switch
        // counts as much as one on the position.
        if (c && c->generation > sent_at && c->state == IPS_ALERT) return refused = true;
        const CachedProperty* p = st.property(device, eq);
        if (!p) return true;
        if (p->generation <= sent_at) return false;
        if (p->state == IPS_ALERT) return refused = true;
        // Busy ends the wait for a slew, while a sync goes on until the device stands at the
        // position.
        if (p->state == IPS_BUSY) return !settled;
        auto r = p->number("RA"), d = p->number("DEC");
        // A slew gets here too if it is over before a Busy was seen. The tolerances are 0.01
        // hours, which is 0.15 degrees, in right ascension and 0.05 degrees in declination; a push
        // that still shows the old position keeps the wait going.
        return r && d && hours_apart(*r, ra) < 0.01 && std::fabs(*d - dec) < 0.05;
    });
    LinkState after = s.link->snapshot();
    *lost = !after.server_connected || !after.property(device, eq);
    *said = driver_exception_since(errors, *info);
    return answered && !refused && !*lost;
}

// Hours into 0..24; false for a position off the sphere.
bool normalise_position(double& ra, double dec) {
    // Tested before fmod, which gives NaN for an infinite value. ra is changed in place, so 25.5
    // becomes 1.5 and -1.5 becomes 22.5, while dec is only checked.
    if (!std::isfinite(ra) || !std::isfinite(dec) || std::fabs(dec) > 90.0) return false;
    ra = std::fmod(ra, 24.0);
    if (ra < 0) ra += 24.0;
    return true;
}

// Builds the connection in stages: configuration, server, device, properties, readout test. The
// waits for the device have time limits, and connected becomes true only after the last stage, so
// a failure on the way leaves the other calls refusing to work.
int init_scope() {
    BridgeSession& s = bridge_session();
    s.connected = false;
    bridge_end_scope(); // a link left from an earlier connection is let go first

    if (!registry_key_exists(kBridgeRegistryKey))
        report_driver_error("You have not yet configured your telescope type and settings.",
                            nullptr, true);
    std::string text;
    if (registry_read_string(kBridgeRegistryKey, kBridgeRegistryValue, text) != RegistryStatus::ok)
        report_driver_error("Failed to read the driver ID from the registry.", nullptr, true);
    std::optional<DriverId> id = parse_driver_id(text);
    // The lines below dereference id, so they rely on this report leaving by an exception.
    if (!id)
        report_driver_error(format_message("Failed to find scope driver %s.", text), nullptr, true);

    s.id = *id;
    s.link = std::make_unique<IndiLink>(s.id.host, s.id.port, s.id.device);
    if (!s.link->open(kServerConnectTimeout))
        report_driver_error(
            format_message("Failed to create an instance of the scope driver %s.", text), nullptr,
            true);
    const std::string device = s.id.device;
    // Ends early when the server goes away; the snapshot taken afterwards tells a lost server from
    // a device that did not appear in time.
    s.link->wait_until(LinkClock::now() + kDeviceAppearTimeout, [&](const LinkState& st) {
        return !st.server_connected || st.property(device, "CONNECTION");
    });
    LinkState state = s.link->snapshot();
    if (!state.server_connected)
        report_driver_error(
            format_message("Failed to create an instance of the scope driver %s.", text), nullptr,
            true);
    if (!state.device(device))
        report_driver_error(format_message("Failed to find scope driver %s.", text), nullptr, true);
    const CachedProperty* connection = state.property(device, "CONNECTION");
    if (!connection || !connection->has("CONNECT"))
        report_driver_error("The ASCOM scope driver is missing the Connected property.", nullptr,
                            true);

    // Connected := true. A device that another client connected already stays as it is.
    const bool connected_here = !(connection->switch_on("CONNECT") && connection->state == IPS_OK);
    // A device already On and in the OK state gets no request, and the wait for a first position
    // further down is skipped as well.
    if (connected_here) {
        const std::uint64_t sent_at = state.generation;
        const std::uint64_t errors = driver_error_count();
        s.link->send_switch(device, "CONNECTION", connection->names, "CONNECT");
        bool refused = false;
        bool done =
            s.link->wait_until(LinkClock::now() + kDeviceConnectTimeout, [&](const LinkState& st) {
                const CachedProperty* c = st.property(device, "CONNECTION");
                if (!st.server_connected || !c) return refused = true;
                // A CONNECTION value from before the request proves nothing; only a later push
                // counts. A Busy answer falls through to the last line and keeps the wait going.
                if (c->generation <= sent_at) return false;
                if (c->state == IPS_ALERT) return refused = true;
                return c->state == IPS_OK && c->switch_on("CONNECT");
            });
        if (!done || refused) {
            DriverException info;
            bool said = driver_exception_since(errors, info);
            report_driver_error("the Connect failed internally.", said ? &info : nullptr, true);
        }
    }

    // The telescope's properties follow the connection in one burst: wait for its coordinates,
    // then for the burst to end.
    const auto settle = LinkClock::now() + kPropertiesSettleTimeout;
    // Horizontal coordinates count too, so a mount without equatorial ones does not use up the
    // whole time here.
    s.link->wait_until(settle, [&](const LinkState& st) {
        return !st.server_connected || !equatorial_property(st, device).empty() ||
               st.property(device, "HORIZONTAL_COORD");
    });
    // A device connected just now defines its coordinates before it has read the mount: wait
    // for the first position it pushes.
    if (connected_here)
        s.link->wait_until(settle, [&](const LinkState& st) {
            // updates is 0 for a property that was only defined, and the first value pushed makes
            // it 1. Without equatorial coordinates there is nothing to wait for and the predicate
            // holds at once.
            std::string eq = equatorial_property(st, device);
            const CachedProperty* p = eq.empty() ? nullptr : st.property(device, eq);
            return !st.server_connected || !p || p->updates > 0;
        });
    // Waits for a quiet spell of 50 ms. If the generation reads 120, then 135, then 135 again, the
    // third pass ends the loop; a device that pushes without pause is cut off by settle. Starting
    // from 0 keeps the first pass from ending the loop, as open() has already raised the count.
    for (std::uint64_t seen = 0; LinkClock::now() < settle;) {
        std::uint64_t now_gen = s.link->generation();
        if (now_gen == seen) break;
        seen = now_gen;
        s.link->wait_until(LinkClock::now() + std::chrono::milliseconds(50),
                           [&](const LinkState& st) { return st.generation != seen; });
    }

    s.driver_name = device;
    // These are read once and kept for the session. They do not go through connected_bool(), which
    // would refuse while connected is still false.
    s.can_sync = get_bool_property("CanSync") != 0;
    s.can_slew = get_bool_property("CanSlew") != 0;
    s.can_slew_async = get_bool_property("CanSlewAsync") != 0;

    s.equatorial_readout = false;
    try {
        get_double_property("RightAscension");
        s.equatorial_readout = true;
    } catch (const BridgeError& e) {
        // Only "not implemented" means that the telescope lacks this readout; another error ends
        // InitScope.
        if (e.code != SCOPEBRIDGE_NOT_IMPLEMENTED) throw;
    }
    if (!s.equatorial_readout) {
        try {
            get_double_property("Azimuth");
        } catch (const BridgeError& e) {
            if (e.code != SCOPEBRIDGE_NOT_IMPLEMENTED) throw;
            show_bridge_message("The selected telescope does not support either RA/Dec or Alt/Az "
                                "readout. Cannot continue.",
                                kBridgeCaption, true);
            bridge_end_scope();
            throw BridgeError{SCOPEBRIDGE_ERROR};
        }
    }
    s.connected = true;
    return 0;
}

std::int16_t config_scope() {
    std::string current;
    if (registry_read_string(kBridgeRegistryKey, kBridgeRegistryValue, current) !=
        RegistryStatus::ok)
        current.clear();
    // Without an application there is no window to choose in: the current choice stands.
    if (!chooser_available()) return 0;
    std::string answer = run_driver_chooser(current);
    if (answer.empty()) return 0;
    if (registry_write_string(kBridgeRegistryKey, kBridgeRegistryValue, answer) !=
        RegistryStatus::ok)
        report_driver_error("Failed to store the driver name into the registry.", nullptr, false);
    return 0;
}

std::int16_t slew_scope(double ra, double dec) {
    BridgeSession& s = bridge_session();
    // Returned without an exception, so the last error stays 0 although the result is -1.
    if (!s.connected) {
        s.synchronous_slew = false;
        return -1;
    }
    const char* method = s.can_slew_async ? "SlewToCoordinatesAsync" : "SlewToCoordinates";
    require_device("Slew to object failed internally.", "");
    LinkState state = s.link->snapshot();
    const CachedProperty* set = state.property(s.id.device, "ON_COORD_SET");
    const std::string eq = equatorial_property(state, s.id.device);
    if (!s.can_slew || !set || eq.empty())
        report_driver_error(
            format_message("The ASCOM scope driver is missing the %s method.", method), nullptr,
            true);
    if (!normalise_position(ra, dec))
        report_driver_error("Slew to object failed internally.", nullptr, false);
    // Slew and then track, as a slew of the host does; SLEW only where TRACK is not offered.
    const std::string mode = set->has("TRACK") ? "TRACK" : "SLEW";
    bool lost = false, said = false;
    DriverException info;
    // A slew that has merely begun is a success here, since settled is false; the caller follows
    // the rest of it with IsSlewing.
    if (!send_coordinates(mode, ra, dec, false, &lost, &info, &said))
        report_driver_error("Slew to object failed internally.", said ? &info : nullptr, lost);
    s.synchronous_slew = false;
    return 0;
}

// The results are told apart: -1 is not connected, -2 is a telescope that cannot sync and -3 is a
// failed attempt.
std::int16_t sync_scope(double ra, double dec) {
    BridgeSession& s = bridge_session();
    if (!s.connected) return -1;
    if (!s.can_sync) return -2;
    try {
        require_device("Sync to coordinates failed internally.", "");
        LinkState state = s.link->snapshot();
        const CachedProperty* set = state.property(s.id.device, "ON_COORD_SET");
        if (!set || !set->has("SYNC") || equatorial_property(state, s.id.device).empty())
            report_driver_error("The ASCOM scope driver is missing the SyncToCoordinates method.",
                                nullptr, false);
        if (!normalise_position(ra, dec))
            report_driver_error("Sync to coordinates failed internally.", nullptr, false);
        // Remembers the mode that is On, unless that is SYNC itself, in order to put it back. It
        // stays empty when no other mode was On, and then nothing is restored.
        std::string before;
        for (size_t i = 0; i < set->names.size(); ++i)
            if (set->switches[i] && set->names[i] != "SYNC") before = set->names[i];
        const std::vector<std::string> names = set->names;
        bool lost = false, said = false;
        DriverException info;
        bool ok = send_coordinates("SYNC", ra, dec, true, &lost, &info, &said);
        // Coordinates that another client sends later must not sync by surprise.
        if (!lost && !before.empty())
            s.link->send_switch(s.id.device, "ON_COORD_SET", names, before);
        // Tested only after the old mode is restored, because the report leaves this block by an
        // exception.
        if (!ok)
            report_driver_error("Sync to coordinates failed internally.", said ? &info : nullptr,
                                lost);
    } catch (const BridgeError& e) {
        // The exception stops here, so guarded() does not see it and the code has to be stored by
        // hand.
        s.last_error = e.code;
        return -3;
    }
    return 0;
}

std::uint8_t is_slewing() {
    BridgeSession& s = bridge_session();
    if (!s.connected) return 0;
    if (!s.can_slew_async) return s.synchronous_slew ? 1 : 0;
    return get_bool_property("Slewing") ? 1 : 0;
}

void abort_slew() {
    require_connected();
    BridgeSession& s = bridge_session();
    require_device("AbortSlew failed internally.", "");
    LinkState state = s.link->snapshot();
    const std::string device = s.id.device;
    const CachedProperty* abort = state.property(device, "TELESCOPE_ABORT_MOTION");
    if (!abort || !abort->has("ABORT"))
        report_driver_error("The ASCOM scope driver is missing the AbortSlew property.", nullptr,
                            false);
    const std::string eq = equatorial_property(state, device);
    const std::uint64_t sent_at = state.generation;
    const std::uint64_t errors = driver_error_count();
    s.link->send_switch(device, "TELESCOPE_ABORT_MOTION", abort->names, "ABORT");
    // Done when the device has answered the abort and no longer reports a slew.
    bool refused = false;
    bool done = s.link->wait_until(LinkClock::now() + kReplyTimeout, [&](const LinkState& st) {
        const CachedProperty* a = st.property(device, "TELESCOPE_ABORT_MOTION");
        if (!st.server_connected || !a) return refused = true;
        // The abort must be answered by a newer push and be finished: while it is Busy it is still
        // being carried out.
        if (a->generation <= sent_at || a->state == IPS_BUSY) return false;
        if (a->state == IPS_ALERT) return refused = true;
        const CachedProperty* p = eq.empty() ? nullptr : st.property(device, eq);
        // The answered abort alone is not enough; the coordinates must have left Busy too. Where
        // there is no coordinate property, the abort's answer suffices.
        return !p || p->state != IPS_BUSY;
    });
    if (!done || refused) {
        LinkState after = s.link->snapshot();
        bool lost = !after.server_connected || !after.device(device);
        DriverException info;
        bool said = driver_exception_since(errors, info);
        report_driver_error("AbortSlew failed internally.", said ? &info : nullptr, lost);
    }
}

const char* get_name() {
    require_connected();
    BridgeSession& s = bridge_session();
    require_device("Internal error getting Name property.", "");
    // The session owns the text, so the pointer stays good after the return, until the next
    // GetName or bridge_end_scope() changes name_text.
    s.name_text = bstr_to_ansi(s.driver_name);
    return s.name_text.c_str();
}

// The connection test stands here because init_scope() calls get_double_property() before
// connected is set.
double connected_double(const char* name) {
    require_connected();
    return get_double_property(name);
}

int connected_bool(const char* name) {
    require_connected();
    return get_bool_property(name);
}

} // namespace

BridgeSession& bridge_session() {
    static BridgeSession session;
    return session;
}

// May run with no link, as reset() on an empty pointer does nothing. The can_ flags keep their old
// values; slew_scope(), sync_scope() and is_slewing() test connected before they look at them.
void bridge_end_scope() {
    BridgeSession& s = bridge_session();
    s.link.reset(); // disconnects from the server and ends the client's reader thread
    s.connected = false;
    s.driver_name.clear();
    s.name_text.clear();
    s.name_text.shrink_to_fit();
    s.synchronous_slew = false;
}

// Success is 1 and failure 0 here, unlike InitScope, where 0 is success and -1 failure.
SCOPEBRIDGE_EXPORT int InitDrivers(void) {
    // INDI needs no per-thread start; the client library starts its reader when connecting.
    return guarded(0, [] { return 1; });
}

SCOPEBRIDGE_EXPORT std::int16_t ConfigScope(void) {
    return guarded<std::int16_t>(-1, [] { return config_scope(); });
}

SCOPEBRIDGE_EXPORT int InitScope(void) {
    return guarded(-1, [] { return init_scope(); });
}

// Failure is NaN, which compares unequal to everything, itself included, so a caller has to test
// with isnan.
SCOPEBRIDGE_EXPORT double GetRightAscension(void) {
    return guarded(kNaN, [] { return connected_double("RightAscension"); });
}

SCOPEBRIDGE_EXPORT double GetDeclination(void) {
    return guarded(kNaN, [] { return connected_double("Declination"); });
}

SCOPEBRIDGE_EXPORT std::int16_t SlewScope(double ra_hours, double dec_degrees) {
    return guarded<std::int16_t>(-1, [&] { return slew_scope(ra_hours, dec_degrees); });
}

SCOPEBRIDGE_EXPORT std::uint8_t IsSlewing(void) {
    return guarded<std::uint8_t>(0, [] { return is_slewing(); });
}

SCOPEBRIDGE_EXPORT std::int16_t SyncScope(double ra_hours, double dec_degrees) {
    return guarded<std::int16_t>(-3, [&] { return sync_scope(ra_hours, dec_degrees); });
}

SCOPEBRIDGE_EXPORT double GetLatitude(void) {
    return guarded(kNaN, [] { return connected_double("SiteLatitude"); });
}

SCOPEBRIDGE_EXPORT double GetLongitude(void) {
    return guarded(kNaN, [] { return connected_double("SiteLongitude"); });
}

// A UTCDate of 2.0 gives 2415020.5. When the read fails, the exception skips the addition and NaN
// is returned.
SCOPEBRIDGE_EXPORT double GetJulianDate(void) {
    // The automation date counts days from 1899-12-30 0h, which is JD 2415018.5.
    return guarded(kNaN, [] { return connected_double("UTCDate") + 2415018.5; });
}

SCOPEBRIDGE_EXPORT int SetLatitude(double degrees) {
    return guarded(-1, [&] {
        require_connected();
        return put_double_property("SiteLatitude", degrees);
    });
}

SCOPEBRIDGE_EXPORT int SetLongitude(double degrees_east) {
    return guarded(-1, [&] {
        require_connected();
        return put_double_property("SiteLongitude", degrees_east);
    });
}

// Returns nothing, so a caller learns of a failed abort through GetLastBridgeError. The 0 only
// gives guarded() a result type.
SCOPEBRIDGE_EXPORT void AbortSlew(void) {
    guarded(0, [] {
        abort_slew();
        return 0;
    });
}

SCOPEBRIDGE_EXPORT double GetAltitude(void) {
    return guarded(kNaN, [] { return connected_double("Altitude"); });
}

SCOPEBRIDGE_EXPORT double GetAzimuth(void) {
    return guarded(kNaN, [] { return connected_double("Azimuth"); });
}

SCOPEBRIDGE_EXPORT int GetCanSlew(void) {
    return guarded(0, [] { return connected_bool("CanSlew"); });
}

SCOPEBRIDGE_EXPORT int GetCanSlewAsync(void) {
    return guarded(0, [] { return connected_bool("CanSlewAsync"); });
}

SCOPEBRIDGE_EXPORT int GetCanSync(void) {
    return guarded(0, [] { return connected_bool("CanSync"); });
}

SCOPEBRIDGE_EXPORT const char* GetName(void) {
    return guarded<const char*>(nullptr, [] { return get_name(); });
}

SCOPEBRIDGE_EXPORT void TermScope(void) {
    guarded(0, [] {
        bridge_end_scope();
        return 0;
    });
}

// Does not go through guarded(), which would set the code to 0 before it could be read.
SCOPEBRIDGE_EXPORT std::uint32_t GetLastBridgeError(void) {
    return bridge_session().last_error;
}

SCOPEBRIDGE_EXPORT void SetBridgeMessageHandler(BridgeMessageHandler handler, void* user) {
    set_bridge_message_handler(handler, user);
}

SCOPEBRIDGE_EXPORT void SetBridgeLogHandler(BridgeLogHandler handler, void* user) {
    set_bridge_log_handler(handler, user);
}

SCOPEBRIDGE_EXPORT const char* ScopeBridgeExportName(int ordinal) {
    return scopebridge_export_name(ordinal);
}
