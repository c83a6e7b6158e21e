// File stamps: see file_stamp.h.
#include "platform/file_stamp.h"
#include "platform/paths.h"

namespace {

constexpr long kSettleNs = 100000000; // 0.1 s, far above the coarse clock tick of local file systems

// True when `t` lies at least the settling time before `now`.
bool well_before(const struct timespec& t, const struct timespec& now) {
    const long long ns_t = static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    const long long ns_now = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    return ns_now - ns_t >= kSettleNs;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

FileStamp file_stamp_at(const struct stat& info, const struct timespec& now) {
    FileStamp s;
    s.known = true;
    s.device = info.st_dev;
    s.inode = info.st_ino;
    s.size = info.st_size;
    s.modified = info.st_mtim;
    s.changed = info.st_ctim;
    s.settled = well_before(info.st_mtim, now) && well_before(info.st_ctim, now);
    return s;
}

FileStamp file_stamp(FILE* stream) {
    struct stat info {};
    if (!stream || fstat(fileno(stream), &info) != 0) return FileStamp{};
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return file_stamp_at(info, now);
}

bool file_unchanged(const FileStamp& kept, const FileStamp& now) {
    return kept.known && now.known && kept.settled && kept.device == now.device && kept.inode == now.inode &&
           kept.size == now.size && same_time(kept.modified, now.modified) && same_time(kept.changed, now.changed);
}

bool same_file_stamp(const FileStamp& a, const FileStamp& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

FileStamp file_stamp_of_path(const char* win_path) {
    FILE* f = open_path(win_path, "rb");
    if (!f) return FileStamp{};
    const FileStamp s = file_stamp(f);
    std::fclose(f);
    return s;
}
