// Whole texts put in place unless the file holds them already (see text_put.h).
#include "engine/core/text_put.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/paths.h"

namespace {

// Texts above this size are not kept: they are written every time.
constexpr size_t kKeptTextLimit = size_t(8) << 20;

// The text put last into one file and the file as that put left it.
struct Written {
    std::string text;
    std::string name_path;     // where the program path led (a symbolic link, or the file)
    std::string target;        // the file itself
    std::uint64_t version = 0; // the file's version in the kept listings (0: not kept)
    struct stat state {};
};
std::mutex written_lock;
std::unordered_map<std::string, Written> written; // by program path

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
    std::lock_guard hold(written_lock);
    written[put.path] = std::move(w);
    return 0;
}

} // namespace

FILE* begin_text_put(TextPut& put, const char* path, bool quiet) {
    put = TextPut{};
    if (!path || !*path) return nullptr;
    put.path = path;
    put.quiet = quiet;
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
        if (!put.rewrite.stream) {
            std::lock_guard hold(written_lock);
            auto it = written.find(put.path);
            same = it != written.end() && it->second.text.size() == put.size &&
                   std::memcmp(it->second.text.data(), put.text, put.size) == 0;
            if (!same && it != written.end()) written.erase(it);
        }
        if (same)
            result = 1;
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
