// A configuration lookup once the files are loaded, and one where the main file is on no
// place searched: a working folder without it, and a data root (a folder of its own) without it.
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

void BM_GetConfigWithoutMainFile(benchmark::State& state) {
    auto folder = std::filesystem::temp_directory_path() / "porla_bench_config_missing";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "root" / "text");
    set_working_folder(folder);
    const std::string roots = "@;" + (folder / "root").string();
    set_data_roots(roots.c_str());
    release_config_store();
    get_config("SETTING_000");
    for (auto _ : state)
        benchmark::DoNotOptimize(get_config("SETTING_250"));
    release_config_store();
    set_data_roots("@");
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_GetConfigHit);
BENCHMARK(BM_GetConfigMiss);
BENCHMARK(BM_GetConfigWithoutMainFile);
