// Both ends of the downloader's completion notice: a Unix-socket listener with a small
// registry of window titles, and the sender that finds the last porla8 window in it.
#include "platform/ascii_case.h"
#include "platform/notify.h"
#include "platform/scratch_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The only COMMAND number answer_command accepts. The default argument of notify_main_window
// spells out 2999 separately, so the two must change together.
constexpr int kRedrawCommand = 2999;
// First line of each registry entry. read_registry skips a file whose first line differs, so a
// sender and a listener built with different texts do not find each other.
constexpr const char* kEntryMagic = "porla8-notify 1";
constexpr size_t kTitleLimit = 80; // as much of a title as the sender compares

// A folder is private when it is a real folder (not a link), ours, and closed to others.
bool folder_is_private(const fs::path& folder) {
    // lstat looks at the name itself, so a link to a folder fails S_ISDIR. The mask 077 covers the
    // group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and fails.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Creates the folder 0700 or checks the one there; a folder of ours that is open to others
// is closed, one of another user is never used.
bool ensure_private_folder(const fs::path& folder) {
    // Creating comes first and the checks follow, so nothing depends on an earlier test of whether
    // the folder exists.
    if (::mkdir(folder.c_str(), 0700) == 0) return folder_is_private(folder);
    if (errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // chmod follows links, so type and owner have to be checked before it. The last line then
    // looks at the folder afresh.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
    return folder_is_private(folder);
}

// Fails when the path and its terminating null do not both fit in sun_path; a cut path would name
// another socket.
bool fill_address(sockaddr_un& address, const fs::path& socket_path) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = socket_path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// The registry entry is made of lines, so a line break in the title would end it early for
// read_registry. The cut at 255 counts bytes.
std::string clean_title(const std::string& title) {
    std::string out = title.substr(0, 255);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

// The limit holds for each recv or send, not for the whole exchange. A call that runs out returns
// -1, which read_line and write_all take as the end.
void set_timeouts(int fd, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Reads one short line (up to and including '\n'); false on time-out, end or overlong text.
bool read_line(int fd, std::string& line, size_t limit) {
    // On failure the line keeps whatever had arrived. Callers that ignore the result compare with
    // a text ending in '\n', which such a remainder cannot equal.
    line.clear();
    char c;
    while (line.size() < limit) {
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n <= 0) return false;
        line += c;
        if (c == '\n') return true;
    }
    return false;
}

// send may take only part of the text, so the loop drops what went out and sends the rest.
// MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, which would by default end
// the process. A failure is not reported; a sender notices it by the missing answer.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

// "COMMAND <number> <parameter>\n" with decimal numbers; anything else is malformed.
bool parse_command(const std::string& line, long& command, long& parameter) {
    const char* p = line.c_str();
    if (std::strncmp(p, "COMMAND ", 8) != 0) return false;
    p += 8;
    // Reads one number at p and moves p past it. At most ten characters count, a minus sign
    // included: 2147483647 passes, while one more digit is caught by the test after the loop.
    auto number = [&](long& out) {
        const char* start = p;
        if (*p == '-') ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        while (std::isdigit(static_cast<unsigned char>(*p)) && p - start < 10)
            ++p;
        if (std::isdigit(static_cast<unsigned char>(*p))) return false;
        out = std::strtol(start, nullptr, 10);
        return true;
    };
    // Each step moves p, so the order of the tests is the grammar. "COMMAND 2999 0\n" gives 2999,
    // then one space, then 0, and leaves p on the line end.
    if (!number(command) || *p++ != ' ' || !number(parameter)) return false;
    return p[0] == '\n' && p[1] == '\0';
}

// Wall-clock nanoseconds, used to order the entries of different processes. The cast comes before
// the multiplication so that the product is computed in 64 bits.
int64_t stamp_now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Used for deadlines, because setting the system clock does not move this one.
int64_t monotonic_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

// Listener and sender both find the folder this way, so they meet only when both see the same
// XDG_RUNTIME_DIR. Only the last folder is created: if the runtime directory itself is missing,
// mkdir fails and the result is empty.
fs::path notify_folder() {
    fs::path base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        base = fs::path(runtime) / "porla8";
    else
        base = fs::path("/tmp") / ("porla8-" + std::to_string(::getuid()));
    return ensure_private_folder(base) ? base : fs::path();
}

// Shared between the opener and the listener thread, which holds a plain pointer to it; the thread
// must therefore be joined before the object is deleted. The fields are filled in before the
// thread starts, and only the registry entry is rewritten later.
struct NotifyListener {
    fs::path folder;
    std::string id; // names the socket "<id>.sock" and the entry "<id>.win"
    // Taken once at opening and written again with each new title, so changing a title does not
    // make a window the newest.
    int64_t stamp = 0;
    uid_t allowed_uid = 0;
    // Here and in wake_pipe, -1 means not opened; the clean-up in open_notify_listener closes only
    // what was made.
    int listen_fd = -1;
    // No byte is ever written to it. The thread polls the read end, and closing the write end is
    // the signal to stop.
    int wake_pipe[2] = {-1, -1};
    NotifyRedrawHandler on_redraw;
    NotifyCommandLineHandler on_command_line;
    std::mutex title_mutex;
    std::thread thread;

    fs::path socket_path() const { return folder / (id + ".sock"); }
    fs::path entry_path() const { return folder / (id + ".win"); }
};

namespace {

// The registry entry is replaced whole (scratch file, then rename), so a reader sees either
// the old title or the new one.
bool write_entry(NotifyListener& l, const std::string& title) {
    // Held over the whole replacement, so that title changes from several threads follow one
    // another.
    std::lock_guard lock(l.title_mutex);
    fs::path scratch;
    const int fd = create_scratch_file(l.entry_path(), kRewriteScratchTag, scratch);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    // Four lines in the order read_registry expects them: magic, stamp, socket name, title. For
    // process 4711 the third line could be "p4711-0.sock".
    std::string text = std::string(kEntryMagic) + "\n" + std::to_string(l.stamp) + "\n" + l.id +
                       ".sock\n" + clean_title(title) + "\n";
    // A short write counts as a failure and skips the replacement, so an incomplete entry never
    // takes the place of the old one.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ok && replace_with_scratch(scratch, l.entry_path());
    if (!ok) ::unlink(scratch.c_str());
    ok = (::close(fd) == 0) && ok;
    return ok;
}

// One accepted connection while its command line arrives.
struct PendingConnection {
    // The record does not close its descriptor itself; listen_loop does, through drop or at its
    // end.
    int fd = -1;
    std::string line;
    int64_t deadline_ns = 0;
};

constexpr int64_t kConnectionWindowNs = 1000000000; // a sender has 1 s to send its line
constexpr size_t kPendingLimit = 64;                 // beyond it the oldest is dropped
// Also the size of the receive buffer. The longest well-formed COMMAND line is 8 + 10 + 1 + 10 + 1
// = 30 characters.
constexpr size_t kLineLimit = 64;
constexpr char kCommandLinePrefix[] = "ARGS ";     // a second start's command line follows
constexpr size_t kCommandLineLimit = 1024;          // its longest text

// compare stops at the end of a shorter line, so "ARG" is not yet a match; a line counts as an
// ordinary one until all five characters are there.
bool is_command_line(const std::string& line) {
    return line.compare(0, sizeof kCommandLinePrefix - 1, kCommandLinePrefix) == 0;
}

// The answer to one complete command line.
void answer_command(NotifyListener& l, int fd, const std::string& line) {
    long command = 0, parameter = 0;
    // Without a handler an ARGS line falls through to parse_command, which rejects it, and so it
    // ends in REFUSED.
    if (is_command_line(line) && l.on_command_line) {
        // read_pending hands over only lines that end in '\n', so there is a character to remove
        // even for "ARGS \n". Bytes from 128 up pass the test below, which lets UTF-8 text
        // through.
        std::string text = line.substr(sizeof kCommandLinePrefix - 1);
        text.pop_back(); // the line end
        // Printable text only: the command line of a start, never control characters.
        for (char c : text)
            if (static_cast<unsigned char>(c) < 32 || c == 127) {
                write_all(fd, "REFUSED\n");
                return;
            }
        // Runs on the listener thread: until it returns, no other connection is served and this
        // sender gets no answer.
        l.on_command_line(text);
        write_all(fd, "OK\n");
        return;
    }
    // The parameter must be well formed but is not passed on to the handler.
    if (parse_command(line, command, parameter) && command == kRedrawCommand) {
        // The handler runs before the answer, so an "OK" means the redraw has been handed on.
        if (l.on_redraw) l.on_redraw();
        write_all(fd, "OK\n");
        return;
    }
    write_all(fd, "REFUSED\n");
}

// Reads what has arrived; true when the connection is finished (answered or dropped).
bool read_pending(NotifyListener& l, PendingConnection& c) {
    char buffer[kLineLimit];
    for (;;) {
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // Nothing more for now: the part received stays in c.line until the next poll reports the
        // connection.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n <= 0) return true; // closed or broken before a whole line
        for (ssize_t i = 0; i < n; ++i) {
            c.line += buffer[i];
            // One command per connection: whatever follows the first line end is ignored.
            if (buffer[i] == '\n') {
                answer_command(l, c.fd, c.line);
                return true;
            }
            // Worked out anew for each byte, since the kind of line shows only after five
            // characters. For ARGS it is 1024 + 6 = 1030: a text of 1024 makes 1029 with the
            // prefix and may still get its line end, one of 1025 reaches 1030 and is refused.
            const size_t limit = is_command_line(c.line) ? kCommandLineLimit + sizeof kCommandLinePrefix : kLineLimit;
            if (c.line.size() >= limit) {
                write_all(c.fd, "REFUSED\n");
                return true;
            }
        }
    }
}

// Serves every connection at once: a sender that connects and sends nothing holds only its
// own place until its second runs out, never the others'.
void listen_loop(NotifyListener* l) {
    std::vector<PendingConnection> pending;
    // Erasing moves the later connections down one place, so the loops that call this run from the
    // last index to the first.
    auto drop = [&](size_t i) {
        ::close(pending[i].fd);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (;;) {
        const int64_t now = monotonic_ns();
        // -1 lets poll wait without limit, which is right while no connection has a deadline.
        int timeout_ms = -1;
        for (size_t i = pending.size(); i-- > 0;) {
            if (pending[i].deadline_ns <= now) {
                drop(i);
                continue;
            }
            // The added 1 rounds up: with 0.3 ms left poll waits 1 ms, not 0, and so does not spin
            // until the deadline.
            const int64_t left_ms = (pending[i].deadline_ns - now) / 1000000 + 1;
            if (timeout_ms < 0 || left_ms < timeout_ms) timeout_ms = static_cast<int>(left_ms);
        }
        // Rebuilt each round because pending changes. Slot 0 is the listening socket, slot 1 the
        // wake pipe, and pending[i] sits in slot 2 + i.
        std::vector<pollfd> fds = {{l->listen_fd, POLLIN, 0}, {l->wake_pipe[0], POLLIN, 0}};
        for (const PendingConnection& c : pending)
            fds.push_back({c.fd, POLLIN, 0});
        int n = ::poll(fds.data(), fds.size(), timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        // Closing the write end of the pipe shows up here as POLLHUP, which poll reports without
        // being asked.
        if (n < 0 || (fds[1].revents & (POLLIN | POLLHUP))) break;
        // Going backwards keeps fds[2 + i] and pending[i] paired after a drop. A hang-up or error
        // also leads to read_pending, where recv then tells that the connection is over.
        for (size_t i = pending.size(); i-- > 0;)
            if (fds[2 + i].revents && read_pending(*l, pending[i])) drop(i);
        if (!(fds[0].revents & POLLIN)) continue;
        // One connection is taken per round; if more are waiting, the next poll returns at once.
        // SOCK_NONBLOCK keeps a peer that does not read its answer from stalling the thread.
        int fd = ::accept4(l->listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        ucred peer{};
        socklen_t size = sizeof peer;
        // The kernel recorded these credentials when the peer connected; nothing the peer sends
        // changes them.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer ||
            peer.uid != l->allowed_uid) {
            write_all(fd, "REFUSED\n");
            ::close(fd);
            continue;
        }
        // New connections go to the back, so index 0 is the oldest and the nearest to its
        // deadline. It is closed without an answer.
        if (pending.size() >= kPendingLimit) drop(0);
        // The deadline is set once; bytes that trickle in do not extend it.
        pending.push_back({fd, std::string(), monotonic_ns() + kConnectionWindowNs});
        // What came with the connection is read at once.
        if (read_pending(*l, pending.back())) drop(pending.size() - 1);
    }
    for (const PendingConnection& c : pending)
        ::close(c.fd);
}

struct RegistryEntry {
    int64_t stamp = 0;
    // Both paths are kept so that connect_entry can remove the pair when nobody listens any more.
    fs::path entry_file, socket_file;
    std::string title;
};

std::vector<RegistryEntry> read_registry(const fs::path& folder) {
    std::vector<RegistryEntry> entries;
    std::error_code ec;
    // With ec a folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        const fs::path& path = item.path();
        if (path.extension() != ".win") continue;
        struct stat st {};
        // Links and special files are passed over before the open, which could block on a FIFO,
        // and the size cap bounds what getline may read.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
            st.st_size > 4096)
            continue;
        std::ifstream in(path);
        std::string magic, stamp, socket_name, title;
        if (!std::getline(in, magic) || magic != kEntryMagic || !std::getline(in, stamp) ||
            !std::getline(in, socket_name) || !std::getline(in, title))
            continue;
        // Without a slash the name stays inside the folder. Six characters mean at least one
        // before ".sock", and the size test must come first because the compare subtracts 5.
        if (socket_name.find('/') != std::string::npos || socket_name.size() < 6 ||
            socket_name.compare(socket_name.size() - 5, 5, ".sock") != 0)
            continue;
        RegistryEntry entry;
        char* end = nullptr;
        entry.stamp = std::strtoll(stamp.c_str(), &end, 10);
        // No digits at all: the entry is skipped, since it has no place in the order.
        if (end == stamp.c_str()) continue;
        entry.entry_file = path;
        entry.socket_file = folder / socket_name;
        entry.title = title.substr(0, kTitleLimit);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The registry's counterpart of the window-enumeration callback: true for a porla8 window.
bool match_main_window(const RegistryEntry& entry) {
    return is_porla8_title(entry.title);
}

// Connects to one window's socket; -1 when it is gone (its files are then removed).
int connect_entry(const RegistryEntry& entry) {
    sockaddr_un address{};
    if (!fill_address(address, entry.socket_file)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Saved first, because close may change errno.
        int error = errno;
        ::close(fd);
        // ECONNREFUSED means that the socket file is there but nobody listens, ENOENT that the
        // file is gone. Other errors leave both files alone.
        if (error == ECONNREFUSED || error == ENOENT) {
            // Left behind by a porla8 that ended without closing its listener.
            ::unlink(entry.socket_file.c_str());
            ::unlink(entry.entry_file.c_str());
        }
        return -1;
    }
    set_timeouts(fd, 2);
    return fd;
}

// Sends the message to the newest matching window that still listens; the answer line or
// "" with `found` telling whether any window matched.
std::string exchange_with_main_window(std::string_view message, bool& found, bool& failed) {
    found = false;
    failed = false;
    fs::path folder = notify_folder();
    if (folder.empty()) {
        failed = true;
        return "";
    }
    std::vector<RegistryEntry> entries = read_registry(folder);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const RegistryEntry& e) { return !match_main_window(e); }),
                  entries.end());
    // Newest first by opening time.
    std::sort(entries.begin(), entries.end(),
              [](const RegistryEntry& a, const RegistryEntry& b) { return a.stamp > b.stamp; });
    for (const auto& entry : entries) {
        // Entries that cannot be connected are passed over. The first that can is the only one to
        // get the message, whatever it answers.
        int fd = connect_entry(entry);
        if (fd < 0) continue;
        found = true;
        write_all(fd, message);
        std::string answer;
        read_line(fd, answer, 32);
        ::close(fd);
        return answer;
    }
    return "";
}

// Guards the pointer below in each of the main-window functions.
std::mutex main_window_mutex;
NotifyListener* main_window_listener = nullptr;

} // namespace

NotifyListener* open_notify_listener(const std::string& window_title, NotifyRedrawHandler on_redraw,
                                     const NotifyListenerOptions& options) {
    // Tells several listeners of one process apart: "p4711-0", then "p4711-1".
    static std::atomic<int> counter{0};
    fs::path folder = notify_folder();
    if (folder.empty()) return nullptr;
    auto* l = new NotifyListener;
    l->folder = folder;
    l->id = "p" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    l->stamp = stamp_now();
    l->allowed_uid = options.allowed_uid < 0 ? ::getuid() : static_cast<uid_t>(options.allowed_uid);
    l->on_redraw = std::move(on_redraw);
    l->on_command_line = options.on_command_line;
    sockaddr_un address{};
    bool ok = fill_address(address, l->socket_path());
    // bind fails on a name that already exists, so a socket file left under this id is removed
    // first.
    if (ok) {
        ::unlink(l->socket_path().c_str());
        // The steps below stop at the first failure. The registry entry comes last, so a sender
        // that reads it finds a socket already listening.
        l->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The folder is 0700, so nobody else reaches the socket between bind and chmod.
        ok = l->listen_fd >= 0 &&
             ::bind(l->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::chmod(l->socket_path().c_str(), 0600) == 0 && ::listen(l->listen_fd, 8) == 0 &&
             ::pipe2(l->wake_pipe, O_CLOEXEC) == 0 && write_entry(*l, window_title);
    }
    // Undoes whichever steps were reached; unlinking a file that was never made does no harm.
    if (!ok) {
        if (l->listen_fd >= 0) ::close(l->listen_fd);
        for (int fd : l->wake_pipe)
            if (fd >= 0) ::close(fd);
        ::unlink(l->socket_path().c_str());
        ::unlink(l->entry_path().c_str());
        delete l;
        return nullptr;
    }
    // Started last, when all fields are set. Senders that connect earlier wait in the socket's
    // queue.
    l->thread = std::thread(listen_loop, l);
    return l;
}

void set_notify_window_title(NotifyListener* listener, const std::string& window_title) {
    // The result is dropped: when the entry cannot be rewritten, the window stays registered under
    // its old title.
    if (listener) write_entry(*listener, window_title);
}

// The entry goes first so that new senders no longer find the window. Closing the write end then
// wakes the thread, and the join waits for a running handler; only after that may the descriptors
// and the object go. It must not be called from a handler, since the thread would be joining
// itself.
void close_notify_listener(NotifyListener* listener) {
    if (!listener) return;
    ::unlink(listener->entry_path().c_str());
    ::close(listener->wake_pipe[1]);
    if (listener->thread.joinable()) listener->thread.join();
    ::close(listener->wake_pipe[0]);
    ::close(listener->listen_fd);
    ::unlink(listener->socket_path().c_str());
    delete listener;
}

bool start_main_window_notify(const std::string& window_title, NotifyRedrawHandler on_redraw,
                              NotifyCommandLineHandler on_command_line) {
    std::lock_guard lock(main_window_mutex);
    // A second start keeps the first listener with its title and handlers and drops the new ones.
    // After a failed start the pointer is null, so a later call tries again.
    if (main_window_listener) return true;
    NotifyListenerOptions options;
    options.on_command_line = std::move(on_command_line);
    main_window_listener = open_notify_listener(window_title, std::move(on_redraw), options);
    return main_window_listener != nullptr;
}

std::string main_window_socket_name() {
    std::lock_guard lock(main_window_mutex);
    return main_window_listener ? main_window_listener->id + ".sock" : std::string();
}

int send_command_line(const std::string& socket_name, const std::string& command_line) {
    // The same limit as the listener's, counted in bytes. A name with a slash could lead out of
    // the private folder.
    if (command_line.size() > kCommandLineLimit || socket_name.find('/') != std::string::npos ||
        socket_name.empty())
        return kNotifyFailed;
    const fs::path folder = notify_folder();
    if (folder.empty()) return kNotifyFailed;
    RegistryEntry entry;
    entry.socket_file = folder / socket_name;
    sockaddr_un address{};
    if (!fill_address(address, entry.socket_file)) return kNotifyFailed;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNotifyFailed;
    // Any connect error counts as no window, and unlike in connect_entry the files are left in
    // place.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return kNotifyNoWindow;
    }
    set_timeouts(fd, 2);
    write_all(fd, std::string(kCommandLinePrefix) + command_line + "\n");
    std::string answer;
    read_line(fd, answer, 32);
    ::close(fd);
    // The line end is part of the comparison, so an answer cut short by the time-out matches
    // neither text and gives kNotifyFailed.
    if (answer == "OK\n") return kNotifySent;
    return answer == "REFUSED\n" ? kNotifyRefused : kNotifyFailed;
}

void set_main_window_title(const std::string& window_title) {
    std::lock_guard lock(main_window_mutex);
    // Before the start and after the stop the pointer is null, and the call does nothing.
    set_notify_window_title(main_window_listener, window_title);
}

// The mutex is held while the listener thread is joined, so a handler that calls one of the
// main-window functions could wait for this lock while the stop waits for the handler.
void stop_main_window_notify() {
    std::lock_guard lock(main_window_mutex);
    close_notify_listener(main_window_listener);
    main_window_listener = nullptr;
}

bool is_porla8_title(std::string_view title) {
    static constexpr std::string_view kPrefix = "Porla 8.0";
    // Shorter titles are ruled out before the loop indexes them: "Porla 8" has 7 characters and
    // fails, "PORLA 8.01" matches in its first nine.
    if (title.size() < kPrefix.size()) return false;
    for (size_t i = 0; i < kPrefix.size(); ++i)
        if (ascii_tolower(static_cast<unsigned char>(title[i])) !=
            ascii_tolower(static_cast<unsigned char>(kPrefix[i])))
            return false;
    return true;
}

int notify_main_window(int command, int parameter) {
    bool found = false, failed = false;
    std::string answer = exchange_with_main_window("COMMAND " + std::to_string(command) + " " +
                                                       std::to_string(parameter) + "\n",
                                                   found, failed);
    // Tested before found, which is also false when there is no folder. A window that was reached
    // but gave no complete answer ends in kNotifyFailed below.
    if (failed) return kNotifyFailed;
    if (!found) return kNotifyNoWindow;
    if (answer == "OK\n") return kNotifySent;
    return answer == "REFUSED\n" ? kNotifyRefused : kNotifyFailed;
}

// Both flags are dropped, so "" may mean no folder, no window or no answer.
std::string send_raw_notify_message(std::string_view message) {
    bool found = false, failed = false;
    return exchange_with_main_window(message, found, failed);
}
