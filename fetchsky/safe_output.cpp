// Scratch-then-rename file output.
#include "fetchsky/safe_output.h"

#include "fetchsky/background_work.h"
#include "platform/scratch_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kWritebackStep = 1 << 20;

// The replaced target of at least this size is let go on the release thread.
constexpr off_t kReleaseAside = 1 << 20;

// A descriptor of the target about to be replaced, when it is a regular file with no other
// name: the rename then drops its last name but not its last reference, and the freeing of
// its blocks (some milliseconds for a file of many MB) happens where that descriptor is
// closed. -1 when there is nothing worth holding.
int hold_replaced(const std::filesystem::path& target) {
    // Never follow a link (the rename replaces the link, not what it names), never wait on a
    // FIFO.
    const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < kReleaseAside) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void close_descriptor(std::uintptr_t fd, std::uint64_t, std::uint64_t) { ::close(static_cast<int>(fd)); }

void release_aside(int fd) {
    if (fd < 0) return;
    if (!run_in_background(release_queue(), {close_descriptor, static_cast<std::uintptr_t>(fd), 0, 0})) ::close(fd);
}

// Starts the disk's writing of each whole MiB not yet started, up to the file's end. Only a
// start: the pages stay dirty to the kernel until they are on the disk, and the fsync at the
// commit still waits for every one of them. Started here, between the writes: started from a
// thread of its own, beside the writes to the same file, every converter ran slower.
void start_writeback(ScratchFile& out) {
    const int fd = ::fileno(out.file);
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) return;
    const std::uint64_t whole = static_cast<std::uint64_t>(end) / kWritebackStep * kWritebackStep;
    if (whole > out.written_back) {
        ::sync_file_range(fd, static_cast<off_t>(out.written_back), static_cast<off_t>(whole - out.written_back),
                          SYNC_FILE_RANGE_WRITE);
        out.written_back = whole;
    }
}

// The rest of `from` appended to `to`: inside the kernel (a shared extent where the file
// system can, never through our memory) and by blocks read and written where it cannot.
bool copy_whole(int from, int to) {
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EBADF)
            return false;
        break;
    }
    // The rest goes through our memory where copy_file_range refuses the pair of files.
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(from, block, sizeof block);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, block + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

} // namespace

bool open_scratch(ScratchFile& out, const std::filesystem::path& target, bool append) {
    out = ScratchFile{};
    out.target = target;
    std::filesystem::path scratch;
    const int fd = create_scratch_file(target, kDownloadScratchTag, scratch);
    if (fd < 0) return false;
    out.scratch = scratch;
    out.file = ::fdopen(fd, "wb");
    if (!out.file) {
        ::unlink(out.scratch.c_str());
        ::close(fd);
        return false;
    }
    if (append) {
        const int old = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (old >= 0) {
            const bool ok = copy_whole(old, fd);
            ::close(old);
            if (!ok) {
                discard_scratch(out);
                return false;
            }
            start_writeback(out);
        } else if (errno != ENOENT) {
            discard_scratch(out);
            return false;
        }
    }
    return true;
}

bool write_scratch_parts(ScratchFile& out, const std::string_view* parts, std::size_t count) {
    if (!out.file || std::fflush(out.file) != 0) return false;
    const int fd = ::fileno(out.file);
    constexpr std::size_t kBatch = 64;
    iovec batch[kBatch];
    for (std::size_t from = 0; from < count;) {
        int used = 0;
        for (; from < count && used < static_cast<int>(kBatch); ++from)
            if (!parts[from].empty())
                batch[used++] = iovec{const_cast<char*>(parts[from].data()), parts[from].size()};
        // A short write leaves the rest of the batch to go again from where it stopped.
        for (iovec* at = batch; used > 0;) {
            ssize_t got = ::writev(fd, at, used);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            for (; used > 0 && static_cast<std::size_t>(got) >= at->iov_len; ++at, --used)
                got -= static_cast<ssize_t>(at->iov_len);
            if (used > 0) {
                at->iov_base = static_cast<char*>(at->iov_base) + got;
                at->iov_len -= static_cast<std::size_t>(got);
            }
        }
    }
    start_writeback(out);
    return true;
}

bool write_scratch(ScratchFile& out, const char* data, std::size_t n) {
    const std::string_view part(data, n);
    return write_scratch_parts(out, &part, 1);
}

bool commit_scratch(ScratchFile& out) {
    if (!out.file) return false;
    bool ok = std::fflush(out.file) == 0 && !std::ferror(out.file);
    ok = ok && ::fsync(::fileno(out.file)) == 0;
    const int replaced = ok ? hold_replaced(out.target) : -1;
    // Renamed while still open: the scratch file keeps its lock until it has its final name.
    ok = ok && replace_with_scratch(out.scratch, out.target);
    if (!ok) ::unlink(out.scratch.c_str());
    ok = (std::fclose(out.file) == 0) && ok;
    out.file = nullptr;
    if (ok)
        release_aside(replaced);
    else if (replaced >= 0)
        ::close(replaced);
    out.scratch.clear();
    return ok;
}

void discard_scratch(ScratchFile& out) {
    if (out.file && !out.scratch.empty()) ::unlink(out.scratch.c_str());
    if (out.file) std::fclose(out.file);
    out.file = nullptr;
    out.scratch.clear();
}
