// Test helpers for the bridge: an indiserver with the telescope simulator on a free loopback
// port (its own process group and home folder, killed by id at the end), a tiny INDI server of
// our own that misbehaves on purpose, and a recorder of the bridge's messages.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bridge_test {

inline int free_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

inline bool port_answers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

inline std::string find_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::filesystem::path candidate =
            std::filesystem::path(p.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// indiserver -p PORT -r 0 with its drivers (by default indi_simulator_telescope), with HOME in
// a scratch folder so that the drivers neither read nor write the user's saved settings.
struct SimServer {
    pid_t pid = -1;
    int port = 0;
    std::filesystem::path home;
    std::vector<std::string> drivers = {"indi_simulator_telescope"};

    bool start() {
        std::string server = find_program("indiserver");
        if (server.empty()) return false;
        for (const std::string& d : drivers)
            if (find_program(d.c_str()).empty()) return false;
        char pattern[] = "/tmp/scopebridge_sim.XXXXXX";
        if (!mkdtemp(pattern)) return false;
        home = pattern;
        port = free_loopback_port();
        std::string port_text = std::to_string(port);
        std::string socket_path = (home / "indiserver.sock").string();
        std::vector<std::string> args = {server, "-p", port_text, "-r", "0", "-u", socket_path};
        args.insert(args.end(), drivers.begin(), drivers.end());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
        env.push_back("HOME=" + home.string());
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        // The driver outlives a killed server for a moment; as the subreaper of this process's
        // descendants the test reaps it too, leaving no zombie behind.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        std::string log = (home / "server.log").string();
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        int rc = posix_spawn(&pid, server.c_str(), &files, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            pid = -1;
            return false;
        }
        for (int i = 0; i < 300 && !port_answers(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return port_answers(port);
    }

    // The driver process (the server's child), or -1.
    pid_t driver_pid() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
        pid_t child = -1;
        in >> child;
        return child;
    }

    void stop() {
        if (pid > 0) {
            kill(-pid, SIGTERM); // the server's own process group: it and its driver
            // Reap every member of the group (the server, and the driver once orphaned),
            // killing what is still there after a second.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            for (;;) {
                int status;
                pid_t got = waitpid(-pid, &status, WNOHANG);
                if (got < 0) break; // no member left
                if (got == 0) {
                    if (std::chrono::steady_clock::now() > deadline) kill(-pid, SIGKILL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            pid = -1;
        }
        if (!home.empty()) std::filesystem::remove_all(home);
        home.clear();
    }
};

// A loopback INDI server of our own: it answers getProperties with a fixed set of definitions
// (none when silent) and answers whatever a client sends with the fixed `reply` (by default
// nothing at all).
struct FakeIndiServer {
    int listen_fd = -1;
    int port = 0;
    std::string greeting;
    std::string reply;
    std::string reply_on = "<new"; // the requests that get the reply
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::vector<int> clients;
    std::mutex mutex;

    bool start(std::string defs) {
        greeting = std::move(defs);
        listen_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        socklen_t len = sizeof a;
        getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        listen(listen_fd, 4);
        thread = std::thread([this] { serve(); });
        return true;
    }
    void serve() {
        std::vector<pollfd> fds;
        while (!stopping) {
            fds.clear();
            fds.push_back({listen_fd, POLLIN, 0});
            {
                std::lock_guard lock(mutex);
                for (int c : clients)
                    fds.push_back({c, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int c = accept(listen_fd, nullptr, nullptr);
                if (c >= 0) {
                    std::lock_guard lock(mutex);
                    clients.push_back(c);
                }
            }
            char sink[4096];
            for (size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents & (POLLIN | POLLHUP)) {
                    ssize_t n = read(fds[i].fd, sink, sizeof sink);
                    std::string answer, trigger;
                    {
                        std::lock_guard lock(mutex);
                        answer = reply;
                        trigger = reply_on;
                    }
                    std::string_view got(sink, n > 0 ? static_cast<size_t>(n) : 0);
                    // Definitions go out when asked for, as a real server sends them.
                    if (got.find("<getProperties") != got.npos && !greeting.empty())
                        (void)!send(fds[i].fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
                    bool request = got.find(trigger) != got.npos;
                    if (request && !answer.empty())
                        (void)!send(fds[i].fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                    if (n <= 0) {
                        std::lock_guard lock(mutex);
                        std::erase(clients, fds[i].fd);
                        close(fds[i].fd);
                    }
                }
        }
    }
    void set_reply(std::string text, std::string on = "<new") {
        std::lock_guard lock(mutex);
        reply = std::move(text);
        reply_on = std::move(on);
    }
    void stop() {
        stopping = true;
        if (thread.joinable()) thread.join();
        for (int c : clients)
            close(c);
        clients.clear();
        if (listen_fd >= 0) close(listen_fd);
        listen_fd = -1;
    }
    ~FakeIndiServer() { stop(); }
};

// The definitions of a telescope device named "Fake Scope"; `connected` chooses whether its
// CONNECTION switch stands at CONNECT (Ok) or at DISCONNECT (Idle).
inline std::string fake_scope_definitions(bool connected) {
    std::string conn_state = connected ? "Ok" : "Idle";
    return std::string("<defSwitchVector device=\"Fake Scope\" name=\"CONNECTION\" label=\"C\" "
                       "group=\"Main\" state=\"") +
           conn_state +
           "\" perm=\"rw\" rule=\"OneOfMany\" timeout=\"60\">\n"
           "<defSwitch name=\"CONNECT\" label=\"Connect\">" +
           (connected ? "On" : "Off") +
           "</defSwitch>\n<defSwitch name=\"DISCONNECT\" label=\"Disconnect\">" +
           (connected ? "Off" : "On") +
           "</defSwitch>\n</defSwitchVector>\n"
           "<defNumberVector device=\"Fake Scope\" name=\"EQUATORIAL_EOD_COORD\" label=\"E\" "
           "group=\"Main\" state=\"Idle\" perm=\"rw\" timeout=\"60\">\n"
           "<defNumber name=\"RA\" label=\"RA\" format=\"%10.6m\" min=\"0\" max=\"24\" "
           "step=\"0\">1.5</defNumber>\n"
           "<defNumber name=\"DEC\" label=\"DEC\" format=\"%10.6m\" min=\"-90\" max=\"90\" "
           "step=\"0\">20</defNumber>\n</defNumberVector>\n"
           "<defSwitchVector device=\"Fake Scope\" name=\"ON_COORD_SET\" label=\"O\" "
           "group=\"Main\" state=\"Idle\" perm=\"rw\" rule=\"OneOfMany\" timeout=\"60\">\n"
           "<defSwitch name=\"TRACK\" label=\"T\">On</defSwitch>\n"
           "<defSwitch name=\"SLEW\" label=\"S\">Off</defSwitch>\n"
           "<defSwitch name=\"SYNC\" label=\"Y\">Off</defSwitch>\n</defSwitchVector>\n"
           "<defSwitchVector device=\"Fake Scope\" name=\"TELESCOPE_ABORT_MOTION\" label=\"A\" "
           "group=\"Main\" state=\"Idle\" perm=\"rw\" rule=\"AtMostOne\" timeout=\"60\">\n"
           "<defSwitch name=\"ABORT\" label=\"Abort\">Off</defSwitch>\n</defSwitchVector>\n";
}

// Records what the bridge shows (installed with SetBridgeMessageHandler).
struct MessageLog {
    std::vector<std::pair<std::string, std::string>> shown; // text, caption
    static void handler(const char* text, const char* caption, void* user) {
        static_cast<MessageLog*>(user)->shown.emplace_back(text, caption);
    }
};

} // namespace bridge_test
