// The variable-star look-ups on generated files in a scratch working folder: the sparse index
// of a 60,000-line catalogue built from the file (the first look-up after the index is
// forgotten and removed), a look-up through the index held in memory, and the binary search
// of a sorted 150,000-line annex file.
#include "catalogs/hipparcos_records.h"
#include "engine/core/data_files.h"
#include "info/variable_star_remarks.h"
#include "platform/paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Builds both test files once per process and times look-ups in them. Each benchmark calls
// scratch() before its loop, which also points the working folder at the generated data, so the
// look-ups find it by relative name. The build benchmark discards the index on every pass, while
// the warm one loads it beforehand and keeps it.
const fs::path& scratch() {
    static const fs::path home = [] {
        const fs::path p = fs::temp_directory_path() / ("porla_bench_variables_" + std::to_string(getpid()));
        fs::create_directories(p / "variable");
        fs::create_directories(p / "hipp");
        set_working_folder(p);
        set_data_roots("");
        std::ofstream gcvs(p / "variable" / "gcvs_cat.dat", std::ios::binary);
        for (int i = 0; i < 60000; ++i) {
            std::string line(140, ' ');
            char key[8];
            std::snprintf(key, sizeof key, "%06d", 10000 + i);
            line.replace(0, 6, key);
            // The fields go in at fixed offsets and each replacement is as long as the span it
            // replaces, so the line stays 140 characters.
            line.replace(37, 8, "010203.4");
            line.replace(45, 7, "+050607");
            line.replace(54, 2, "EA");
            gcvs << line << "\n";
        }
        std::ofstream annex(p / "hipp" / "hip_dm_X", std::ios::binary);
        for (int i = 1; i <= 150000; ++i) {
            char line[32];
            // Padding with spaces keeps text order equal to number order, since a space sorts
            // before the digits; the binary search depends on that.
            std::snprintf(line, sizeof line, "%6d annex line %06d", i, i);
            annex << line << "\r\n";
        }
        return p;
    }();
    return home;
}

void BM_VariableIndexBuild(benchmark::State& state) {
    scratch();
    char out[400];
    double position[2];
    for (auto _ : state) {
        // Both copies must go, the one in memory and the one on disk, or the next look-up could
        // reuse an index instead of building it.
        forget_variable_indexes();
        fs::remove(scratch() / "gcvs_cat.idx");
        benchmark::DoNotOptimize(lookup_variable_record(out, 10000 + 59999, position, false));
    }
}

void BM_VariableLookupWarm(benchmark::State& state) {
    scratch();
    char out[400];
    double position[2];
    // Gets the index into memory before timing starts.
    lookup_variable_record(out, 10000, position, false);
    long key = 10000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup_variable_record(out, key, position, false));
        // Steps through all 60,000 keys before repeating, since 7919 and 60000 share no divisor,
        // and stays within 10000 to 69999.
        key = 10000 + (key - 10000 + 7919) % 60000;
    }
}

void BM_AnnexBinarySearch(benchmark::State& state) {
    scratch();
    char out[100], key[8];
    int n = 1;
    for (auto _ : state) {
        // Must be padded exactly as in the annex file: 42 is sought as four spaces and "42".
        std::snprintf(key, sizeof key, "%6d", n);
        benchmark::DoNotOptimize(bsearch_text_file("hipp\\hip_dm_X", out, sizeof out, key));
        n = 1 + (n + 104729) % 150000;
    }
}

}  // namespace

BENCHMARK(BM_VariableIndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariableLookupWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnnexBinarySearch)->Unit(benchmark::kMicrosecond);

