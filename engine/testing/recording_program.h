// A stand-in for an outside program: a tiny executable that writes its working folder and
// each of its arguments, NUL-separated, into a record file, so that tests see exactly the
// argv items a program was started with.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct RecordedRun {
    std::string folder;            // the child's working folder
    std::vector<std::string> argv; // argv[1..]
};

// Installs the stand-in as `folder`/`name`; it records into `record` (appending one run per
// start, each ended by an empty item).
inline void install_recording_program(const std::filesystem::path& folder, const std::string& name,
                                      const std::filesystem::path& record) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / name;
    std::ofstream(program) << "#!/bin/sh\n"
                           << "{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' "
                              "\"$a\"; done; printf '\\0'; } >> '"
                           << record.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

// The runs in a record file; waits up to `seconds` for at least `count` of them (programs
// that are started without waiting for them).
inline std::vector<RecordedRun> recorded_runs(const std::filesystem::path& record, size_t count = 1,
                                              double seconds = 10) {
    std::vector<RecordedRun> runs;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (true) {
        runs.clear();
        std::ifstream in(record, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        const std::string data = s.str();
        std::vector<std::string> items;
        size_t start = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            if (data[i] != '\0') continue;
            items.push_back(data.substr(start, i - start));
            start = i + 1;
        }
        RecordedRun run;
        bool have_folder = false;
        for (const std::string& item : items) {
            if (!have_folder) {
                run.folder = item;
                have_folder = true;
            } else if (item.empty()) {
                runs.push_back(run);
                run = RecordedRun{};
                have_folder = false;
            } else {
                run.argv.push_back(item);
            }
        }
        if (runs.size() >= count || std::chrono::steady_clock::now() > deadline) return runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
