// The HTTP worker of the downloader, over libcurl.
#include "fetchsky/download_worker.h"

#include "fetchsky/command_line.h"
#include "fetchsky/debug_txt.h"
#include "fetchsky/safe_output.h"
#include "platform/ascii_case.h"
#include "platform/scratch_file.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <curl/curl.h>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

double process_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

constexpr const char* kUserAgent = "Mozilla/5.001 (windows; U; NT4.0; en-us) Gecko/25250101";

void set_error(DownloadRequest& r, const std::string& text) {
    std::string t = text.empty() ? "Unknown error!" : text;
    size_t n = std::min(t.size(), r.error_text.size() - 1);
    std::memcpy(r.error_text.data(), t.data(), n);
    r.error_text[n] = '\0';
    debug_txt("Download error: %s\n", r.error_text.data());
}

// Everything one curl transfer needs from its callbacks.
struct Transfer {
    DownloadRequest* request = nullptr;
    CURL* curl = nullptr;
    FILE* out = nullptr;
    std::string status_line; // "HTTP/1.1 404 Not Found" of the last answer
    std::string realm;       // from WWW-Authenticate
    double last_data = 0;    // process clock of the last byte (or of the start)
    bool stalled = false, cancelled = false, write_failed = false, limit_reached = false;
    bool refused_body = false; // the answer is not a success: its body is not kept
};

