// The property helpers: one table from the host's property names to INDI properties.
#include "scopebridge/bridge_properties.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "scopebridge/bridge_session.h"

namespace {

// Answers the host's property calls from the link's cached INDI state. A name is looked up in a
// route table that gives the INDI property, element and conversion; the device is then checked,
// and the value is read from the cache or sent out and waited for. The boolean queries skip the
// table and judge property states, permissions and switch elements directly. Failures leave
// through the error reporter or the not-implemented error, and the code after those calls relies
// on their not returning.
enum class Conversion {
    none,           // the INDI value as it stands
    east_longitude, // INDI 0..360 east <-> host -180..180 east
    utc_text,       // INDI ISO 8601 UTC text -> automation date
};

struct PropertyRoute {
    std::string_view name;
    const char* indi[2]; // the INDI properties that may carry it, in order of preference
    const char* element;
    Conversion conversion;
};

// Names are matched exactly, case included. The right ascension and declination rows must list the
// equatorial properties in the same order as equatorial_property, or the two would prefer
// different ones.
constexpr PropertyRoute kRoutes[] = {
    {"RightAscension", {"EQUATORIAL_EOD_COORD", "EQUATORIAL_COORD"}, "RA", Conversion::none},
    {"Declination", {"EQUATORIAL_EOD_COORD", "EQUATORIAL_COORD"}, "DEC", Conversion::none},
    {"Altitude", {"HORIZONTAL_COORD", nullptr}, "ALT", Conversion::none},
    {"Azimuth", {"HORIZONTAL_COORD", nullptr}, "AZ", Conversion::none},
    {"SiteLatitude", {"GEOGRAPHIC_COORD", nullptr}, "LAT", Conversion::none},
    {"SiteLongitude", {"GEOGRAPHIC_COORD", nullptr}, "LONG", Conversion::east_longitude},
    {"UTCDate", {"TIME_UTC", nullptr}, "UTC", Conversion::utc_text},
};

const PropertyRoute* find_route(std::string_view name) {
    for (const auto& route : kRoutes)
        if (route.name == name) return &route;
    // Null means a name the bridge does not know, which callers report as a missing property; a
    // known name the device lacks raises not-implemented instead.
    return nullptr;
}

// The first of the route's INDI properties the device offers, with that element.
const CachedProperty* routed_property(const LinkState& state, const PropertyRoute& route,
                                      std::string& which) {
    // A property without the wanted element is passed over, so the second choice still gets its
    // turn. The pointer leads into the given state and must not be used after that state is gone.
    for (const char* indi : route.indi) {
        if (!indi) continue;
        const CachedProperty* p = state.property(bridge_session().id.device, indi);
        if (p && p->has(route.element)) {
            which = indi;
            return p;
        }
    }
    return nullptr;
}

// Host longitude (east positive, any turn) <-> INDI longitude (0..360 east).
double to_indi_longitude(double east) {
    // fmod keeps the sign of its argument, so western values need the extra turn: -71.5 stays
    // -71.5 and becomes 288.5.
    double l = std::fmod(east, 360.0);
    return l < 0 ? l + 360.0 : l;
}
double from_indi_longitude(double indi_east) {
    double l = std::fmod(indi_east, 360.0);
    // The result lies above -180 and up to 180 inclusive: 288.5 becomes -71.5, while 180 and -180
    // both give 180. The second test serves negative input, which put_double_property passes in as
    // a difference.
    if (l > 180.0) l -= 360.0;
    if (l <= -180.0) l += 360.0;
    return l;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end of its year and needs no
    // special case. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to keep yoe within 0 to
    // 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

} // namespace

bool parse_utc_text(std::string_view text, double& automation_date) {
    int y, mo, d, h, mi, consumed = 0;
    double s;
    std::string t(text);
    // %n stores how many characters were read and is not part of the count of six; it is set only
    // once the seconds have matched.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &y, &mo, &d, &h, &mi, &s, &consumed) !=
        6)
        return false;
    std::string_view rest = std::string_view(t).substr(static_cast<size_t>(consumed));
    if (!(rest.empty() || rest == "Z")) return false;
    // Seconds up to but not including 61 are let through, which leaves room for a leap second.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
        s >= 61)
        return false;
    // 1899-12-30 is day -25569 from 1970-01-01.
    long long days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // 2024-01-01T12:00:00 is day 19723 from 1970, so the result is 19723 + 25569 + 0.5 = 45292.5.
    automation_date = static_cast<double>(days + 25569) + (h + (mi + s / 60.0) / 60.0) / 24.0;
    return true;
}

