// The request block that the downloader's dialog thread and its worker thread share.
//
// Ownership of the fields is split by writer: the application fills the request before the
// worker starts (thread start orders those writes before the worker reads them); after that
// the worker alone writes the progress and error fields and the dialog alone writes the
// pause and cancel requests. Every shared field is an atomic of its own. The error text is
// written before the error code is published (release), and is read only after the error
// code has been seen to leave kFetchRunning (acquire).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct ScratchFile;

// Error codes of a transfer.
enum FetchErrorCode : int {
    kFetchRunning = -999,
    kFetchOk = 0,
    kFetchBadUrl = 1,    // not an HTTP(S) URL, or the server's password request was refused
    kFetchFailed = 2,    // bad redirect, an answer other than success, or a network failure
    kFetchCancelled = 3, // the user cancelled before the transfer ended
};

// User name and password typed in answer to a 401; the password is wiped after use.
struct FetchCredentials {
    std::string user;
    std::string password;
};

// Asked on the worker's thread after a 401 over HTTPS: the realm text of the server (may be
// empty) and the host; returns false when the user declines. The application routes the
// question to its dialog thread.
using CredentialsPrompt =
    std::function<bool(const std::string& host, const std::string& realm, FetchCredentials& out)>;

struct DownloadRequest {
    // Written by the application before the worker starts; read-only afterwards.
    std::string url;
    std::string output_file; // full path of the file the body goes to
    // When set, the body goes into this scratch file instead, which the application opened
    // (its own, locked, see platform/scratch_file.h) and keeps: the worker writes and flushes
    // it and neither renames nor removes it. output_file then only names it in messages.
    ScratchFile* body = nullptr;
    int64_t resume_offset = 0;
    int64_t byte_limit = 1000000000;
    int64_t estimate = 0;       // from the command line, logged only
    bool append = false;        // true: the body is appended to the output file
    bool want_percent = true;   // ask the answer's length and show percentages
    double stall_seconds = 120; // no data for this long (not paused) ends the transfer
    double connect_seconds = 30;
    CredentialsPrompt ask_credentials; // empty: a 401 is refused
    std::string ca_file; // certificates to trust in place of the system's (empty: system's)

    // Written by the worker.
    std::atomic<int64_t> bytes_read{-1};
    std::atomic<int64_t> total{-1};
    std::atomic<double> start_time{0}; // process clock in seconds when the transfer began
    std::atomic<int> error_code{kFetchRunning};
    std::atomic<int> progress_location{0};
    std::atomic<int> http_status{0};    // status of the last answer, for the log
    std::array<char, 256> error_text{}; // see the header comment for its ordering

    // Written by the dialog.
    std::atomic<int> pause{0};
    std::atomic<int> cancel{0};
};

// Seconds of a monotonic process clock.
double process_seconds();
