// Copies in memory of text files read again and again (see kept_files.h).
#include "engine/core/kept_files.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "engine/core/kept_state.h"

namespace {

// The buffer of a stream over a copy in memory (see text_stream).
constexpr size_t kMemoryStreamBuffer = 1024;

// A file too large to keep in memory is kept open instead, and read by position.
struct Descriptor {
    int fd = -1;
    off64_t size = 0; // at the open: a file changed later has a new version and is opened anew
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

struct Kept {
    std::string real;           // the file the copy was read from
    std::uint64_t version = 0;  // its version then (platform/paths)
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const Descriptor> file; // instead of `text`
    struct stat state {};                   // the file's status when it was read
};

std::mutex kept_lock;
std::unordered_map<std::string, Kept> kept;      // by the program path asked for
std::unordered_map<std::string, Kept> kept_data; // the same for the data-file search
// The copies are of the run's files: the next start reads its own.
const KeptState kept_state("kept file copies", KeptState::Memory, [] {
    const std::lock_guard<std::mutex> hold(kept_lock);
    kept.clear();
    kept_data.clear();
});

// A read-only stream over a shared text: the text lives as long as the stream, whatever
// becomes of the kept copy meanwhile.
struct Reader {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const Descriptor> file;
    size_t at = 0;
    char buffer[kMemoryStreamBuffer]; // the stream's buffer over a copy in memory
    size_t size() const { return text ? text->size() : static_cast<size_t>(file->size); }
};

ssize_t read_text(void* cookie, char* buffer, size_t size) {
    auto* r = static_cast<Reader*>(cookie);
    const size_t n = std::min(size, r->size() - std::min(r->at, r->size()));
    if (r->text) {
        std::memcpy(buffer, r->text->data() + r->at, n);
        r->at += n;
        return static_cast<ssize_t>(n);
    }
    const ssize_t got = ::pread(r->file->fd, buffer, n, static_cast<off64_t>(r->at));
    if (got > 0) r->at += static_cast<size_t>(got);
    return got;
}

int seek_text(void* cookie, off64_t* offset, int whence) {
    auto* r = static_cast<Reader*>(cookie);
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(r->at)
                                                                     : static_cast<off64_t>(r->size());
    const off64_t to = base + *offset;
    if (to < 0) return -1;
    r->at = std::min(static_cast<size_t>(to), r->size());
    *offset = to;
    return 0;
}

int close_text(void* cookie) {
    delete static_cast<Reader*>(cookie);
    return 0;
}

FILE* text_stream(std::shared_ptr<const std::string> text, std::shared_ptr<const Descriptor> file = nullptr) {
    auto* reader = new Reader{std::move(text), std::move(file), 0, {}};
    const bool in_memory = reader->text != nullptr;
    FILE* f = ::fopencookie(reader, "r", cookie_io_functions_t{read_text, nullptr, seek_text, close_text});
    if (!f) {
        delete reader;
        return nullptr;
    }
    // Every seek fills the stream's buffer again: a copy in memory is read through a small
    // one, so that a record file read by position (a binary search, a record a line) copies
    // little more than its records. A file read by position from the disc keeps the usual
    // buffer, one system call a fill. The buffer is the reader's (the C library takes the
    // size only with a buffer given), and no read comes after the close that frees it.
    if (in_memory) std::setvbuf(f, reader->buffer, _IOFBF, sizeof reader->buffer);
    return f;
}

// The program path of the local copy that open_local_copy reads for `path`.
std::string local_name(const char* path) {
    return std::strpbrk(path, "\\/") ? bare_name(path) : std::string(path);
}

// The place the data-file search takes among `places`, as the kept listings tell it without
// the disc; "" when they cannot tell, or nothing is there.
std::string known_place(const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        const int state = path_known_state(place);
        if (state < 0) return {};
        if (state > 0) return place;
    }
    return {};
}

// True when the kept listings tell, without the disc, that none of `places` is there (in any
// case): then the search of every one of them would come back empty.
bool known_missing(const std::vector<std::string>& places) {
    for (const std::string& place : places)
        if (path_known_state(place) != 0) return false;
    return !places.empty();
}

}  // namespace