std::string equatorial_property(const LinkState& state, const std::string& device) {
    for (const char* name : {"EQUATORIAL_EOD_COORD", "EQUATORIAL_COORD"}) {
        const CachedProperty* p = state.property(device, name);
        // Both elements must be there: a property with only one of them is skipped, so callers can
        // use the pair together.
        if (p && p->has("RA") && p->has("DEC")) return name;
    }
    return {};
}

void require_device(std::string_view pattern, std::string_view name) {
    BridgeSession& s = bridge_session();
    if (s.link && s.link->inspect([&](const LinkState& st) {
            return st.server_connected && st.device(s.id.device) != nullptr;
        }))
        return;
    // Reached when any of the three is absent; a null link is tested first because inspect needs
    // one.
    report_driver_error(format_message(pattern, name), nullptr, true);
}

// Taken before a request, this count is the baseline for driver_exception_since. With no link or
// device it is 0, the same as a device that has reported nothing.
std::uint64_t driver_error_count() {
    BridgeSession& s = bridge_session();
    if (!s.link) return 0;
    LinkState state = s.link->snapshot();
    const CachedDevice* d = state.device(s.id.device);
    return d ? d->error_message_count : 0;
}

bool driver_exception_since(std::uint64_t since, DriverException& info) {
    BridgeSession& s = bridge_session();
    if (!s.link) return false;
    LinkState state = s.link->snapshot();
    const CachedDevice* d = state.device(s.id.device);
    // Only the latest message is kept, so several errors since the baseline yield the last one. A
    // baseline of 0 accepts whatever the device last reported, however old.
    if (!d || d->error_message_count <= since || d->last_error_message.empty()) return false;
    info.description = d->last_error_message;
    info.source = s.id.device;
    return true;
}

double get_double_property(std::string_view name) {
    const PropertyRoute* route = find_route(name);
    if (!route)
        report_driver_error(
            format_message("The selected telescope driver is missing the %s property.", name),
            nullptr, true);
    const char* failure = "Internal error reading from the %s property.";
    require_device(failure, name);
    // Read under the link's lock: the last value the server pushed, without copying the cache.
    enum { missing, unreadable, read } outcome = missing;
    double value = 0;
    bridge_session().link->inspect([&](const LinkState& state) {
        std::string which;
        const CachedProperty* p = routed_property(state, *route, which);
        if (!p) return 0;
        // Set as soon as the property is found, so each later failure to get a value counts as
        // unreadable rather than missing. Errors are raised only after inspect has returned, as
        // driver_exception_since goes back to the link.
        outcome = unreadable;
        if (route->conversion == Conversion::utc_text) {
            int i = p->index_of(route->element);
            if (i >= 0 && static_cast<size_t>(i) < p->texts.size() &&
                parse_utc_text(p->texts[static_cast<size_t>(i)], value))
                outcome = read;
        } else if (std::optional<double> v = p->number(route->element)) {
            value = route->conversion == Conversion::east_longitude ? from_indi_longitude(*v) : *v;
            outcome = read;
        }
        return 0;
    });
    if (outcome == missing) raise_not_implemented();
    if (outcome == unreadable) {
        // What the device last said about itself is the best account of why it has no value.
        DriverException info;
        const bool said = driver_exception_since(0, info);
        report_driver_error(format_message(failure, name), said ? &info : nullptr, true);
    }
    return value;
}

