// Disc drives from a mountinfo text.
#include "platform/drives.h"

#include <gtest/gtest.h>

TEST(DiscDrives, DiscFileSystemsAndRemovableMountsAreRoots) {
    const char* mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 11:0 / /mnt/cd rw shared:5 - iso9660 /dev/sr0 ro\n"
        "41 22 11:1 / /run/media/anna/SKY\\040ATLAS ro - udf /dev/sr1 ro\n"
        "42 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
        "43 22 0:5 / /proc rw - proc proc rw\n"
        "garbage line\n";
    auto roots = disc_drive_roots_from(mountinfo);
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0], "/mnt/cd");
    EXPECT_EQ(roots[1], "/run/media/anna/SKY ATLAS");
    EXPECT_EQ(roots[2], "/media/usb");
}
