// Fuzzes the decoders of the faint-star layers: a compressed UCAC3 zone file read whole
// (header, block index, every block and its columns), one packed column alone, and the GSC
// error file's entries of a region.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "catalogs/gsc_layer.h"
#include "catalogs/ucac3_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<uint8_t> copy(data, data + size);
    if (FILE* file = fmemopen(copy.data(), copy.size(), "rb")) {
        Uc3Zone zone;
        if (read_uc3_zone(file, &zone)) {
            std::vector<uint8_t> buffer(size);
            std::vector<int32_t> columns(uc3_column_ints(zone.per_block <= 4096 ? zone.per_block : 0));
            for (int b = 0; b < zone.blocks && b < 64 && zone.per_block <= 4096; ++b) {
                const int records = read_uc3_block(file, zone, b, buffer.data(), buffer.size(), columns.data());
                if (records > zone.per_block) __builtin_trap();
                if (records > 0) (void)in_run_lists(columns.data() + uc3_set_column_at(zone.per_block),
                                                   2 * zone.per_block + 2, records - 1);
            }
            free_uc3_zone(&zone);
        }
        std::vector<uint8_t> bitmap(GSC_SUPPRESSION_BYTES);
        mark_gsc_errata(file, data[0] * 37 + data[1], bitmap.data());
        std::fclose(file);
    }
    int32_t values[64];
    const int count = unpack_bit_columns(values, 64, data, size);
    if (count > 64) __builtin_trap();
    return 0;
}
