// The change count of the remarks file and the put of a whole text into it (see
// remarks_file.h). Replacing the file costs far more than making its text: the old file's
// blocks are freed and the new ones allocated at the rename, so a text that is already
// there is not written again.
#include "engine/core/remarks_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace {

unsigned change_count = 0;

// Texts above this size are not kept: they are written every time.
constexpr size_t kKeptTextLimit = size_t(8) << 20;

// The text put last and the file as that put left it.
struct Written {
    bool valid = false;
    std::string text;
    std::string name_path;     // where the program path led (a symbolic link, or the file)
    std::string target;        // the file itself
    std::uint64_t version = 0; // the file's version in the kept listings (0: not kept)
    unsigned change_count = 0;
    struct stat state {};
};
Written written;

// The same file with the same size and modification time (the rename itself sets the
// status-change time, so that one cannot be taken from the written stream).
bool same_file_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether the file is still as the last put left it, in a folder that can still be written.
bool left_as_put() {
    if (!written.valid || written.change_count != change_count) return false;
    const PathLookupBatch batch;
    if (resolve_path(kRemarksFileName).native() != written.name_path) return false;
    struct stat now {};
    if (::stat(written.name_path.c_str(), &now) != 0 || !same_file_state(now, written.state)) return false;
    // An outside write into the file in place within one tick of the clock keeps its size
    // and time; the folder's change reports still tell of it.
    if (path_version(written.target) != written.version) return false;
    const std::string folder = std::filesystem::path(written.target).parent_path().native();
    return ::access(folder.c_str(), W_OK) == 0;
}

// Writes the text through the rewrite begun; 0, or -1 with the old file kept.
int write_text(RemarksPut& put, const char* text, size_t size) {
    if (size != 0 && std::fwrite(text, 1, size, put.rewrite.stream) != size) {
        abandon_rewrite(put.rewrite);
        return -1;
    }
    // The file as written, from the stream itself: whatever happens at the name after the
    // rename is then seen as a change.
    struct stat state {};
    const bool keep = size <= kKeptTextLimit && std::fflush(put.rewrite.stream) == 0 &&
                      ::fstat(::fileno(put.rewrite.stream), &state) == 0;
    if (finish_rewrite(put.rewrite) != 0) return -1;
    note_remarks_changed();
    if (!keep) return 0;
    written.name_path = resolve_path(kRemarksFileName).native();
    written.version = path_version(put.rewrite.target);
    written.state = state;
    written.target = put.rewrite.target;
    written.text.assign(text, size);
    written.change_count = change_count;
    written.valid = true;
    return 0;
}

} // namespace

void note_remarks_changed() {
    ++change_count;
}

unsigned remarks_change_count() {
    return change_count;
}

FILE* begin_remarks_put(RemarksPut& put) {
    put = RemarksPut{};
    if (!left_as_put()) {
        written.valid = false;
        if (!begin_rewrite(put.rewrite, kRemarksFileName)) return nullptr;
    }
    put.stream = open_memstream(&put.text, &put.size);
    if (!put.stream) abandon_rewrite(put.rewrite);
    return put.stream;
}

int finish_remarks_put(RemarksPut& put) {
    if (!put.stream) return -1;
    bool made = !std::ferror(put.stream);
    made = std::fclose(put.stream) == 0 && made;
    put.stream = nullptr;
    int result = -1;
    if (!made) {
        abandon_rewrite(put.rewrite);
    } else if (!put.rewrite.stream && written.valid && written.text.size() == put.size &&
               std::memcmp(written.text.data(), put.text, put.size) == 0) {
        result = 0;
    } else {
        written.valid = false;
        if (put.rewrite.stream || begin_rewrite(put.rewrite, kRemarksFileName)) result = write_text(put, put.text, put.size);
    }
    std::free(put.text);
    put.text = nullptr;
    put.size = 0;
    return result;
}

void forget_remarks_put() {
    written.valid = false;
}
