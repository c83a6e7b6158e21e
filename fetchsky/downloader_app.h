// CDownloaderApp, the downloader application: parse the command line, build the request, run the
// worker beside the progress dialog, convert the answer into its extract and, on success
// only, tell porla8 to redraw. Needs a QApplication; everything it writes goes into the
// working folder (platform/paths).
#pragma once

#include <string>
#include <utility>

struct DownloaderOptions {
    double stall_seconds = 120; // no data for this long ends a transfer
};

// Process exit codes.
// kExitNoticeFailed: the extract was written, but the porla8 window that was found could not
// be told (it refused or did not answer).
enum DownloaderExit : int {
    kExitOk = 0,
    kExitFailed = 1,
    kExitBadCommandLine = 2,
    kExitNoticeFailed = 3
};

// The application object. InitInstance does all the work and returns the exit code; there is
// no event loop after it.
class CDownloaderApp {
  public:
    explicit CDownloaderApp(std::string command_line, DownloaderOptions options = {})
        : command_line_(std::move(command_line)), options_(options) {}
    int InitInstance();

  private:
    std::string command_line_;
    DownloaderOptions options_;
};

// CDownloaderApp(command_line, options).InitInstance().
int run_downloader(const std::string& command_line, const DownloaderOptions& options = {});