bool is_success(long status) {
    return status >= 200 && status < 300;
}
// A 206 is the answer only to a resumed transfer, which asked for the rest of the file.
bool asked_part(long status, const DownloadRequest& r) {
    return status == 206 && r.want_percent && r.resume_offset > 0;
}
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        t->status_line = line;
        t->realm.clear();
    } else if (line.size() > 17 && ascii_strncasecmp(line.c_str(), "WWW-Authenticate:", 17) == 0) {
        t->realm = line.substr(17);
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    DownloadRequest& r = *t->request;
    const size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
        // A redirect's short body is read to its end, so that curl works out the new address;
        // any other answer is dropped at once.
        if (is_redirect(status)) return n;
        t->refused_body = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (r.bytes_read.load() < 0) {
        // First block of the body: the transfer proper starts here.
        curl_off_t length = -1;
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // An answer announced past the limit is refused before a byte of it is written (the
        // length of an encoded body, which decodes to more still).
        if (length > r.byte_limit) {
            t->limit_reached = true;
            return CURL_WRITEFUNC_ERROR;
        }
        r.total.store(r.want_percent ? (length >= 0 ? length + r.resume_offset : -1)
                                     : std::numeric_limits<int64_t>::max());
        if (r.want_percent) r.progress_location.store(3);
        r.progress_location.store(4);
        r.start_time.store(process_seconds());
        r.bytes_read.store(0);
        r.progress_location.store(5);
    }
    // A paused transfer waits here without reading; the server is held back by TCP.
    while (r.pause.load() && !r.cancel.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    t->last_data = process_seconds();
    if (r.cancel.load()) {
        t->cancelled = true;
        return CURL_WRITEFUNC_ERROR;
    }
    r.progress_location.store(6);
    int64_t read = r.bytes_read.load();
    size_t keep = n;
    if (read + static_cast<int64_t>(n) > r.byte_limit)
        keep = static_cast<size_t>(std::max<int64_t>(0, r.byte_limit - read));
    if (keep > 0 && std::fwrite(data, 1, keep, t->out) != keep) {
        t->write_failed = true;
        return CURL_WRITEFUNC_ERROR;
    }
    r.bytes_read.store(read + static_cast<int64_t>(keep));
    r.progress_location.store(7);
    if (keep < n) {
        t->limit_reached = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    static_cast<void>(dlnow);
    if (t->request->cancel.load()) {
        t->cancelled = true;
        return 1;
    }
    if (process_seconds() - t->last_data > t->request->stall_seconds) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

// Only http and https are fetched; anything else (ftp:, file:, no scheme) is refused.
// A password written into an http:// address would travel in the clear, so such an address
// is refused as well.
bool url_scheme_ok(const std::string& url, std::string* scheme_out = nullptr,
                   std::string* host_out = nullptr, bool* clear_password = nullptr) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    char* password = nullptr;
    ok = ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    if (ok) {
        std::string s = scheme;
        ok = s == "http" || s == "https";
        bool in_clear =
            s == "http" && curl_url_get(u, CURLUPART_PASSWORD, &password, 0) == CURLUE_OK;
        if (in_clear) ok = false;
        if (clear_password) *clear_password = in_clear;
        if (scheme_out) *scheme_out = s;
        if (host_out) *host_out = host;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(password);
    curl_url_cleanup(u);
    return ok;
}

// One GET. Returns the curl result; the status is read by the caller.
CURLcode perform(Transfer& t, const std::string& url, const FetchCredentials* credentials,
                 char* error_buffer) {
    DownloadRequest& r = *t.request;
    CURL* c = t.curl;
    curl_easy_reset(c);
    t.status_line.clear();
    t.stalled = t.cancelled = t.write_failed = t.limit_reached = t.refused_body = false;
    t.last_data = process_seconds();
    error_buffer[0] = '\0';
    static curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The content encodings libcurl decodes are asked for and decoded; a body in any other
    // is refused (CURLE_BAD_CONTENT_ENCODING), never stored as it came.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    // curl itself refuses an announced length past the limit, before the body.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.byte_limit));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_seconds * 1000));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (!r.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, r.ca_file.c_str());
    if (r.resume_offset > 0 && r.want_percent)
        curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(r.resume_offset));
    if (credentials) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        curl_easy_setopt(c, CURLOPT_USERNAME, credentials->user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, credentials->password.c_str());
    }
    CURLcode result = curl_easy_perform(c);
    if (credentials) {
        // The handle keeps its own copy of the password: clear it now.
        curl_easy_setopt(c, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(c, CURLOPT_PASSWORD, nullptr);
    }
    return result;
}

long status_of(const Transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    t.request->http_status.store(static_cast<int>(status));
    return status;
}

std::string status_text(const Transfer& t, long status) {
    if (!t.status_line.empty()) return "The server answered: " + t.status_line;
    return "The server answered with status " + std::to_string(status);
}

void wipe(std::string& secret) {
    if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace

void init_download_library() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int download_worker(DownloadRequest& r) {
    init_download_library();
    r.bytes_read.store(-1);
    r.total.store(-1);
    std::string scheme, host;
    bool clear_password = false;
    if (!url_scheme_ok(r.url, &scheme, &host, &clear_password)) {
        set_error(r, clear_password ? "A password is sent only over https://: " + redact_url(r.url)
                                    : "Only http:// and https:// addresses can be fetched: " +
                                          redact_url(r.url));
        return kFetchBadUrl;
    }
    // The parts a killed download left beside its file (the output folder may lie outside
    // the working folder that the start cleared).
    if (!r.body) {
        std::filesystem::path folder = std::filesystem::path(r.output_file).parent_path();
        remove_stale_scratch_files(folder.empty() ? std::filesystem::path(".") : folder, 0);
    }
    ScratchFile own;
    ScratchFile& out = r.body ? *r.body : own;
    r.progress_location.store(1);
    if (r.body ? !out.file : !open_scratch(out, r.output_file, r.append)) {
        set_error(r, "Cannot write the file " + r.output_file);
        return kFetchFailed;
    }
    r.progress_location.store(2);
    Transfer t;
    t.request = &r;
    t.out = out.file;
    t.curl = curl_easy_init();
    if (!t.curl) {
        if (!r.body) discard_scratch(out);
        set_error(r, "The network library could not start");
        return kFetchFailed;
    }
    char error_buffer[CURL_ERROR_SIZE];
    int code = kFetchOk;
    std::string url = r.url;
    CURLcode result = perform(t, url, nullptr, error_buffer);
    long status = status_of(t);

    if (status == 401 && !t.cancelled) {
        FetchCredentials credentials;
        if (scheme != "https") {
            set_error(r, "The server asks for a password; passwords are sent only over https://");
            code = kFetchBadUrl;
        } else if (!r.ask_credentials || r.cancel.load() ||
                   !r.ask_credentials(host, t.realm, credentials)) {
            set_error(r, "The server asks for a password, and none was given");
            code = kFetchBadUrl;
        } else {
            result = perform(t, url, &credentials, error_buffer);
            status = status_of(t);
            if (status == 401) {
                set_error(r, "The server refused the user name or password");
                code = kFetchBadUrl;
            }
        }
        wipe(credentials.password);
    }
    if (code == kFetchOk && is_redirect(status) && !t.cancelled) {
        char* location = nullptr;
        curl_easy_getinfo(t.curl, CURLINFO_REDIRECT_URL, &location);
        std::string next = location ? location : "";
        if (next.empty()) {
            set_error(r, "The server redirected without saying where to");
            code = kFetchFailed;
        } else if (!url_scheme_ok(next)) {
            set_error(r, "The server redirected to an address that cannot be fetched: " +
                             redact_url(next));
            code = kFetchFailed;
        } else {
            debug_txt("Redirected to '%s'\n", redact_url(next).c_str());
            url = next;
            result = perform(t, url, nullptr, error_buffer);
            status = status_of(t);
            // No status at all is a network failure, reported below with curl's text. After a
            // redirect only 200 is success (206 when a resumed transfer asked for part).
            const bool redirected_ok = status == 200 || asked_part(status, r);
            if (!t.cancelled && status != 0 && !redirected_ok) {
                set_error(r, is_redirect(status) ? "The server redirected more than once"
                                                 : status_text(t, status));
                code = kFetchFailed;
            }
        }
    }
    if (code == kFetchOk) {
        if (t.cancelled || r.cancel.load()) {
            set_error(r, "Cancelled download");
            code = kFetchCancelled;
        } else if (t.stalled) {
            set_error(r, "The server stopped sending (no data for " +
                             std::to_string(static_cast<int>(r.stall_seconds)) + " seconds)");
            code = kFetchFailed;
        } else if (t.write_failed) {
            set_error(r, "Cannot write the file " + r.output_file);
            code = kFetchFailed;
        } else if (t.limit_reached || result == CURLE_FILESIZE_EXCEEDED) {
            // A body cut at the limit is not the answer: the old file stays.
            set_error(r, "The answer is larger than the limit of " +
                             std::to_string(static_cast<long long>(r.byte_limit)) + " bytes");
            code = kFetchFailed;
        } else if (result != CURLE_OK && !t.refused_body) {
            std::string text = error_buffer[0] ? error_buffer : curl_easy_strerror(result);
            set_error(r, text);
            code = kFetchFailed;
        } else if (!is_success(status)) {
            set_error(r, status_text(t, status));
            code = kFetchFailed;
        } else if (status == 206 && !asked_part(status, r)) {
            // A part where the whole file was asked for is not the file: the old one stays.
            set_error(r, status_text(t, status) + ", a part of the file that was not asked for");
            code = kFetchFailed;
        } else if (r.bytes_read.load() <= 0) {
            // No content (204) or an empty body is no answer: an empty file would replace
            // the user's extract.
            set_error(r, status_text(t, status) + ", with no data");
            code = kFetchFailed;
        }
    }
    curl_easy_cleanup(t.curl);
    if (r.bytes_read.load() < 0) r.bytes_read.store(0);
    if (code == kFetchOk && r.body) {
        // The application's own file: flushed for its reader, kept where it is.
        if (std::fflush(out.file) != 0 || std::ferror(out.file)) {
            set_error(r, "Cannot write the file " + r.output_file);
            code = kFetchFailed;
        } else {
            r.progress_location.store(8);
        }
    } else if (r.body) {
        // A failed transfer leaves the application's file to the application.
    } else if (code == kFetchOk) {
        if (!commit_scratch(out)) {
            set_error(r, "Cannot write the file " + r.output_file);
            code = kFetchFailed;
        } else {
            r.progress_location.store(8); // the output file is closed
        }
    } else {
        discard_scratch(out);
    }
    r.progress_location.store(9);
    return code;
}

int download_thread_proc(DownloadRequest* request) {
    int code = download_worker(*request);
    request->error_code.store(code, std::memory_order_release);
    return 0;
}
