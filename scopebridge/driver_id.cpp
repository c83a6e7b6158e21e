// Parsing and writing driver IDs.
#include "scopebridge/driver_id.h"

std::optional<DriverId> parse_driver_id(std::string_view text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos) return std::nullopt;
    DriverId id;
    constexpr std::string_view scheme = "indi://";
    if (text.substr(0, scheme.size()) != scheme) {
        if (text.empty()) return std::nullopt;
        id.device = std::string(text);
        return id;
    }
    text.remove_prefix(scheme.size());
    size_t slash = text.find('/');
    if (slash == text.npos) return std::nullopt;
    std::string_view authority = text.substr(0, slash);
    id.device = std::string(text.substr(slash + 1));
    if (id.device.empty()) return std::nullopt;

    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == authority.npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else if (size_t colon = authority.rfind(':'); colon != authority.npos) {
        // Without brackets one colon at most is allowed: "fe80::1" splits into host "fe80:" and
        // port "1" and is refused.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty() || host.find(':') != host.npos) return std::nullopt;
    }
    if (!host.empty()) id.host = std::string(host);
    if (!port.empty()) {
        // Five digits hold the value to 99999 at most, so the int cannot overflow before the range
        // check.
        if (port.size() > 5) return std::nullopt;
        int value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return std::nullopt;
        id.port = value;
    }
    for (char c : id.host)
        if (c == ' ' || c == '/' || c == '[' || c == ']' || c == '@') return std::nullopt;
    return id;
}

std::string format_driver_id(const DriverId& id) {
    // A host with a colon needs the brackets, or the parser would refuse the text.
    std::string host = id.host.find(':') != std::string::npos ? "[" + id.host + "]" : id.host;
    return "indi://" + host + ":" + std::to_string(id.port) + "/" + id.device;
}