int put_double_property(std::string_view name, double value) {
    const PropertyRoute* route = find_route(name);
    // A date route is refused like an unknown name, since the value goes out as a number.
    if (!route || route->conversion == Conversion::utc_text)
        report_driver_error(
            format_message("The selected telescope driver is missing the %s property.", name),
            nullptr, true);
    const char* failure = "Internal error writing to the %s property.";
    require_device(failure, name);
    BridgeSession& s = bridge_session();
    LinkState state = s.link->snapshot();
    std::string which;
    const CachedProperty* p = routed_property(state, *route, which);
    if (!p) raise_not_implemented();
    if (p->permission == IP_RO) report_driver_error(format_message(failure, name), nullptr, true);

    // Site values outside the sphere would be taken by some devices as they stand.
    bool latitude = std::string_view(route->element) == "LAT";
    // The finite test is needed because comparisons with NaN are false and would let it pass.
    // Every element other than LAT gets the limit of 360 either way.
    if (!std::isfinite(value) || (latitude && std::fabs(value) > 90.0) ||
        (!latitude && std::fabs(value) > 360.0))
        // Refused here before the driver saw it: the scope stays connected.
        report_driver_error(format_message(failure, name), nullptr, false);
    double target =
        route->conversion == Conversion::east_longitude ? to_indi_longitude(value) : value;

    // The whole vector goes out: the other elements keep the device's present values.
    std::vector<double> values = p->numbers;
    const int at = p->index_of(route->element);
    // The index needs no check here: routed_property returns only a property that has this
    // element.
    values[static_cast<size_t>(at)] = target;
    const std::vector<std::string> names = p->names;
    // Both marks are taken before sending. A reply that arrives before the wait begins is then
    // still newer than sent_at, and an error message it brings is still counted as new.
    const std::uint64_t sent_at = state.generation;
    const std::uint64_t errors = driver_error_count();
    s.link->send_numbers(s.id.device, which, names, values);

    bool refused = false;
    const std::string device = s.id.device;
    const bool longitude = route->conversion == Conversion::east_longitude;
    // True ends the wait, false keeps waiting. Loss of the server, device or property ends it at
    // once rather than using up kReplyTimeout, and is told apart from success by the second
    // snapshot below.
    bool answered = s.link->wait_until(LinkClock::now() + kReplyTimeout, [&](const LinkState& st) {
        if (!st.server_connected || !st.device(device)) return true;
        const CachedProperty* q = st.property(device, which);
        if (!q) return true;
        if (q->generation <= sent_at) return false;
        // An alert both records the refusal and ends the wait, so it does not pass for an accepted
        // value.
        if (q->state == IPS_ALERT) return refused = true;
        if (q->state == IPS_BUSY) return false;
        double got = q->numbers[static_cast<size_t>(at)];
        double diff = std::fabs(got - target);
        // Longitudes are compared around the circle: a target of 359.99995 answered by 0.00003
        // differs by 359.99992 as plain numbers but by 0.00008 once folded, which is within the
        // tolerance.
        if (longitude) diff = std::fabs(from_indi_longitude(got - target));
        return diff < 1e-4;
    });
    LinkState after = s.link->snapshot();
    const CachedProperty* q = after.property(device, which);
    bool lost = !after.server_connected || !q;
    if (!answered || refused || lost) {
        DriverException info;
        bool said = driver_exception_since(errors, info);
        // A failed write ends the scope as a failed read does.
        report_driver_error(format_message(failure, name), said ? &info : nullptr, true);
    }
    return 0;
}

int get_bool_property(std::string_view name) {
    const char* failure = "Internal error reading from the %s property.";
    if (name != "CanSync" && name != "CanSlew" && name != "CanSlewAsync" && name != "Slewing")
        report_driver_error(
            format_message("The selected telescope driver is missing the %s property.", name),
            nullptr, true);
    if (name == "Slewing") failure = "Internal error getting Slewing property.";
    require_device(failure, name);
    BridgeSession& s = bridge_session();
    LinkState state = s.link->snapshot();
    const std::string eq = equatorial_property(state, s.id.device);
    if (name == "Slewing") {
        const CachedProperty* p = eq.empty() ? nullptr : state.property(s.id.device, eq);
        // A device without a complete equatorial property is judged by its horizontal one; Busy on
        // the chosen property is what counts as slewing.
        if (!p) p = state.property(s.id.device, "HORIZONTAL_COORD");
        if (!p) raise_not_implemented();
        return p->state == IPS_BUSY ? 1 : 0;
    }
    const CachedProperty* set = state.property(s.id.device, "ON_COORD_SET");
    const CachedProperty* coords = eq.empty() ? nullptr : state.property(s.id.device, eq);
    bool writable = coords && coords->permission != IP_RO;
    // A device without the mode switch, or with read-only coordinates, gets a plain 0 and no
    // error: lacking the ability is a valid answer.
    if (!set || !writable) return 0;
    if (name == "CanSync") return set->has("SYNC") ? 1 : 0;
    // Every INDI slew is asynchronous: the device answers at once and reports Busy until done.
    return (set->has("TRACK") || set->has("SLEW")) ? 1 : 0;
}
