// Monotonic and wall clocks.
#include "platform/clock.h"

#include <chrono>

uint32_t milliseconds_now() {
    using namespace std::chrono;
    // Subtract readings as uint32_t: the cast wraps the count every 49.7 days.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

double unix_time_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Julian days begin at noon, hence the half in the 1970 midnight epoch.
double julian_date_now() { return 2440587.5 + unix_time_now() / 86400.0; }
