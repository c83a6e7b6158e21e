// scopebridge_check: loads the bridge library like porla8 and drives the configured telescope
// (or the driver ID given on the command line), printing what the device answers. For users
// who want to see a connection work, and for the tests.
//
//   scopebridge_check [--library PATH] [--id DRIVER_ID] [--slew RA_H DEC_DEG] [--sync RA_H DEC_DEG]
//                     [--site LAT_DEG LON_DEG_EAST] [--abort]
// A driver ID given here is stored as the bridge's choice before connecting.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "scopebridge/check/bridge_loader.h"

namespace {

// Runs one telescope session from the command line through the bridge's exported functions. The
// arguments are parsed completely before the library is loaded; then an optional driver ID is
// stored, the entry points are bound and the scope is connected. Site, sync and slew follow in
// that fixed order, whatever their order on the command line, with the position printed before and
// after. The exit code is 2 for bad usage, 1 for a failed step and 0 otherwise.
int usage() {
    std::fprintf(stderr, "usage: scopebridge_check [--library PATH] [--id DRIVER_ID] "
                         "[--slew RA DEC] [--sync RA DEC] [--site LAT LON] [--abort]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* library = SCOPEBRIDGE_LIBRARY;
    const char* id = nullptr;
    bool slew = false, sync = false, site = false, abort = false;
    double slew_ra = 0, slew_dec = 0, sync_ra = 0, sync_dec = 0, lat = 0, lon = 0;
    for (int i = 1; i < argc; ++i) {
        // Takes the two arguments after the option and moves i onto the second, so the loop's own
        // step goes past them. Negative values such as -33.5 work because they are never tested as
        // options. Text left over after a number, as in 12x, makes the pair invalid.
        auto two = [&](double& a, double& b) {
            if (i + 2 >= argc) return false;
            char* end1;
            char* end2;
            a = std::strtod(argv[i + 1], &end1);
            b = std::strtod(argv[i + 2], &end2);
            i += 2;
            return *end1 == 0 && *end2 == 0;
        };
        // An option given last without its value fails this test and falls through to the usage
        // message.
        if (!std::strcmp(argv[i], "--library") && i + 1 < argc)
            library = argv[++i];
        else if (!std::strcmp(argv[i], "--id") && i + 1 < argc)
            id = argv[++i];
        // A bad pair of numbers ends the run before any device is touched.
        else if (!std::strcmp(argv[i], "--slew")) {
            if (!(slew = two(slew_ra, slew_dec))) return usage();
        } else if (!std::strcmp(argv[i], "--sync")) {
            if (!(sync = two(sync_ra, sync_dec))) return usage();
        } else if (!std::strcmp(argv[i], "--site")) {
            if (!(site = two(lat, lon))) return usage();
        }
        else if (!std::strcmp(argv[i], "--abort"))
            abort = true;
        else
            return usage();
    }

    BridgeLibrary bridge;
    if (!bridge.load(library)) {
        std::fprintf(stderr, "cannot load %s: %s\n", library, bridge.error.c_str());
        return 1;
    }
    // The key and value names repeat kBridgeRegistryKey and kBridgeRegistryValue and must stay
    // equal to them.
    if (id && registry_write_string("Software\\Orvana\\Kelvane Telescope Plugin", "ASCOM Driver ID",
                                    id) != RegistryStatus::ok) {
        std::fprintf(stderr, "cannot store the driver ID in %s\n", registry_file().c_str());
        return 1;
    }
    // Each type must fit its ordinal: at() casts the symbol without checking, so a wrong pairing
    // would compile and then call with the wrong signature.
    auto init_drivers = bridge.at<InitDriversFn>(1);
    auto init_scope = bridge.at<InitScopeFn>(3);
    auto get_ra = bridge.at<GetRightAscensionFn>(4);
    auto get_dec = bridge.at<GetDeclinationFn>(5);
    auto slew_scope = bridge.at<SlewScopeFn>(6);
    auto is_slewing = bridge.at<IsSlewingFn>(7);
    auto sync_scope = bridge.at<SyncScopeFn>(8);
    auto get_lat = bridge.at<GetLatitudeFn>(9);
    auto get_lon = bridge.at<GetLongitudeFn>(10);
    auto set_lat = bridge.at<SetLatitudeFn>(12);
    auto set_lon = bridge.at<SetLongitudeFn>(13);
    auto abort_slew = bridge.at<AbortSlewFn>(14);
    auto get_name = bridge.at<GetNameFn>(21);
    auto term_scope = bridge.at<TermScopeFn>(22);
    auto last_error = bridge.at<GetLastBridgeErrorFn>(23);
    if (!init_drivers || !init_scope || !get_ra || !term_scope || !last_error) {
        std::fprintf(stderr, "the library lacks entry points\n");
        return 1;
    }
    // The two report success in opposite ways: init_drivers by a nonzero result, init_scope by 0.
    if (!init_drivers() || init_scope() != 0) {
        std::fprintf(stderr, "cannot connect the telescope (error 0x%08X)\n", last_error());
        return 1;
    }
    std::printf("connected: %s\n", get_name() ? get_name() : "?");
    std::printf("position: RA %.5f h  Dec %.4f deg\n", get_ra(), get_dec());
    std::printf("site: latitude %.4f  longitude %.4f east\n", get_lat(), get_lon());
    int status = 0;
    // A failed latitude leaves the longitude unsent. The failure sets the exit code, but sync and
    // slew are still tried.
    if (site && (set_lat(lat) != 0 || set_lon(lon) != 0)) status = 1;
    if (sync) {
        int r = sync_scope(sync_ra, sync_dec);
        std::printf("sync: %d\n", r);
        if (r != 0) status = 1;
    }
    if (slew) {
        if (slew_scope(slew_ra, slew_dec) != 0) {
            status = 1;
        } else if (abort) {
            // --abort acts only together with --slew, right after the slew has been accepted.
            abort_slew();
        } else {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (is_slewing() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The results of is_slewing and abort_slew are not judged for failure above, so the error
        // code is asked for here.
        if (last_error() != 0) status = 1;
    }
    std::printf("position: RA %.5f h  Dec %.4f deg\n", get_ra(), get_dec());
    // The scope is ended before unloading, as the bound pointers lead into the library and are
    // dead afterwards.
    term_scope();
    bridge.unload();
    return status;
}
