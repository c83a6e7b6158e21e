// Reading and writing the telescope's properties by the names the host knows them by
// (RightAscension, SiteLatitude, CanSync, ...). Each name maps to the INDI property and element
// that carry it; a property the device does not offer raises the not-implemented error without
// a message; a lost server or device and a request the device refuses or never settles are
// reported and raise the library error (with end-the-scope set).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scopebridge/bridge_errors.h"
#include "scopebridge/indi_link.h"

// RightAscension (hours 0..24), Declination, Altitude, Azimuth, SiteLatitude (degrees),
// SiteLongitude (degrees east, -180..180), UTCDate (automation date: days since 1899-12-30 0h UTC).
double get_double_property(std::string_view name);
// SiteLatitude or SiteLongitude; waits until the device has taken the value. 0 when done.
int put_double_property(std::string_view name, double value);
// CanSync, CanSlew, CanSlewAsync, Slewing: 1 or 0.
int get_bool_property(std::string_view name);

// The equatorial property the device offers (EQUATORIAL_EOD_COORD, else EQUATORIAL_COORD),
// or an empty text.
std::string equatorial_property(const LinkState& state, const std::string& device);

// Reports `pattern` (with name) when the link, the server or the device is gone.
void require_device(std::string_view pattern, std::string_view name);

// What the device said since error message number `since` (none when it said nothing).
bool driver_exception_since(std::uint64_t since, DriverException& info);
std::uint64_t driver_error_count();

// "YYYY-MM-DDTHH:MM:SS[.fff][Z]" (UTC) -> automation date; false when it is not such a text.
bool parse_utc_text(std::string_view text, double& automation_date);
