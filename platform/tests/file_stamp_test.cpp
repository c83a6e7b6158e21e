// File stamps: a stamp stands for the file only once the file has settled, and any field that
// moves (size, either time, the inode) tells a changed file; a rewrite in place of the same
// size is told from the first state by its times.
#include "platform/file_stamp.h"
#include "platform/testing/settled_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

struct timespec at(long sec, long nsec) {
    struct timespec t {};
    t.tv_sec = sec;
    t.tv_nsec = nsec;
    return t;
}

TEST(FileStamp, SettledOnlyWellAfterTheLastChangeAndEqualInEveryField) {
    struct stat base {};
    base.st_dev = 7;
    base.st_ino = 1234;
    base.st_size = 580950;
    base.st_mtim = at(1000, 500000000);
    base.st_ctim = at(1000, 600000000);
    const FileStamp kept = file_stamp_at(base, at(1005, 0));
    EXPECT_TRUE(kept.settled);
    EXPECT_TRUE(file_unchanged(kept, file_stamp_at(base, at(1006, 0))));

    // Taken within a tenth of a second of a change (or before it, on a clock behind the
    // file system's): not settled, and what was kept under it is read again.
    const struct {
        struct timespec now;
        bool settled;
    } times[] = {{at(1000, 650000000), false}, {at(1000, 699999999), false}, {at(1000, 700000000), true},
                 {at(999, 0), false}};
    for (const auto& t : times) {
        const FileStamp s = file_stamp_at(base, t.now);
        EXPECT_EQ(s.settled, t.settled) << t.now.tv_sec << "." << t.now.tv_nsec;
        EXPECT_EQ(file_unchanged(s, kept), t.settled);
    }

    // Any one field moved: another state of the file.
    for (int field = 0; field < 6; ++field) {
        struct stat moved = base;
        switch (field) {
        case 0: moved.st_dev = 8; break;
        case 1: moved.st_ino = 1235; break;
        case 2: moved.st_size = 580951; break;
        case 3: moved.st_mtim.tv_nsec += 1; break;
        case 4: moved.st_ctim.tv_sec += 1; break;
        default: moved.st_mtim.tv_sec -= 1; break;
        }
        EXPECT_FALSE(file_unchanged(kept, file_stamp_at(moved, at(1005, 0)))) << field;
    }
    EXPECT_FALSE(file_unchanged(FileStamp{}, kept));
    EXPECT_FALSE(file_unchanged(kept, FileStamp{}));
}

TEST(FileStamp, ARewriteOfTheSameSizeInPlaceIsAnotherState) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("porla_file_stamp_" + std::to_string(getpid()));
    std::ofstream(path, std::ios::binary) << "first state\n";
    wait_until_settled(path);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const FileStamp kept = file_stamp(f);
    std::fclose(f);
    ASSERT_TRUE(kept.known);
    EXPECT_TRUE(kept.settled);
    f = std::fopen(path.c_str(), "rb");
    EXPECT_TRUE(file_unchanged(kept, file_stamp(f)));
    std::fclose(f);

    std::ofstream(path, std::ios::binary) << "other state\n";
    f = std::fopen(path.c_str(), "rb");
    const FileStamp now = file_stamp(f);
    std::fclose(f);
    EXPECT_EQ(now.inode, kept.inode);
    EXPECT_EQ(now.size, kept.size);
    EXPECT_FALSE(file_unchanged(kept, now));
    EXPECT_FALSE(file_stamp(nullptr).known);
    std::filesystem::remove(path);
}

} // namespace
