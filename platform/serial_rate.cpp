// termios2 with BOTHER: the one way Linux takes a rate that has no Bxxx constant.
#include "platform/serial_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

int serial_set_custom_rate(int fd, int baud) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return -1;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_ispeed = static_cast<speed_t>(baud);
    t.c_ospeed = static_cast<speed_t>(baud);
    // Input speed follows the output speed field.
    t.c_cflag &= ~(CBAUD << IBSHIFT);
    t.c_cflag |= BOTHER << IBSHIFT;
    return ioctl(fd, TCSETS2, &t) == 0 ? 0 : -1;
}
