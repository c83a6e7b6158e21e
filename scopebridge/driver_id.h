// Driver IDs: the text that names an INDI telescope device and its server,
// "indi://HOST:PORT/DEVICE NAME" (the form is described in scopebridge_exports.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr int kDefaultIndiPort = 7624;

struct DriverId {
    std::string host = "localhost";
    int port = kDefaultIndiPort;
    std::string device; // UTF-8, as the server names it
};

// Nothing when the text is not a driver ID: no device name, a bad port, an unclosed IPv6
// bracket, or line breaks anywhere.
std::optional<DriverId> parse_driver_id(std::string_view text);
// The canonical text: "indi://host:port/device" (IPv6 hosts in brackets).
std::string format_driver_id(const DriverId& id);
