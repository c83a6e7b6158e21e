// The extracts of one working folder written by one fetchsky2 at a time. A conversion appends
// to its extract by copying the old file into a scratch file, adding its rows and renaming the
// scratch over the old file; two runs doing that at once would each rename a copy without the
// other's rows. porla8 holds the working folder's own lock (platform/folder_lock.h) while it
// runs, so the downloads take one of their own: an advisory lock (flock) on "fetchsky2.lock"
// in the folder, held from before the copy until after the rename.
#pragma once

#include <filesystem>
#include <string>

class ExtractLock {
  public:
    // Waits up to `wait_seconds` for the lock on `folder`; held() says whether it was had,
    // error() why not.
    ExtractLock(const std::filesystem::path& folder, double wait_seconds);
    ~ExtractLock();
    ExtractLock(const ExtractLock&) = delete;
    ExtractLock& operator=(const ExtractLock&) = delete;
    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};
