// Fuzzes the element files: the input is an element file (or a magnitude list, after a first
// byte that chooses), merged into the cache, read back set by set, each set's orbit model
// initialised and propagated, and its name and lines tried by the number and designator rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/paths.h"
#include "solar/satellite_lists.h"
#include "solar/satellite_model.h"
#include "solar/tle_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_fuzz_tle_" + std::to_string(getpid()));
    static bool ready = false;
    if (!ready) {
        set_working_folder(home);
        ready = true;
    }
    if (size < 1) return 0;
    const bool as_list = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        FILE* f = std::fopen((home / (as_list ? "quicksat.mag" : "fuzz.tle")).c_str(), "wb");
        if (!f) return 0;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    if (as_list) {
        FILE* f = std::fopen((home / "fuzz.tle").c_str(), "wb");
        const char* set = "ISS\n1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                          "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";
        if (f) std::fputs(set, f), std::fclose(f);
    }
    remove_path("cache\\temp.3le");
    add_tle_magnitudes("fuzz.tle", "cache\\temp.3le");
    FILE* cache = open_tle_cache("fuzz.tle");
    if (!cache) return 0;
    TleRecord record;
    TleElements elements;
    for (int n = 0; n < 64 && read_tle_set(cache, &record, &elements) == 0; ++n) {
        SatelliteModelState work;
        init_satellite_model(&work, elements);
        double r[3], v[3];
        for (double t : {0.0, 1440.0, -10000.0})
            propagate_satellite(t, elements, &work, r, v);
        satellite_matches_number(record, record.name);
        satellite_name_matches(record, record.line2);
    }
    std::fclose(cache);
    return 0;
}
