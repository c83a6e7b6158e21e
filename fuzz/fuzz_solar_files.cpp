// Fuzzes the two readers of solar-system files: the input is a JPL DE file (its header read
// in either byte order, then positions asked across its range) and, from the same bytes, a
// satellite table. Any input must give a status, never a read outside a buffer or a crash.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "solar/jpl_ephemeris.h"
#include "solar/satellite_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = [] {
        char name[] = "/tmp/porla_fuzz_solar_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (JplEphemeris* h = jpl_open(path.c_str())) {
        double out[6];
        for (int i = 0; i <= 8; ++i) {
            const double jd = h->start_jd + (h->end_jd - h->start_jd) * i / 8.0;
            for (int target : {1, 3, 10, 11, 13, 14, 15})
                jpl_pleph(h, jd, target, i % 2 ? 11 : 3, out, i & 1);
        }
        jpl_close(h);
    }
    FILE* t = std::fopen(path.c_str(), "rb");
    if (t) {
        double out[3];
        for (double jd : {-1e30, 0.0, 2451545.0, 2460000.5, 1e30})
            for (int bits : {16, 32}) read_satellite_table(0, jd, bits, out, t);
        std::fclose(t);
    }
    return 0;
}
