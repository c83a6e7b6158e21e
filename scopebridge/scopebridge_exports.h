// The public face of libscopebridge.so, the telescope bridge that porla8 loads at run time
// with dlopen. It drives one INDI telescope device through the INDI client library. The host
// binds the entry points by ordinal: the table below gives the exported name of each ordinal,
// and the library answers the same through ScopeBridgeExportName.
//
// Driver ID (kept in the registry stand-in under key "Software\Orvana\Kelvane Telescope Plugin",
// value "ASCOM Driver ID"): the text
//     indi://HOST:PORT/DEVICE NAME
// HOST is a host name, an IPv4 address or an IPv6 address in brackets; ":PORT" may be left out
// (7624); an empty HOST means localhost ("indi:///Telescope Simulator"). Everything after the
// first '/' that follows the host is the INDI device name, verbatim (blanks allowed). A text
// without "indi://" is taken as a device name on localhost:7624.
//
// Units: right ascension in hours 0..24 and declination in degrees, of the equinox of date
// (INDI property EQUATORIAL_EOD_COORD); latitude in degrees north positive; longitude in degrees
// east positive -180..180 (INDI stores 0..360 east; the library converts both ways).
//
// Failures never leave the library as exceptions. Each export catches everything; a failure is
// shown once (a Qt message box when a QApplication runs on the calling thread, else a line on
// standard error, or the host's handler set by SetBridgeMessageHandler) and then:
//   - InitDrivers returns 0, ConfigScope, InitScope and SlewScope -1, SyncScope -1/-2/-3;
//   - the double getters return NaN, the int getters 0, the setters -1, IsSlewing 0,
//     GetName a null pointer;
//   - GetLastBridgeError tells the code of the last export's failure (0 when it worked):
//     SCOPEBRIDGE_ERROR (0xE100000F) or SCOPEBRIDGE_NOT_IMPLEMENTED (0x80040400, the device
//     does not offer the property; no message is shown for it).
// Every wait for the server is bounded (a few seconds): a server that does not answer, a device
// that goes away or a property that never settles ends in a failure, not a hang.
//
// The library's debug log (the INDI client library's own output, which is the server's raw
// bytes when a reply is malformed, and never goes to standard error) is handed to the host's
// handler set by SetBridgeLogHandler, one line per call, on the calling thread as an export
// returns; without a handler it goes nowhere.
//
// GetName returns a text owned by the library; it stays valid until the next GetName call or
// TermScope. Calls come from one thread, the one that called InitDrivers.
//
// The header is C as well as C++: a host written in C includes it as it is.
#pragma once

#include <stdint.h>

#define SCOPEBRIDGE_ERROR 0xE100000Fu
#define SCOPEBRIDGE_NOT_IMPLEMENTED 0x80040400u

#ifdef __cplusplus
extern "C" {
#endif

// The shapes of the entry points, for binding by ordinal.
typedef int (*InitDriversFn)(void);                  // 1: 1 (true) or 0
typedef int16_t (*ConfigScopeFn)(void);         // 2: 0 chosen or cancelled, -1
typedef int (*InitScopeFn)(void);                    // 3: 0 connected, -1
typedef double (*GetRightAscensionFn)(void);         // 4: hours
typedef double (*GetDeclinationFn)(void);            // 5: degrees
typedef int16_t (*SlewScopeFn)(double, double); // 6: hours, degrees -> 0 or -1
typedef uint8_t (*IsSlewingFn)(void);           // 7: 1 slewing, 0 not
typedef int16_t (*SyncScopeFn)(double, double); // 8: 0, -1, -2 cannot sync, -3
typedef double (*GetLatitudeFn)(void);               // 9: degrees
typedef double (*GetLongitudeFn)(void);              // 10: degrees east
typedef double (*GetJulianDateFn)(void);             // 11: Julian date of the mount's UTC
typedef int (*SetLatitudeFn)(double);                // 12: 0 or -1
typedef int (*SetLongitudeFn)(double);               // 13: 0 or -1
typedef void (*AbortSlewFn)(void);                   // 14
typedef double (*GetAltitudeFn)(void);               // 15: degrees
typedef double (*GetAzimuthFn)(void);                // 16: degrees
typedef int (*GetCanSlewFn)(void);                   // 17: 0/1
typedef int (*GetCanSlewAsyncFn)(void);              // 18: 0/1
typedef int (*GetCanSyncFn)(void);                   // 19: 0/1
typedef const char* (*GetNameFn)(void);              // 21: Latin-1 text, library-owned
typedef void (*TermScopeFn)(void);                   // 22
typedef uint32_t (*GetLastBridgeErrorFn)(void); // 23
typedef void (*BridgeMessageHandler)(const char* text, const char* caption, void* user);
typedef void (*SetBridgeMessageHandlerFn)(BridgeMessageHandler, void* user); // 24
typedef void (*BridgeLogHandler)(const char* line, void* user);
typedef void (*SetBridgeLogHandlerFn)(BridgeLogHandler, void* user); // 25

// One row of the ordinal table.
typedef struct ScopeBridgeExport {
    int ordinal;
    const char* name;
} ScopeBridgeExport;

// The library's own copy of the ordinal table, for a host that does not compile the table
// below (a C host): the exported function "ScopeBridgeExportName".
typedef const char* (*ScopeBridgeExportNameFn)(int ordinal);

#ifdef __cplusplus
} // extern "C"

// The ordinal-to-name table; ordinal 20 is not used.
inline constexpr ScopeBridgeExport kScopeBridgeExports[] = {
    {1, "InitDrivers"},
    {2, "ConfigScope"},
    {3, "InitScope"},
    {4, "GetRightAscension"},
    {5, "GetDeclination"},
    {6, "SlewScope"},
    {7, "IsSlewing"},
    {8, "SyncScope"},
    {9, "GetLatitude"},
    {10, "GetLongitude"},
    {11, "GetJulianDate"},
    {12, "SetLatitude"},
    {13, "SetLongitude"},
    {14, "AbortSlew"},
    {15, "GetAltitude"},
    {16, "GetAzimuth"},
    {17, "GetCanSlew"},
    {18, "GetCanSlewAsync"},
    {19, "GetCanSync"},
    {21, "GetName"},
    {22, "TermScope"},
    {23, "GetLastBridgeError"},
    {24, "SetBridgeMessageHandler"},
    {25, "SetBridgeLogHandler"},
};

// The exported name of an ordinal, or a null pointer for an unused one.
inline constexpr const char* scopebridge_export_name(int ordinal) {
    for (const auto& row : kScopeBridgeExports)
        if (row.ordinal == ordinal) return row.name;
    return nullptr;
}
#endif // __cplusplus
