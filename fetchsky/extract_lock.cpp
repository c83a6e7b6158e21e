// The downloads' own lock on their working folder's extracts.
#include "fetchsky/extract_lock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

ExtractLock::ExtractLock(const std::filesystem::path& folder, double wait_seconds) {
    const std::filesystem::path path = folder / "fetchsky2.lock";
    // Never through a link, and never a file of another user (one planted in a shared folder
    // would let its owner hold our downloads back).
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = "Cannot open " + path.string() + ": " + std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        error_ = path.string() + " is not a file of this user";
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_seconds);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
            // A file system without locks: its scratch files go unlocked too, and the
            // downloads in it are one at a time as the user starts them.
            fd_ = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error_ = "Cannot lock " + path.string() + ": " + std::strerror(errno);
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            error_ = "Another download is still writing its extract into " + folder.string();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
}

ExtractLock::~ExtractLock() {
    if (fd_ >= 0) ::close(fd_); // closing lets the lock go
}
