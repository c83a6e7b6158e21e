// The working folder's lock in a folder several users share: a lock file of another user,
// held or not, is not taken for this user's porla8.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(FolderLock, AnotherUsersLockFileIsNotOurs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the lock file to another user";
    const fs::path folder = fs::temp_directory_path() / ("porla_lock_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Shared: sticky and writable by all, as /tmp.
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    const fs::path lock = folder / "porla8.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    ASSERT_EQ(::write(fd, "sock\n", 5), 5);
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by its owner's porla8" : "left behind");
        // The holder is another process (a lock binds across processes, not within one).
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t holder = -1;
        if (held) {
            holder = ::fork();
            if (holder == 0) {
                ::close(ready[0]);
                const int own = ::open(lock.c_str(), O_RDONLY);
                const bool locked = own >= 0 && ::flock(own, LOCK_EX) == 0;
                (void)!::write(ready[1], locked ? "1" : "0", 1);
                ::pause();
                ::_exit(0);
            }
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ASSERT_EQ(byte, '1');
        }
        ::close(ready[0]);
        ::close(ready[1]);
        EXPECT_EQ(lock_working_folder(folder), kFolderUnlockable);
        release_folder_lock();
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
    }
    ::close(fd);
    // Our own lock file in the same folder is taken.
    fs::remove(lock);
    EXPECT_EQ(lock_working_folder(folder), kFolderLocked);
    release_folder_lock();
    fs::remove_all(folder);
}
