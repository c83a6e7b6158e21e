// Exclusive, locked scratch files beside their targets, and the removal of those that a dead
// process left behind.
#include "platform/scratch_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kRandomLetters = 6;
constexpr int kTries = 100;
constexpr const char* kTags[] = {kRewriteScratchTag, kDownloadScratchTag};

std::string random_letters() {
    unsigned char bytes[kRandomLetters];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy source: the clock and the process id still make clashes rare, and
        // O_EXCL turns a clash into another try.
        unsigned long seed = static_cast<unsigned long>(::getpid()) * 2654435761u ^
                             static_cast<unsigned long>(clock());
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(seed >>= 5);
    }
    std::string out;
    for (unsigned char b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
    return out;
}

// The permissions of the file being replaced, or those of a new file.
mode_t mode_for(const fs::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The target's file name cut so that the scratch name stays within NAME_MAX.
std::string scratch_base(const fs::path& target, const char* tag) {
    std::string base = target.filename().string();
    const size_t room = NAME_MAX - (2 + std::strlen(tag) + kRandomLetters);
    if (base.size() > room) base.resize(room);
    return base;
}

} // namespace

int create_scratch_file(const fs::path& target, const char* tag, fs::path& scratch) {
    scratch.clear();
    const fs::path folder = target.parent_path();
    const std::string base = scratch_base(target, tag) + "." + tag + "-";
    const mode_t mode = mode_for(target);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const fs::path name = folder / (base + random_letters());
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // The lock is taken on the descriptor; a clean-up that removed the fresh name before
        // it was taken leaves our descriptor on a file without that name: start again.
        // A file system without locks (flock failing otherwise) keeps its scratch files
        // unlocked, and a clean-up cannot take them either.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        struct stat mine {}, named {};
        if (::fstat(fd, &mine) != 0 ||
            ::lstat(name.c_str(), &named) != 0 || mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        ::fchmod(fd, mode);
        scratch = name;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool replace_with_scratch(const fs::path& scratch, const fs::path& target) {
    return ::rename(scratch.c_str(), target.c_str()) == 0;
}

bool is_scratch_name(const std::string& name) {
    if (name.size() < static_cast<size_t>(kRandomLetters) + 2) return false;
    const size_t dash = name.size() - kRandomLetters - 1;
    if (name[dash] != '-') return false;
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (!std::strchr(kAlphabet, name[i])) return false;
    for (const char* tag : kTags) {
        const std::string ending = std::string(".") + tag;
        if (dash > ending.size() && name.compare(dash - ending.size(), ending.size(), ending) == 0) return true;
    }
    return false;
}

int remove_stale_scratch_files(const fs::path& folder, int depth) {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    int removed = 0;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        const fs::file_status status = entry.symlink_status(ec);
        if (ec) continue;
        if (fs::is_directory(status)) {
            if (depth > 0) removed += remove_stale_scratch_files(entry.path(), depth - 1);
            continue;
        }
        if (!is_scratch_name(name)) continue;
        if (fs::is_symlink(status)) {
            // Nothing of ours makes a link at a scratch name: it is removed, never followed.
            if (::unlink(entry.path().c_str()) == 0) ++removed;
            continue;
        }
        if (!fs::is_regular_file(status)) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A live writer holds its lock until its scratch file has its final name.
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::lstat(entry.path().c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev && ::unlink(entry.path().c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}
