// Disc drives as data roots: the mounted CD/DVD file systems (iso9660, udf) and whatever is
// mounted under /media and /run/media, in the order the kernel lists them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Mount points of the disc drives of this machine, read from /proc/self/mountinfo.
std::vector<std::string> disc_drive_roots();
// The same from a given mountinfo text (tests).
std::vector<std::string> disc_drive_roots_from(std::string_view mountinfo);
