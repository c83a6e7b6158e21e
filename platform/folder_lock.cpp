// The lock on the working folder and the holder's socket name in its lock file.
#include "platform/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kLockFileName[] = "porla8.lock";
constexpr size_t kLongestName = 255;

int held_fd = -1;

} // namespace

FolderLockResult lock_working_folder(const std::filesystem::path& folder) {
    if (held_fd >= 0) return kFolderLocked;
    const std::filesystem::path path = folder / kLockFileName;
    // Never through a link: the lock file is ours, in the folder itself.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return kFolderUnlockable;
    // A lock file of another user (a folder several users share) is not our lock: its holder
    // is another user's porla8, whose files and socket are not ours to share.
    if (struct stat st {}; ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return kFolderUnlockable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? kFolderHeld : kFolderUnlockable;
    }
    held_fd = fd;
    return kFolderLocked;
}

void set_folder_lock_listener(const std::string& socket_name) {
    if (held_fd < 0 || socket_name.size() > kLongestName) return;
    const std::string text = socket_name + "\n";
    if (::ftruncate(held_fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(held_fd, text.data(), text.size(), 0);
    }
}

std::string folder_lock_listener(const std::filesystem::path& folder) {
    const int fd = ::open((folder / kLockFileName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[kLongestName + 2];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return {};
    std::string name(buffer, static_cast<size_t>(n));
    const size_t end = name.find('\n');
    if (end == std::string::npos) return {};
    name.resize(end);
    // A bare socket name of the private folder, nothing that climbs or names another place.
    if (name.find('/') != std::string::npos || name.empty() || name[0] == '.') return {};
    return name;
}

void release_folder_lock() {
    if (held_fd >= 0) ::close(held_fd);
    held_fd = -1;
}
