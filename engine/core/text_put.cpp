// Whole texts put in place unless the file holds them already (see text_put.h).
#include "engine/core/text_put.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

#include "engine/core/debug_log.h"
#include "platform/paths.h"
#include "engine/core/kept_state.h"

namespace {

// Texts above this size are not kept: they are written every time.
constexpr size_t kKeptTextLimit = size_t(8) << 20;

// A descriptor open for writing on the file a put left, closed with the record that keeps it.
class KeptDescriptor {
  public:
    KeptDescriptor() = default;
    explicit KeptDescriptor(int fd) : fd_(fd) {}
    KeptDescriptor(KeptDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    KeptDescriptor& operator=(KeptDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    KeptDescriptor(const KeptDescriptor&) = delete;
    KeptDescriptor& operator=(const KeptDescriptor&) = delete;
    ~KeptDescriptor() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// The text put last into one file and the file as that put left it.
struct Written {
    std::string text;
    std::string name_path;     // where the program path led (a symbolic link, or the file)
    std::string target;        // the file itself
    std::uint64_t version = 0; // the file's version in the kept listings (0: not kept)
    struct stat state {};
    KeptDescriptor descriptor; // on the file itself, for puts written in place
};
std::mutex written_lock;
std::unordered_map<std::string, Written> written; // by program path
const KeptState kept_state("texts put", KeptState::Memory, [] {
    const std::lock_guard<std::mutex> hold(written_lock);
    written.clear();
});

// The same file with the same size and modification time (the rename itself sets the
// status-change time, so that one cannot be taken from the written stream).
bool same_file_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether the file is still as the last put left it, in a folder that can still be written.
bool left_as_put(const Written& w, const std::string& path) {
    const PathLookupBatch batch;
    if (resolve_path(path).native() != w.name_path) return false;
    struct stat now {};
    if (::stat(w.name_path.c_str(), &now) != 0 || !same_file_state(now, w.state)) return false;
    // An outside write into the file in place within one tick of the clock keeps its size
    // and time; the folder's change reports still tell of it.
    if (path_version(w.target) != w.version) return false;
    const std::string folder = std::filesystem::path(w.target).parent_path().native();
    return ::access(folder.c_str(), W_OK) == 0;
}

// Writes all of the bytes at the offset; false on any failure (errno set).
bool write_all_at(int fd, const char* bytes, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Makes the file hold exactly the bytes; false on any failure.
bool hold_exactly(int fd, const char* bytes, size_t size, off_t old_size) {
    if (!write_all_at(fd, bytes, size, 0)) return false;
    return old_size <= static_cast<off_t>(size) || ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

enum class InPlace { kWritten, kNotTried, kFailed };

// Writes the put's text over the file the last put left (`w`), through its kept descriptor.
// Tried only while the descriptor is still on that file, unchanged since. On a failure the
// old text is put back (or, when even that fails, the file is emptied) and the record must
// be dropped.
InPlace write_in_place(Written& w, const TextPut& put) {
    const int fd = w.descriptor.get();
    struct stat now {};
    // A file with another name as well (a page the user kept by a hard link) is replaced, so
    // that the other name keeps its text.
    if (fd < 0 || ::fstat(fd, &now) != 0 || !same_file_state(now, w.state) || now.st_nlink != 1)
        return InPlace::kNotTried;
    if (!hold_exactly(fd, put.text, put.size, now.st_size)) {
        const int error = errno;
        // The old text takes no more room than it had, so a full disc does not stop it.
        if (!hold_exactly(fd, w.text.data(), w.text.size(), static_cast<off_t>(std::max(put.size, w.text.size()))) &&
            ::ftruncate(fd, 0) != 0)
            debug_log("Could not empty %s after a failed write", w.target.c_str());
        debug_log("Could not write %s in place: %s", w.target.c_str(), std::strerror(error));
        return InPlace::kFailed;
    }
    if (::fstat(fd, &w.state) != 0) return InPlace::kFailed; // written, but it cannot be kept
    // Read after the write, the change reports include our own.
    w.version = path_version(w.target);
    w.text.assign(put.text, put.size);
    return InPlace::kWritten;
}

// A descriptor for writing on the file just put in place at `target`, when it still is the
// file whose state the put saw (`state`); none otherwise.
KeptDescriptor descriptor_on(const std::string& target, const struct stat& state) {
    KeptDescriptor kept(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    struct stat now {};
    if (kept.get() >= 0 && (::fstat(kept.get(), &now) != 0 || !same_file_state(now, state))) kept.reset();
    return kept;
}

// Writes the text through the rewrite begun; 0, or -1 with the old file kept.
int write_text(TextPut& put) {
    if (put.size != 0 && std::fwrite(put.text, 1, put.size, put.rewrite.stream) != put.size) {
        abandon_rewrite(put.rewrite);
        return -1;
    }
    // The file as written, from the stream itself: whatever happens at the name after the
    // rename is then seen as a change.
    Written w;
    const bool keep = put.size <= kKeptTextLimit && std::fflush(put.rewrite.stream) == 0 &&
                      ::fstat(::fileno(put.rewrite.stream), &w.state) == 0;
    if (finish_rewrite(put.rewrite) != 0) return -1;
    if (!keep) return 0;
    w.name_path = resolve_path(put.path).native();
    w.version = path_version(put.rewrite.target);
    w.target = put.rewrite.target;
    w.text.assign(put.text, put.size);
    if (put.way == TextPutWay::kInPlaceOverOwnText) w.descriptor = descriptor_on(w.target, w.state);
    std::lock_guard hold(written_lock);
    written[put.path] = std::move(w);
    return 0;
}

} // namespace

FILE* begin_text_put(TextPut& put, const char* path, bool quiet, TextPutWay way) {
    put = TextPut{};
    if (!path || !*path) return nullptr;
    put.path = path;
    put.quiet = quiet;
    put.way = way;
    bool left = false;
    {
        std::lock_guard hold(written_lock);
        auto it = written.find(put.path);
        if (it != written.end()) {
            left = left_as_put(it->second, put.path);
            if (!left) written.erase(it);
        }
    }
    if (!left && !begin_rewrite(put.rewrite, path, quiet)) return nullptr;
    put.stream = open_memstream(&put.text, &put.size);
    if (!put.stream) abandon_rewrite(put.rewrite);
    return put.stream;
}

int finish_text_put(TextPut& put) {
    if (!put.stream) return -1;
    bool made = !std::ferror(put.stream);
    made = std::fclose(put.stream) == 0 && made;
    put.stream = nullptr;
    int result = -1;
    if (!made) {
        abandon_rewrite(put.rewrite);
    } else {
        bool same = false;
        InPlace in_place = InPlace::kNotTried;
        if (!put.rewrite.stream) {
            std::lock_guard hold(written_lock);
            auto it = written.find(put.path);
            same = it != written.end() && it->second.text.size() == put.size &&
                   std::memcmp(it->second.text.data(), put.text, put.size) == 0;
            if (!same && it != written.end()) {
                if (put.way == TextPutWay::kInPlaceOverOwnText) in_place = write_in_place(it->second, put);
                if (in_place != InPlace::kWritten) written.erase(it);
            }
        }
        if (same)
            result = 1;
        else if (in_place == InPlace::kWritten)
            result = 0;
        else if (put.rewrite.stream || begin_rewrite(put.rewrite, put.path.c_str(), put.quiet))
            result = write_text(put);
    }
    std::free(put.text);
    put.text = nullptr;
    put.size = 0;
    return result;
}

void forget_text_put(const char* path) {
    if (!path) return;
    std::lock_guard hold(written_lock);
    written.erase(path);
}
