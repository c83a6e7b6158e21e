// A configuration lookup once the files are loaded.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "platform/paths.h"

namespace {

void prepare_store() {
    auto folder = std::filesystem::temp_directory_path() / "porla_bench_config";
    std::filesystem::create_directories(folder);
    set_working_folder(folder);
    set_data_roots("@");
    if (FILE* f = std::fopen((folder / "porla.dat").c_str(), "wb")) {
        for (int i = 0; i < 300; ++i)
            std::fprintf(f, "SETTING_%03d=value number %d\r\n", i, i);
        std::fclose(f);
    }
    release_config_store();
    get_config("SETTING_000");
}

void BM_GetConfigHit(benchmark::State& state) {
    prepare_store();
    for (auto _ : state)
        benchmark::DoNotOptimize(get_config("SETTING_250"));
}

void BM_GetConfigMiss(benchmark::State& state) {
    prepare_store();
    for (auto _ : state)
        benchmark::DoNotOptimize(get_config("NOT_A_SETTING"));
}

} // namespace

BENCHMARK(BM_GetConfigHit);
BENCHMARK(BM_GetConfigMiss);
