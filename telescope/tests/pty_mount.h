// A serial mount for tests: the master side of a pseudo-terminal served by a thread that
// hands every received byte to a protocol handler and writes back what the handler answers
// (optionally one byte at a time with pauses, as a slow controller dribbles them).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class PtyMount {
  public:
    // The handler gets the bytes received so far that it has not consumed; it erases what it
    // has dealt with and returns the bytes to send.
    using Handler = std::function<std::string(std::string& pending)>;

    explicit PtyMount(Handler handler) : handler_(std::move(handler)) {
        // Non-blocking: a full buffer that nobody reads must never hold the serving thread.
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        grantpt(master_);
        unlockpt(master_);
        slave_path_ = ptsname(master_);
        // A slave kept open keeps the master readable between the exchanges, which each open
        // and close the port; raw at once so that nothing is echoed before the port opens.
        keep_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(keep_, &t);
        cfmakeraw(&t);
        tcsetattr(keep_, TCSANOW, &t);
        thread_ = std::thread([this] { serve(); });
    }
    ~PtyMount() {
        stop_ = true;
        thread_.join();
        ::close(keep_);
        ::close(master_);
    }
    const std::string& path() const { return slave_path_; }
    std::string received() {
        std::lock_guard<std::mutex> hold(lock_);
        return log_;
    }
    void clear_received() {
        std::lock_guard<std::mutex> hold(lock_);
        log_.clear();
    }
    void set_dribble_ms(int ms) { dribble_ms_ = ms; }
    // Sends bytes unasked (noise, a flood); what does not fit is dropped.
    void push(const std::string& bytes) {
        if (::write(master_, bytes.data(), bytes.size()) < 0) std::this_thread::yield();
    }

  private:
    void write_all(const std::string& bytes) {
        for (char c : bytes) {
            if (stop_) return;
            while (::write(master_, &c, 1) < 0 && errno == EAGAIN && !stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (dribble_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(dribble_ms_));
        }
    }
    void serve() {
        std::string pending;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) continue;
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            {
                std::lock_guard<std::mutex> hold(lock_);
                log_.append(buffer, static_cast<size_t>(n));
            }
            pending.append(buffer, static_cast<size_t>(n));
            const std::string reply = handler_(pending);
            write_all(reply);
        }
    }

    Handler handler_;
    int master_ = -1, keep_ = -1;
    std::string slave_path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> dribble_ms_{0};
    std::mutex lock_;
    std::string log_;
};
