// Copies in memory of text files read again and again (see kept_files.h).
#include "engine/core/kept_files.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/core/data_files.h"
#include "platform/paths.h"

namespace {

struct Kept {
    std::string real;           // the file the copy was read from
    std::uint64_t version = 0;  // its version then (platform/paths)
    std::shared_ptr<const std::string> text;
};

std::mutex kept_lock;
std::unordered_map<std::string, Kept> kept; // by the program path asked for

// A read-only stream over a shared text: the text lives as long as the stream, whatever
// becomes of the kept copy meanwhile.
struct Reader {
    std::shared_ptr<const std::string> text;
    size_t at = 0;
};

ssize_t read_text(void* cookie, char* buffer, size_t size) {
    auto* r = static_cast<Reader*>(cookie);
    const size_t n = std::min(size, r->text->size() - r->at);
    std::memcpy(buffer, r->text->data() + r->at, n);
    r->at += n;
    return static_cast<ssize_t>(n);
}

int seek_text(void* cookie, off64_t* offset, int whence) {
    auto* r = static_cast<Reader*>(cookie);
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(r->at)
                                                                     : static_cast<off64_t>(r->text->size());
    const off64_t to = base + *offset;
    if (to < 0) return -1;
    r->at = std::min(static_cast<size_t>(to), r->text->size());
    *offset = to;
    return 0;
}

int close_text(void* cookie) {
    delete static_cast<Reader*>(cookie);
    return 0;
}

FILE* text_stream(std::shared_ptr<const std::string> text) {
    auto* reader = new Reader{std::move(text), 0};
    FILE* f = ::fopencookie(reader, "r", cookie_io_functions_t{read_text, nullptr, seek_text, close_text});
    if (!f) delete reader;
    return f;
}

// The program path of the local copy that open_local_copy reads for `path`.
std::string local_name(const char* path) {
    return std::strpbrk(path, "\\/") ? bare_name(path) : std::string(path);
}

}  // namespace

FILE* open_kept_local_copy(const char* path) {
    if (!path || !*path) return nullptr;
    const std::string local = local_name(path);
    {
        const PathLookupBatch batch;
        const std::filesystem::path real = resolve_path(local);
        const std::uint64_t version = path_version(real);
        std::lock_guard hold(kept_lock);
        auto it = kept.find(path);
        if (version != 0 && it != kept.end() && it->second.version == version && it->second.real == real.native())
            return text_stream(it->second.text);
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
        return f;
    }
    std::fclose(f);
    std::shared_ptr<const std::string> shared = std::move(text);
    {
        std::lock_guard hold(kept_lock);
        kept[path] = Kept{real.native(), version, shared};
    }
    return text_stream(std::move(shared));
}
