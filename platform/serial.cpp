// Serial ports on termios with poll()-bounded reads and writes.
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/serial_rate.h"

namespace {

// Guards the table of time-outs, which is keyed by descriptor: serial_open fills in an entry,
// serial_close removes it, and the reads and writes look it up.
std::mutex timeouts_lock;
std::map<int, SerialTimeouts>& timeouts_of() {
    static std::map<int, SerialTimeouts> table;
    return table;
}

// Returns a copy, so the lock is not held while a read or write waits. A descriptor without an
// entry gets the defaults of SerialTimeouts.
SerialTimeouts port_timeouts(int fd) {
    std::lock_guard<std::mutex> hold(timeouts_lock);
    auto it = timeouts_of().find(fd);
    return it == timeouts_of().end() ? SerialTimeouts{} : it->second;
}

// A result of 0 means that the rate has no constant here, and sends serial_open to
// serial_set_custom_rate.
speed_t standard_rate(int baud) {
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

// Waits for the descriptor to become ready for `events` within `ms` (not negative). A hung-up
// line never becomes ready: the rest of the time is slept so that callers looping to a
// deadline do not spin.
bool wait_ready(int fd, short events, int64_t ms) {
    // The deadline is fixed once, so signals that interrupt poll only shorten the next wait and
    // cannot stretch the total.
    const int64_t end = monotonic_ms() + ms;
    for (;;) {
        pollfd p{fd, events, 0};
        const int64_t left = end - monotonic_ms();
        const int r = poll(&p, 1, static_cast<int>(left < 0 ? 0 : left));
        if (r > 0 && (p.revents & events)) return true;
        if (r > 0) {
            const int64_t rest = end - monotonic_ms();
            // poll returns at once for a hang-up or error, so the time is slept in slices of at
            // most 20 ms and the line is looked at again after each. With 50 ms left that makes
            // about 20, 20 and 10.
            sleep_ms(rest > 20 ? 20 : rest);
            if (end - monotonic_ms() <= 0) return false;
            continue;
        }
        if (r == 0 || errno != EINTR) return false;
    }
}

} // namespace

int64_t monotonic_ms() {
    using namespace std::chrono;
    // The clock's starting point is arbitrary; only differences between two readings mean
    // anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int64_t n) {
    if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(n));
}

std::string serial_device_path(int port_number, const char* configured) {
    // The number is checked before the configured path, so an invalid port stays empty even with a
    // path given. Port 1 without a path gives /dev/ttyS0.
    if (port_number < 1) return {};
    if (configured && configured[0]) return configured;
    return "/dev/ttyS" + std::to_string(port_number - 1);
}

int serial_open(const std::string& device, const SerialLine& line, const SerialTimeouts& timeouts) {
    // O_NONBLOCK keeps open from waiting for a carrier signal and leaves all waiting to poll;
    // O_NOCTTY keeps the port from becoming the controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    auto fail = [fd](int error) {
        ::close(fd);
        // Set after the close, which may itself change errno.
        errno = error;
        return -1;
    };
    if (!isatty(fd)) return fail(ENOTTY);
    // The lock comes before any setting is changed, so a port that another process holds through
    // flock is not reconfigured under it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(EBUSY);
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) return fail(errno);

    termios t{};
    if (tcgetattr(fd, &t) != 0) return fail(errno);
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    if (line.stop_bits == 2) t.c_cflag |= CSTOPB;
    if (line.parity == 'e' || line.parity == 'o') {
        t.c_cflag |= PARENB;
        if (line.parity == 'o') t.c_cflag |= PARODD;
    }
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with whatever is there; the time limits come from
    // wait_ready instead.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t rate = standard_rate(line.baud);
    if (rate) {
        cfsetispeed(&t, rate);
        cfsetospeed(&t, rate);
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) return fail(errno);
    // Must follow tcsetattr: the custom rate is put into the settings the driver already holds,
    // and a later tcsetattr with t would overwrite it. A baud of 0 or less leaves the speed as it
    // was.
    if (!rate && line.baud > 0 && serial_set_custom_rate(fd, line.baud) != 0) return fail(EINVAL);
    if (line.raise_dtr_rts) {
        int bits = TIOCM_DTR | TIOCM_RTS;
        ioctl(fd, TIOCMBIS, &bits); // a pty has no modem lines (ENOTTY): nothing to raise
    }
    {
        std::lock_guard<std::mutex> hold(timeouts_lock);
        timeouts_of()[fd] = timeouts;
    }
    return fd;
}

