// Scratch-then-rename file output.
#include "fetchsky/safe_output.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool open_scratch(ScratchFile& out, const std::filesystem::path& target, bool append) {
    out = ScratchFile{};
    out.target = target;
    std::string pattern = target.string() + ".partXXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    out.scratch = pattern;
    // The new file gets the mode of the one it replaces, or the usual mode of a new file.
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    out.file = ::fdopen(fd, "wb");
    if (!out.file) {
        ::close(fd);
        ::unlink(out.scratch.c_str());
        return false;
    }
    if (append) {
        FILE* old = std::fopen(target.c_str(), "rb");
        if (old) {
            char block[65536];
            size_t n;
            bool ok = true;
            while ((n = std::fread(block, 1, sizeof block, old)) > 0)
                if (std::fwrite(block, 1, n, out.file) != n) {
                    ok = false;
                    break;
                }
            if (std::ferror(old)) ok = false;
            std::fclose(old);
            if (!ok) {
                discard_scratch(out);
                return false;
            }
        } else if (errno != ENOENT) {
            discard_scratch(out);
            return false;
        }
    }
    return true;
}

bool commit_scratch(ScratchFile& out) {
    if (!out.file) return false;
    bool ok = std::fflush(out.file) == 0 && !std::ferror(out.file);
    ok = ok && ::fsync(::fileno(out.file)) == 0;
    ok = (std::fclose(out.file) == 0) && ok;
    out.file = nullptr;
    ok = ok && ::rename(out.scratch.c_str(), out.target.c_str()) == 0;
    if (!ok) ::unlink(out.scratch.c_str());
    out.scratch.clear();
    return ok;
}

void discard_scratch(ScratchFile& out) {
    if (out.file) std::fclose(out.file);
    out.file = nullptr;
    if (!out.scratch.empty()) ::unlink(out.scratch.c_str());
    out.scratch.clear();
}
