// Helpers of the downloader's tests: a scratch folder and the local stand-in server.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

inline std::filesystem::path fixture_path(const std::string& name) {
    return std::filesystem::path(PORLA_FIXTURES) / name;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh private folder, removed at the end.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fetchsky_test_XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// The stand-in server (fixtures/test_server.py) on a free loopback port.
struct TestServer {
    pid_t pid = -1;
    int port = 0;
    std::filesystem::path log;
    bool https = false;
    explicit TestServer(const std::filesystem::path& request_log, const std::string& pem = "")
        : log(request_log), https(!pem.empty()) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string script = fixture_path("test_server.py").string();
        std::string fixtures = PORLA_FIXTURES;
        std::string log_text = log.string();
        std::string pem_text = pem;
        char* argv[] = {const_cast<char*>("python3"),
                        script.data(),
                        fixtures.data(),
                        log_text.data(),
                        pem.empty() ? nullptr : pem_text.data(),
                        nullptr};
        if (posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        FILE* from = ::fdopen(out[0], "r");
        if (from && std::fscanf(from, "%d", &port) != 1) port = 0;
        if (from) std::fclose(from);
    }
    ~TestServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::string url(const std::string& path) const {
        return (https ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port) + path;
    }
    std::vector<std::string> request_lines() const {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

#include <QApplication>

// One QApplication for the process, on the offscreen platform unless told otherwise.
inline void ensure_qt_application() {
    if (QApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fetchsky_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
