// Decoding speed of packed Tycho records, on the records of a realistic block: Hipparcos
// stars with identifiers, names on a few, motions of every size.
#include "catalogs/star_records.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> make_block(int stars) {
    std::vector<uint8_t> block;
    uint8_t record[TYCHO_RECORD_MAX_BYTES];
    for (int i = 0; i < stars; ++i) {
        TychoStar s{};
        s.region = static_cast<int16_t>(1 + i % 9537);
        s.ra = 1000000u * (i % 3600);
        s.dec = 900000000u + 1000u * i;
        s.hip = i % 3 ? 1000 + i : 0;
        s.hd = i % 2 ? 20000 + i : 0;
        s.sao = i % 4 ? 100000 + i : 0;
        s.pm_ra = (i % 7 - 3) * 1500;
        s.pm_dec = (i % 5 - 2) * 900000;
        s.bt = static_cast<int16_t>(6000 + i % 3000);
        s.vt = static_cast<int16_t>(5800 + i % 2500);
        s.parallax = static_cast<int16_t>(i % 60);
        s.epoch_ra = s.epoch_dec = 100;
        if (i % 50 == 0) std::strcpy(s.name, "V1234 Ori");
        if (i % 10 == 0) {
            s.spectral[0] = 'K';
            s.spectral[1] = '2';
        }
        size_t n = encode_tycho_record(s, 8, record);
        block.insert(block.end(), record, record + n);
    }
    return block;
}

// The level-0 file of the installed data kit when it is built, else a synthetic block.
std::vector<uint8_t> benchmark_block(int* edition) {
    std::string path = std::string(PORLA_BENCH_DATA_DIR) + "/hipp/lg_tycho.lmp";
    std::vector<uint8_t> bytes(1 << 20);
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        *edition = 8;
        if (bytes.size() > 4096) return bytes;
    }
    *edition = 8;
    return make_block(4096);
}

void decode_tycho_block(benchmark::State& state) {
    int edition = 8;
    const std::vector<uint8_t> block = benchmark_block(&edition);
    int64_t records = 0;
    for (auto _ : state) {
        size_t pos = 0;
        TychoStar star;
        while (pos < block.size()) {
            size_t n = decode_tycho_record(block.data() + pos, block.size() - pos, &star, edition);
            if (n == 0) break;
            benchmark::DoNotOptimize(star);
            pos += n;
            ++records;
        }
    }
    state.SetItemsProcessed(records);
}
BENCHMARK(decode_tycho_block);

}  // namespace
