// Serial ports on a pseudo-terminal pair: the line settings a mount needs, exclusive opening,
// bounded reads, and devices that are not terminals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/serial.h"

namespace {

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
    }
    ~Pty() { ::close(master); }
};

TEST(Serial, LineSettingsAreRawEightBitsWithoutFlowControlOrHangUp) {
    Pty pty;
    struct Case {
        SerialLine line;
        tcflag_t set, clear;
    } cases[] = {
        {{9600, 'n', 1, false}, CS8 | CLOCAL | CREAD, PARENB | CSTOPB | CRTSCTS | HUPCL},
        // A pseudo-terminal keeps no parity bit (the kernel clears PARENB), but the stop bits.
        {{1200, 'e', 2, true}, CS8 | CLOCAL | CREAD | CSTOPB, PARODD | CRTSCTS | HUPCL},
    };
    for (const Case& c : cases) {
        const int fd = serial_open(pty.slave, c.line, {});
        ASSERT_GE(fd, 0) << c.line.baud;
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        EXPECT_EQ(t.c_cflag & c.set, c.set) << c.line.baud;
        EXPECT_EQ(t.c_cflag & c.clear, 0u) << c.line.baud;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(cfgetospeed(&t), c.line.baud == 9600 ? B9600 : B1200);
        serial_close(fd);
    }
    // A rate without a constant goes through termios2.
    const int fd = serial_open(pty.slave, {31250, 'n', 1, false}, {});
    EXPECT_GE(fd, 0);
    serial_close(fd);
}

TEST(Serial, BytesPassUnchangedAndReadsEndAtTheirTimeOut) {
    Pty pty;
    const int fd = serial_open(pty.slave, {}, {0, 0, 30, 10, 50});
    ASSERT_GE(fd, 0);
    const std::string binary("\x11\x13\0\r\n\xff", 6);
    ASSERT_EQ(::write(pty.master, binary.data(), binary.size()), 6);
    unsigned char got[8] = {0};
    int n = 0;
    // A loaded machine may hand the bytes over late: allow some time-outs on the way.
    for (int i = 0; i < 60 && n < 6; ++i) n += serial_read_byte(fd, got + n);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 6), binary);
    // Nothing to read: the read returns nothing after its time-out, not never.
    EXPECT_EQ(serial_read_byte(fd, got), 0);
    for (unsigned char b : binary) EXPECT_EQ(serial_write_byte(fd, b), 0);
    // The written bytes may reach the other side in pieces: gather them for a while.
    std::string echo;
    for (int i = 0; i < 100 && echo.size() < 6; ++i) {
        pollfd p{pty.master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[8];
        const ssize_t got_now = ::read(pty.master, chunk, sizeof chunk);
        if (got_now > 0) echo.append(chunk, size_t(got_now));
    }
    EXPECT_EQ(echo, binary);
    serial_close(fd);
}

TEST(Serial, ThePortIsHeldByOneOpenerAndOnlyTerminalsOpen) {
    Pty pty;
    const int fd = serial_open(pty.slave, {}, {});
    ASSERT_GE(fd, 0);
    EXPECT_EQ(serial_open(pty.slave, {}, {}), -1);
    serial_close(fd);
    const int again = serial_open(pty.slave, {}, {});
    EXPECT_GE(again, 0);
    serial_close(again);

    char file[] = "/tmp/porla_serial_XXXXXX";
    const int plain = mkstemp(file);
    ::close(plain);
    EXPECT_EQ(serial_open(file, {}, {}), -1);
    std::remove(file);
    EXPECT_EQ(serial_open("/nonexistent/ttyS0", {}, {}), -1);
}

TEST(Serial, PortNumbersNameDevices) {
    EXPECT_EQ(serial_device_path(1, ""), "/dev/ttyS0");
    EXPECT_EQ(serial_device_path(12, nullptr), "/dev/ttyS11");
    EXPECT_EQ(serial_device_path(3, "/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(serial_device_path(0, "/dev/ttyUSB0"), "");
}

} // namespace
