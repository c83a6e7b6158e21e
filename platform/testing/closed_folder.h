// For tests of writers in a folder that takes no new file: while a ClosedFolder lives, no
// name can be made in `folder` (read-only permissions, or for the superuser, whom permissions
// do not bind, the immutable attribute). `usable()` is false where neither can be had.
#pragma once

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class ClosedFolder {
  public:
    explicit ClosedFolder(const std::filesystem::path& folder) : folder_(folder) {
        if (::geteuid() != 0) {
            std::error_code ec;
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, ec);
            usable_ = !ec;
            return;
        }
        fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            usable_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ClosedFolder() {
        if (::geteuid() != 0) {
            std::error_code ec;
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
            return;
        }
        int flags = 0;
        if (fd_ >= 0 && usable_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    bool usable() const { return usable_; }
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;

  private:
    std::filesystem::path folder_;
    int fd_ = -1;
    bool usable_ = false;
};