FILE* open_kept_data_file(const char* path, struct stat* state) {
    if (!path || !*path) return nullptr;
    const std::vector<std::string> places = data_file_places(path, 1);
    {
        const PathLookupBatch batch;
        const std::string place = known_place(places);
        if (!place.empty()) {
            const std::filesystem::path real = resolve_path(place);
            const std::uint64_t version = path_version(real);
            std::lock_guard hold(kept_lock);
            auto it = kept_data.find(path);
            if (version != 0 && it != kept_data.end() && it->second.version == version &&
                it->second.real == real.native()) {
                if (state) *state = it->second.state;
                return text_stream(it->second.text, it->second.file);
            }
        }
    }
    FILE* f = open_data_file(path, "rb");
    if (!f) return nullptr;
    if (state && ::fstat(::fileno(f), state) != 0) *state = {};
    std::filesystem::path real;
    std::uint64_t version = 0;
    {
        const PathLookupBatch batch;
        const std::string place = known_place(places);
        if (!place.empty()) {
            real = resolve_path(place);
            version = path_version(real);
        }
    }
    // Kept only when the stream is the file the listings name (the same inode).
    struct stat opened {}, named {};
    if (version == 0 || ::fstat(::fileno(f), &opened) != 0 || ::stat(real.c_str(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || !S_ISREG(opened.st_mode) ||
        opened.st_size <= 0)
        return f;
    Kept entry{real.native(), version, nullptr, nullptr, opened};
    if (opened.st_size <= kKeptDataLimit) {
        auto text = std::make_shared<std::string>();
        if (!read_bounded(f, *text, static_cast<size_t>(kKeptDataLimit))) {
            std::rewind(f);
            return f;
        }
        entry.text = std::move(text);
    } else {
        auto file = std::make_shared<Descriptor>();
        file->fd = ::fcntl(::fileno(f), F_DUPFD_CLOEXEC, 0);
        file->size = opened.st_size;
        if (file->fd < 0) return f;
        entry.file = std::move(file);
    }
    std::fclose(f);
    FILE* stream = text_stream(entry.text, entry.file);
    std::lock_guard hold(kept_lock);
    kept_data[path] = std::move(entry);
    return stream;
}

std::shared_ptr<const std::string> kept_local_text(const char* path, FILE** stream) {
    *stream = nullptr;
    if (!path || !*path) return nullptr;
    const std::string local = local_name(path);
    {
        const PathLookupBatch batch;
        const std::filesystem::path real = resolve_path(local);
        const std::uint64_t version = path_version(real);
        std::lock_guard hold(kept_lock);
        auto it = kept.find(path);
        if (version != 0 && it != kept.end() && it->second.version == version && it->second.real == real.native())
            return it->second.text;
        // A file asked for at every redraw that the installation does not have (the legend's
        // horizon files): the local copy, the path itself and every root's file are missing,
        // as the listings tell, so the search and the copy from a root would find nothing.
        // The places of the data-file search hold all of those the local-copy rule tries.
        if (version == 0 && known_missing(data_file_places(path, 1))) return nullptr;
    }
    FILE* f = open_local_copy(path, "rb");
    if (!f) return nullptr;
    // The version is taken before the read: a change while reading gives the next call a
    // new one, and the file is read again.
    const std::filesystem::path real = resolve_path(local);
    const std::uint64_t version = path_version(real);
    auto text = std::make_shared<std::string>();
    if (version == 0 || !read_bounded(f, *text, kWholeFileLimit) || text->empty()) {
        // Not to be kept (or past any real size): read from the file itself, as always.
        std::rewind(f);
        *stream = f;
        return nullptr;
    }
    std::fclose(f);
    std::shared_ptr<const std::string> shared = std::move(text);
    std::lock_guard hold(kept_lock);
    kept[path] = Kept{real.native(), version, shared, nullptr, {}};
    return shared;
}

FILE* open_kept_local_copy(const char* path) {
    FILE* file = nullptr;
    std::shared_ptr<const std::string> text = kept_local_text(path, &file);
    return text ? text_stream(std::move(text)) : file;
}

std::uint64_t opened_file_version(FILE* stream, const char* path, bool data_search, std::string* real) {
    real->clear();
    if (!stream || !path || !*path) return 0;
    std::filesystem::path named;
    std::uint64_t version = 0;
    {
        const PathLookupBatch batch;
        const std::string place = data_search ? known_place(data_file_places(path, 1)) : std::string(path);
        if (place.empty()) return 0;
        named = resolve_path(place);
        version = path_version(named);
    }
    // The version is taken before the caller reads: a change meanwhile gives the next look-up
    // a new one. It stands for the stream only when both are the same inode.
    struct stat opened {}, there {};
    if (version == 0 || ::fstat(::fileno(stream), &opened) != 0 || ::stat(named.c_str(), &there) != 0 ||
        opened.st_dev != there.st_dev || opened.st_ino != there.st_ino || !S_ISREG(opened.st_mode))
        return 0;
    *real = named.native();
    // The listings see the names in the folders they watch, not the file a symbolic or hard
    // link reaches from elsewhere: one written where it lies (in place, by cp, or with its
    // time stamp put back, which moves its change time) keeps the version of the path. The
    // file's own stamp is folded in, so that such a change gives a new version.
    std::uint64_t mixed = version;
    for (const std::uint64_t part :
         {std::uint64_t(opened.st_dev), std::uint64_t(opened.st_ino), std::uint64_t(opened.st_size),
          std::uint64_t(opened.st_mtim.tv_sec), std::uint64_t(opened.st_mtim.tv_nsec),
          std::uint64_t(opened.st_ctim.tv_sec), std::uint64_t(opened.st_ctim.tv_nsec)})
        mixed = (mixed ^ part) * 0x100000001b3ULL; // FNV-1a over the parts
    return mixed == 0 ? 1 : mixed;
}
