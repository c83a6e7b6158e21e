// INDI's command-line clients for the tests: indi_setprop and indi_getprop run without a
// shell against a test's indiserver, their output read through a pipe; and a relay that puts
// a TCP peer (INDI's LX200 server) behind a pseudo-terminal, as a serial cable would.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scopebridge/tests/sim_server.h"

namespace indi_tools {

// Runs a program with its arguments and returns what it wrote on standard output.
inline std::string run_output(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&files, out[0]);
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, copy[0].c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    close(out[1]);
    std::string text;
    if (rc == 0) {
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    return text;
}

// Sets "Device.PROPERTY.ELEMENT=value[;ELEMENT=value]" on the server of `port`.
inline void set_property(int port, const std::string& assignment) {
    run_output({bridge_test::find_program("indi_setprop"), "-p", std::to_string(port), assignment});
}

// The value of "Device.PROPERTY.ELEMENT", empty when the server does not know it (yet).
inline std::string get_property(int port, const std::string& name) {
    const std::string text = run_output(
        {bridge_test::find_program("indi_getprop"), "-p", std::to_string(port), "-t", "2", name});
    const std::string key = name + "=";
    const size_t at = text.find(key);
    if (at == std::string::npos) return {};
    const size_t end = text.find('\n', at);
    return text.substr(at + key.size(), end == std::string::npos ? std::string::npos
                                                                  : end - at - key.size());
}

// Polls until `done` holds, for up to `seconds`.
inline bool eventually(const std::function<bool()>& done, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

inline bool tools_present() {
    return !bridge_test::find_program("indi_setprop").empty() &&
           !bridge_test::find_program("indi_getprop").empty();
}

// A pseudo-terminal whose bytes go to a TCP peer on the loopback and back.
class PtyTcpRelay {
  public:
    explicit PtyTcpRelay(int tcp_port) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        grantpt(master_);
        unlockpt(master_);
        path_ = ptsname(master_);
        keep_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(keep_, &t);
        cfmakeraw(&t);
        tcsetattr(keep_, TCSANOW, &t);
        socket_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(tcp_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (connected_) thread_ = std::thread([this] { serve(); });
    }
    ~PtyTcpRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(socket_);
        close(keep_);
        close(master_);
    }
    bool connected() const { return connected_; }
    const std::string& path() const { return path_; }

  private:
    // What the mount link wrote goes on to the server a whole command at a time (":...#", or a
    // byte outside a command such as the ACK query): the server parses each read it gets, and
    // under load a pty read can end inside a command (":Sd+75*08:58#" arrived as ":Sd+7").
    void forward_whole_commands(std::string& pending) {
        while (!pending.empty()) {
            size_t end = 1;
            if (pending[0] == ':') {
                const size_t hash = pending.find('#');
                if (hash == std::string::npos) return;
                end = hash + 1;
            }
            (void)!send(socket_, pending.data(), end, MSG_NOSIGNAL);
            pending.erase(0, end);
        }
    }
    void serve() {
        char buffer[512];
        std::string pending;
        while (!stop_) {
            pollfd p[2] = {{master_, POLLIN, 0}, {socket_, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            if (p[0].revents & POLLIN) {
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n > 0) pending.append(buffer, size_t(n));
                forward_whole_commands(pending);
            }
            if (p[1].revents & (POLLIN | POLLHUP)) {
                const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                for (ssize_t done = 0; done < n && !stop_;) {
                    const ssize_t w = write(master_, buffer + done, size_t(n - done));
                    if (w > 0) done += w;
                    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        }
    }
    int master_ = -1, keep_ = -1, socket_ = -1;
    bool connected_ = false;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

} // namespace indi_tools