void serial_close(int fd) {
    if (fd < 0) return;
    {
        std::lock_guard<std::mutex> hold(timeouts_lock);
        // Erased while the descriptor is still open. Once closed, its number can be given to a
        // port opened by another thread, whose fresh entry would then be lost.
        timeouts_of().erase(fd);
    }
    tcdrain(fd); // the last command leaves before the line is let go
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    ::close(fd);
}

int serial_write_byte(int fd, unsigned char byte) {
    const SerialTimeouts t = port_timeouts(fd);
    // The multiplier counts once, for one byte: with the defaults the limit is 10 + 50 = 60 ms.
    const int64_t limit = t.write_multiplier_ms + t.write_constant_ms;
    const int64_t end = monotonic_ms() + limit;
    for (;;) {
        // The write is tried before any waiting, so a byte that the driver can take at once costs
        // no poll. A full buffer (EAGAIN) leads to a wait for room, then another try.
        const ssize_t n = ::write(fd, &byte, 1);
        if (n == 1) return 0;
        if (n < 0 && errno != EAGAIN && errno != EINTR) return 1;
        const int64_t left = end - monotonic_ms();
        if (left <= 0 || !wait_ready(fd, POLLOUT, left)) return 1;
    }
}

// Reads up to `size` bytes within the time-outs for that many bytes; the count read.
static int serial_read(int fd, unsigned char* buffer, int size) {
    if (size <= 0) return 0;
    const SerialTimeouts t = port_timeouts(fd);
    // Widened before multiplying so that a large size cannot overflow an int. One byte with the
    // defaults gets 10 * 1 + 50 = 60 ms.
    int64_t total = static_cast<int64_t>(t.total_multiplier_ms) * size + t.total_constant_ms;
    if (total == 0 && t.interval_ms == 0) total = kSerialUnboundedReadMs;
    const int64_t start = monotonic_ms();
    int got = 0;
    while (got < size) {
        int64_t left = total > 0 ? start + total - monotonic_ms() : kSerialUnboundedReadMs;
        // The gap limit applies only once a byte has come. With a total of 0 and an interval of
        // 50, the first byte may take kSerialUnboundedReadMs and each later one 50 ms.
        if (got > 0 && t.interval_ms > 0 && t.interval_ms < left) left = t.interval_ms;
        // Checked on every round, so a device that keeps sending cannot hold the read past its
        // total time.
        if (total > 0 && start + total - monotonic_ms() <= 0) break;
        if (!wait_ready(fd, POLLIN, left < 0 ? 0 : left)) break;
        const ssize_t n = ::read(fd, buffer + got, static_cast<size_t>(size - got));
        if (n > 0) {
            got += static_cast<int>(n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // Ready but without data, or a real error: the bytes read so far are still returned.
            break;
        }
    }
    return got;
}

int serial_read_byte(int fd, unsigned char* byte) { return serial_read(fd, byte, 1); }

int serial_read_byte_within(int fd, unsigned char* byte, int ms) {
    // Uses the caller's limit in place of the port's time-outs. A negative limit counts as 0, and
    // a failed read gives 0 just as silence does.
    if (!wait_ready(fd, POLLIN, ms < 0 ? 0 : ms)) return 0;
    return ::read(fd, byte, 1) == 1 ? 1 : 0;
}

// Only the input: what we wrote before is already on its way (and on a pseudo-terminal an
// output flush would drop what the other side has not read yet).
void serial_purge(int fd) { tcflush(fd, TCIFLUSH); }

void serial_set_dtr(int fd, bool on) {
    int bits = TIOCM_DTR;
    // True sets the DTR bit and false clears it. Only that bit is passed, so RTS keeps its state.
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}
