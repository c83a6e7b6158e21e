// Fuzzes the two readers of solar-system files, on the input's bytes in memory: a JPL DE file
// (its header read in either byte order, then positions asked across its range) and, from the
// same bytes, a satellite table. Any input must give a status, never a read outside a buffer
// or a crash. Seeds: two records of a DE file and the head of a satellite table
// (fuzz/corpus/fuzz_solar_files).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "solar/jpl_ephemeris.h"
#include "solar/satellite_tables.h"

namespace {

// The bytes as a read-only stream; fmemopen takes no empty buffer, so an empty input is one
// byte of nothing.
FILE* open_bytes(const uint8_t* data, size_t size) {
    static char nothing = 0;
    return size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fmemopen(&nothing, 1, "rb");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (JplEphemeris* h = jpl_open_stream(open_bytes(data, size))) {
        double out[6];
        for (int i = 0; i <= 8; ++i) {
            const double jd = h->start_jd + (h->end_jd - h->start_jd) * i / 8.0;
            for (int target : {1, 3, 10, 11, 13, 14, 15})
                jpl_pleph(h, jd, target, i % 2 ? 11 : 3, out, i & 1);
        }
        jpl_close(h);
    }
    if (FILE* t = open_bytes(data, size)) {
        double out[3];
        for (double jd : {-1e30, 0.0, 2378491.5, 2378495.0, 2451545.0, 2460000.5, 1e30})
            for (int bits : {16, 32}) read_satellite_table(0, jd, bits, out, t);
        std::fclose(t);
    }
    return 0;
}
