// The library-wide state of the bridge (one copy per loaded library) and the bounds of every
// wait for the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "scopebridge/driver_id.h"
#include "scopebridge/indi_link.h"

// Bounds of the waits. A reply that has not come by then is a failure.
inline constexpr std::chrono::milliseconds kServerConnectTimeout{3000};
inline constexpr std::chrono::milliseconds kDeviceAppearTimeout{4000};
inline constexpr std::chrono::milliseconds kDeviceConnectTimeout{8000};
inline constexpr std::chrono::milliseconds kPropertiesSettleTimeout{2000};
inline constexpr std::chrono::milliseconds kReplyTimeout{4000};

// The registry key and value of the bridge.
inline constexpr const char* kBridgeRegistryKey = "Software\\Orvana\\Kelvane Telescope Plugin";
inline constexpr const char* kBridgeRegistryValue = "ASCOM Driver ID";

struct BridgeSession {
    std::unique_ptr<IndiLink> link; // the driver: none until InitScope succeeds
    DriverId id;
    bool connected = false;
    std::string driver_name; // taken by InitScope (UTF-8)
    bool can_sync = false;
    bool can_slew = false; // kept, not consulted
    bool can_slew_async = false;
    bool equatorial_readout = false;
    bool synchronous_slew = false; // INDI slews never block, so this stays clear
    std::string name_text;         // GetName's answer, Latin-1, owned here
    std::uint32_t last_error = 0;
};

BridgeSession& bridge_session();
