// For tests of writers whose output cannot be written: while a FileSizeLimit lives, every
// write to a regular file past its first `bytes` bytes fails (EFBIG, SIGXFSZ ignored), as a
// full disc makes it fail, and for the superuser too, whom permissions do not bind.
#pragma once

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes = 0) {
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit {bytes, old_limit_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit old_limit_ {};
    void (*old_handler_)(int) = nullptr;
};
