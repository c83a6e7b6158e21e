// The bridge's debug log and the capture of the client library's standard error.
#include "scopebridge/bridge_log.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// What the log holds between flushes is bounded: a server that makes the library echo without
// end, between two calls of the host, costs at most this much; the rest is counted.
constexpr size_t kPendingLimit = 1 << 20;
// A line is handed on in pieces of at most this many bytes.
constexpr size_t kPieceBytes = 4096;

std::mutex log_mutex;
BridgeLogHandler log_handler = nullptr;
void* log_user = nullptr;
std::string pending;
size_t dropped_bytes = 0;

void gather(std::string_view text) {
    std::lock_guard lock(log_mutex);
    const size_t room = kPendingLimit - std::min(kPendingLimit, pending.size());
    pending.append(text.substr(0, room));
    dropped_bytes += text.size() - std::min(room, text.size());
}

// The capture: the real standard error kept aside, the pipe's reading end and the thread that
// drains it, and a second pipe that tells that thread to finish.
struct Capture {
    std::mutex mutex;
    int users = 0;
    bool active = false;
    int real_fd = -1;
    int read_fd = -1;
    int stop_fds[2] = {-1, -1};
    std::thread drain;
};

Capture& capture() {
    static Capture* const c = new Capture; // never destroyed: the drain may outlive statics
    return *c;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads the pipe into the log until told to stop; then takes what is left without waiting
// (a child process that inherited descriptor 2 may hold the pipe open for ever).
void drain_pipe(int read_fd, int stop_fd) {
    char block[kPieceBytes];
    for (bool stopping = false;;) {
        pollfd fds[2] = {{read_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (!stopping) {
            const int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            stopping = (fds[1].revents & (POLLIN | POLLHUP)) != 0;
        }
        const ssize_t got = ::read(read_fd, block, sizeof block);
        if (got > 0) {
            gather({block, static_cast<size_t>(got)});
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) return; // every writer gone
        if (errno != EAGAIN && errno != EWOULDBLOCK) return;
        if (stopping) return;
    }
}

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

} // namespace

void set_bridge_log_handler(BridgeLogHandler handler, void* user) {
    std::lock_guard lock(log_mutex);
    log_handler = handler;
    log_user = user;
}

void bridge_debug_log(std::string_view text) {
    gather(text);
}

void flush_bridge_log() {
    std::string text;
    size_t dropped = 0;
    BridgeLogHandler handler;
    void* user;
    {
        std::lock_guard lock(log_mutex);
        handler = log_handler;
        user = log_user;
        // A line not yet ended waits for its end, unless the log is full.
        const size_t end = pending.size() < kPendingLimit ? pending.rfind('\n') + 1 : pending.size();
        text = pending.substr(0, end);
        pending.erase(0, end);
        if (end > 0 || pending.empty()) {
            dropped = dropped_bytes;
            dropped_bytes = 0;
        }
    }
    if (!handler) return;
    std::string piece;
    for (size_t at = 0; at < text.size();) {
        size_t stop = text.find('\n', at);
        stop = stop == std::string::npos ? text.size() : stop + 1;
        stop = std::min(stop, at + kPieceBytes);
        piece.assign(text, at, stop - at);
        handler(piece.c_str(), user);
        at = stop;
    }
    if (dropped > 0) {
        piece = "INDI client: " + std::to_string(dropped) + " more bytes not logged\n";
        handler(piece.c_str(), user);
    }
}

void begin_stderr_capture() {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    if (c.users++ > 0) return;
    int pipe_fds[2];
    c.real_fd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (c.real_fd < 0) return;
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        close_fd(c.real_fd);
        return;
    }
    if (::pipe2(c.stop_fds, O_CLOEXEC) != 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        close_fd(c.real_fd);
        return;
    }
    ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
    c.read_fd = pipe_fds[0];
    try {
        c.drain = std::thread(drain_pipe, c.read_fd, c.stop_fds[0]);
    } catch (...) {
        ::close(pipe_fds[1]);
        close_fd(c.read_fd);
        close_fd(c.stop_fds[0]);
        close_fd(c.stop_fds[1]);
        close_fd(c.real_fd);
        return;
    }
    std::fflush(stderr);
    // Descriptor 2 is not close-on-exec: a program started meanwhile writes its errors here too.
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[1]);
    c.active = true;
}

void end_stderr_capture() {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    if (c.users == 0 || --c.users > 0) return;
    if (!c.active) return;
    std::fflush(stderr);
    ::dup2(c.real_fd, 2);
    write_all(c.stop_fds[1], "x");
    c.drain.join();
    {
        // What the library left without a line end is a line of its own all the same.
        std::lock_guard log_lock(log_mutex);
        if (!pending.empty() && pending.back() != '\n' && pending.size() < kPendingLimit) pending += '\n';
    }
    close_fd(c.read_fd);
    close_fd(c.stop_fds[0]);
    close_fd(c.stop_fds[1]);
    close_fd(c.real_fd);
    c.active = false;
}

void write_real_stderr(std::string_view text) {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    write_all(c.active ? c.real_fd : 2, text);
}
