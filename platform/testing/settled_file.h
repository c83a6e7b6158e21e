// For tests of readers that keep what they parsed from a file until it changes: waits until
// the file at `path` counts as settled (its modification and change times a tenth of a second
// in the past, file_stamp.h), so that a reader will trust what it keeps of it and a stale
// copy can show.
#pragma once

#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <time.h>

inline void wait_until_settled(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return;
    auto ns = [](const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
    const long long latest = std::max(ns(info.st_mtim), ns(info.st_ctim));
    for (;;) {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        const long long left = latest + 150000000LL - ns(now);
        if (left <= 0) return;
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    }
}
