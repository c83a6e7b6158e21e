// libFuzzer harness of the MPCORB converter: the input is an MPCORB text file. It is converted
// into the binary element set and the name file of a scratch working folder, whatever it
// holds; a conversion that succeeds must give files that agree with its counts (24-byte
// records after the 6-byte head, one 36-byte name line each and the 16-byte trailer), and
// every record it wrote must unpack to a finite orbit with 0 <= e < 1 and 0 <= i <= 180
// degrees, or be one the set marks as unusable.
// The folder is in memory where there is a tmpfs, and the converter is compiled in.
//   build-fuzz/bin/fuzz_mpcorb CORPUS_DIR
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/core/data_files.h"
#include "ephemkit/orbits.h"
#include "platform/folder_cache.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "solar/asteroid_files.h"
#include "ephemkit/constants.h"

namespace {

namespace fs = std::filesystem;

// A scratch working folder without data roots (no installed MPCORB to fall back on), made
// once per process; message boxes go nowhere.
const fs::path& scratch_folder() {
    static fs::path folder;
    if (folder.empty()) {
        // In memory where there is a tmpfs: each run writes and flushes two files.
        std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm/porla_fuzz_mpcorb_XXXXXX"
                                                           : "/tmp/porla_fuzz_mpcorb_XXXXXX";
        folder = mkdtemp(pattern.data());
        set_working_folder(folder);
        set_data_roots("");
        set_message_box_handler([](const std::string&, const std::string&, int) { return int(ANSWER_OK); });
    }
    return folder;
}

long long size_of(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? -1 : static_cast<long long>(n);
}

// The reports of this input's file changes, read before the input ends: the path layer's
// folder cache would otherwise apply them at the next input's first look-up, and an input
// that frees what the one before it made sets off the fuzzer's leak search (a scan of the
// whole heap, 25 ms) every time.
struct CatchUpAtEnd {
    ~CatchUpAtEnd() { folder_cache::catch_up(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& folder = scratch_folder();
    const CatchUpAtEnd catch_up;
    {
        std::ofstream out(folder / "source.dat", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Without the earlier name file every input is converted, not taken as unchanged.
    std::error_code ec;
    fs::remove(folder / "astnames.dat", ec);
    long count = -1, numbered = -1;
    const int epoch = convert_mpcorb("source.dat", &count, &numbered, 1000000000L);
    if (epoch < 0) return 0;
    if (count < 0 || numbered < 0 || numbered > count) std::abort();
    if (size_of(folder / "mpcorb.ast") != 6 + 24LL * count) std::abort();
    if (size_of(folder / "astnames.dat") != 36LL * count + 16) std::abort();

    FILE* set = std::fopen((folder / "mpcorb.ast").c_str(), "rb");
    if (!set) std::abort();
    int32_t head = 0;
    if (std::fread(&head, 4, 1, set) != 1 || head != epoch) std::abort();
    std::fseek(set, 6, SEEK_SET);
    AsteroidRecord r;
    while (std::fread(&r, sizeof r, 1, set) == 1) {
        OrbitElements e;
        if (unpack_asteroid_record(&e, &r, epoch + 0.5) != 0) continue;
        const double deg = kRadToDeg;
        if (!std::isfinite(e.perihelion_distance) || !std::isfinite(e.semi_major_axis) ||
            !std::isfinite(e.perihelion_time) || !(e.eccentricity >= 0.0 && e.eccentricity < 1.0) ||
            !(e.inclination * deg >= 0.0 && e.inclination * deg <= 180.0 + 1e-9))
            std::abort();
        double place[4];
        if (orbit_position(&e, epoch + 0.5, place) == 0)
            for (double v : place)
                if (!std::isfinite(v)) std::abort();
    }
    std::fclose(set);
    return 0;
}
