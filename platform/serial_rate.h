// Arbitrary baud rates through termios2, kept apart from <termios.h> whose definitions clash
// with the kernel's.
#pragma once

// Sets input and output speed of an open terminal to `baud` bits per second. 0, or -1.
int serial_set_custom_rate(int fd, int baud);
