// The BLOB filter and the loopback relay between the INDI client library and the server.
#include "scopebridge/blob_relay.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Relays one loopback connection to a server and cuts BLOB elements out of what the server sends
// back. start() reaches the server, opens a listening port and starts a thread; the thread accepts
// one connection from this process, then copies client bytes unchanged and server bytes through a
// BlobFilter until a side ends or stop() wakes it through a pipe. The filter is a byte-by-byte
// state machine whose state outlives each call, so an element may be split anywhere between reads.
constexpr const char* kDroppedTags[] = {"defBLOBVector", "setBLOBVector", "newBLOBVector"};
constexpr size_t kLongestTagName = 40;
constexpr int kAcceptMs = 30000; // the client library connects at once; past this, nobody will

bool is_dropped_tag(const std::string& name) {
    for (const char* tag : kDroppedTags)
        if (name == tag) return true;
    return false;
}

bool write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// A TCP connection to host:port within the time given; -1 when none.
int connect_within(const std::string& host, int port, int timeout_ms) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            fd = -1;
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // Writable only means that the connect has finished; SO_ERROR tells whether it succeeded.
        if (::poll(&p, 1, timeout_ms) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    // Back to blocking: run() and write_all wait inside read and send, and write_all would take
    // EAGAIN for a failure.
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int port_of(const sockaddr_in& a) {
    return ntohs(a.sin_port);
}

// Whether the connection that came from `peer_port` is one of this process's own sockets:
// another local program that raced the client library to the relay's port is refused.
bool from_this_process(int peer_port, int relay_port) {
    for (int fd = 0; fd < 65536; ++fd) {
        sockaddr_in mine{}, other{};
        socklen_t a = sizeof mine, b = sizeof other;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &a) != 0) {
            // Open descriptors can have gaps between them, so an unused number ends the search
            // only above 4096.
            if (errno == EBADF && fd > 4096) break;
            continue;
        }
        // The client's end has the two ports mirrored: its own port is the peer port seen by
        // accept, its remote port is the relay's.
        if (mine.sin_family != AF_INET || port_of(mine) != peer_port) continue;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&other), &b) == 0 && port_of(other) == relay_port) return true;
    }
    return false;
}

} // namespace

void BlobFilter::drop_from(char c) {
    ++dropped_;
    if (state_ == State::kOpeningTag) {
        // A '>' inside a quoted attribute value does not end the tag.
        if (quote_) {
            if (c == quote_) quote_ = 0;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
        } else if (c == '>') {
            // An element that ends in "/>" has no body to skip.
            state_ = previous_ == '/' ? State::kPass : State::kBody;
            matched_ = 0;
            after_closing_ = false;
        }
        previous_ = c;
        return;
    }
    // The body: everything up to the closing tag of the same name and its '>'.
    if (after_closing_) {
        // "</setBLOBVector" ends the element only as a whole name: then blanks, then '>'.
        if (c == '>') {
            state_ = State::kPass;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            closing_blank_ = true;
        } else if (!closing_blank_) {
            // A longer name such as "</setBLOBVectorX" is not the end, so the search for the
            // closing text resumes with this byte.
            after_closing_ = false;
            matched_ = c == closing_[0] ? 1 : 0;
        }
        return;
    }
    if (c == closing_[matched_]) {
        if (++matched_ == closing_.size()) {
            after_closing_ = true;
            closing_blank_ = false;
        }
    } else {
        // '<' stands only at the start of closing_, so after a mismatch the one possible new start
        // is this byte: in "<</setBLOBVector" the second '<' sets matched_ back to 1.
        matched_ = c == closing_[0] ? 1 : 0;
    }
}

void BlobFilter::feed(const char* data, size_t n, std::string& out) {
    for (size_t k = 0; k < n; ++k) {
        const char c = data[k];
        switch (state_) {
        case State::kPass:
            if (c == '<') {
                state_ = State::kTagName;
                name_ = "<";
            } else {
                out += c;
            }
            break;
        case State::kTagName:
            // Keeps name_ bounded: it includes the '<', so at most 40 letters are collected. A
            // name cut off by the end of the block is held back until the next call.
            if (std::isalpha(static_cast<unsigned char>(c)) && name_.size() <= kLongestTagName) {
                name_ += c;
                break;
            }
            if (is_dropped_tag(name_.substr(1))) {
                closing_ = "</" + name_.substr(1);
                dropped_ += name_.size();
                state_ = State::kOpeningTag;
                quote_ = 0;
                previous_ = 0;
                // The byte that ended the name belongs to the tag and may already be its '>' or
                // '/'.
                drop_from(c);
            } else {
                out += name_;
                state_ = State::kPass;
                // The byte may itself be a '<' that opens a tag. With k at 0 the unsigned index
                // wraps, and the loop's ++k brings it back to 0.
                --k; // this byte again, as text that passes
            }
            break;
        case State::kOpeningTag:
        case State::kBody:
            drop_from(c);
            break;
        }
    }
}

BlobRelay::~BlobRelay() {
    stop();
}

bool BlobRelay::start(const std::string& host, int port, int timeout_ms) {
    // Assigning to a thread_ that is still joinable would terminate the process, so an earlier run
    // is ended first.
    stop();
    // The server first: one that cannot be reached fails the start as it would fail the
    // client library's own connection.
    server_fd_ = connect_within(host, port, timeout_ms);
    if (server_fd_ < 0) return false;
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // The port left at 0 lets the system pick a free one, and getsockname reads the choice back
    // into a.
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0 || ::listen(listen_fd_, 4) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        stop();
        return false;
    }
    // Set before the thread starts, since run() checks incoming connections against it.
    local_port_ = port_of(a);
    thread_ = std::thread([this] { run(); });
    return true;
}

void BlobRelay::stop() {
    if (wake_[1] >= 0) {
        const char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
    }
    // Join before closing: the thread still uses these descriptors, and a closed number could be
    // reused for something else.
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&listen_fd_, &server_fd_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    local_port_ = 0;
}

void BlobRelay::run() {
    // The client library's connection, and only it.
    int client = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAcceptMs);
    while (client < 0) {
        // Recomputed on each turn, so refused connections and signals do not extend the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return;
        pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left)) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (from_this_process(port_of(peer), local_port_))
            client = fd;
        else
            ::close(fd);
    }
    ::close(listen_fd_);
    // Marked as closed so that stop() does not close a number that may by then belong to another
    // file.
    listen_fd_ = -1;
    const int server = server_fd_;
    BlobFilter filter;
    std::string passed;
    char block[65536];
    for (;;) {
        pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (p[2].revents) break;
        // Hang-ups and errors also set revents; the read then returns what is left, and a result
        // of 0 or less ends the loop.
        if (p[0].revents) {
            const ssize_t n = ::read(client, block, sizeof block);
            if (n <= 0 || !write_all(server, block, static_cast<size_t>(n))) break;
        }
        if (p[1].revents) {
            const ssize_t n = ::read(server, block, sizeof block);
            if (n <= 0) break;
            passed.clear();
            filter.feed(block, static_cast<size_t>(n), passed);
            // Published after each block so that dropped_bytes() can be read from another thread
            // while the relay runs.
            dropped_.store(filter.dropped_bytes());
            if (!passed.empty() && !write_all(client, passed.data(), passed.size())) break;
        }
    }
    ::close(client);
    ::shutdown(server, SHUT_RDWR);
}
