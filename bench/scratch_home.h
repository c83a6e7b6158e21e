// The working folder of a benchmark whose fixtures are large files: a folder of its own under
// the temporary folder, removed when the program ends (the fixtures run to gigabytes), with
// the data roots that the user-file benchmarks read ("@").
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/data_files.h"
#include "platform/paths.h"

// `tag` names the benchmark program in the folder's name ("porla_bench_<tag>_<pid>").
inline std::filesystem::path bench_scratch_home(const char* tag) {
    static std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_" + std::string(tag) + "_" + std::to_string(getpid()));
    static const bool cleaned = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
        });
        return true;
    }();
    (void)cleaned;
    std::filesystem::create_directories(home);
    set_working_folder(home);
    set_data_roots("@");
    return home;
}
