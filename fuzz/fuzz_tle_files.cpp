// Fuzzes the element files: the input is an element file (or a magnitude list, after a first
// byte that chooses), merged into the cache, read back set by set, each set's orbit model
// initialised and propagated, and its name and lines tried by the number and designator rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/folder_cache.h"
#include "platform/paths.h"
#include "solar/satellite_lists.h"
#include "solar/satellite_model.h"
#include "solar/tle_cache.h"

namespace {

// The working folder, made once, in memory where there is a tmpfs: every input writes its
// element file and the cache made from it.
const std::filesystem::path& working_folder_once() {
    static const std::filesystem::path home = [] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        const std::filesystem::path folder = base / ("porla_fuzz_tle_" + std::to_string(getpid()));
        set_working_folder(folder);
        return folder;
    }();
    return home;
}

// The reports of this input's file changes, read before the input ends (see fuzz_mpcorb.cpp).
struct CatchUpAtEnd {
    ~CatchUpAtEnd() { folder_cache::catch_up(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& home = working_folder_once();
    const CatchUpAtEnd catch_up;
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
