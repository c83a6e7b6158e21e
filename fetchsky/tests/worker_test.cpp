// The download worker against the local stand-in server: success, redirects, answers other
// than success, password requests, broken and stalled transfers, pause and cancel.
#include "fetchsky/download_worker.h"

#include "test_support.h"

#include <atomic>
#include <chrono>
#include <thread>
#include "fetchsky/safe_output.h"
#include "platform/scratch_file.h"
#include "platform/testing/oracle.h"

namespace {

struct WorkerTest : ::testing::Test {
    ScratchFolder dir;
    TestServer server{dir / "requests.log"};

    void SetUp() override { ASSERT_GT(server.port, 0) << "test server did not start"; }

    // Runs one request to its end; the output goes to dir/out.dat.
    int fetch(DownloadRequest& r, const std::string& url) {
        r.url = url;
        if (r.output_file.empty()) r.output_file = (dir / "out.dat").string();
        std::thread worker(download_thread_proc, &r);
        worker.join();
        return r.error_code.load();
    }
};

} // namespace

TEST_F(WorkerTest, BodyOfASuccessReplacesTheFile) {
    write_file(dir / "out.dat", "old contents\n");
    DownloadRequest r;
    EXPECT_EQ(fetch(r, server.url("/f/eso_usnoa.txt")), kFetchOk) << r.error_text.data();
    EXPECT_EQ(read_file(dir / "out.dat"), read_file(fixture_path("eso_usnoa.txt")));
    EXPECT_EQ(r.bytes_read.load(),
              static_cast<int64_t>(read_file(fixture_path("eso_usnoa.txt")).size()));
    EXPECT_EQ(r.total.load(), r.bytes_read.load()); // asked with the percent flag
    EXPECT_EQ(r.progress_location.load(), 9);
    auto lines = server.request_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "GET /f/eso_usnoa.txt HTTP/1.1");
}

TEST_F(WorkerTest, AppendFlagAppendsAndCountsWithoutPercent) {
    write_file(dir / "out.dat", "first\n");
    DownloadRequest r;
    r.append = true;
    r.want_percent = false;
    EXPECT_EQ(fetch(r, server.url("/t/size/1024")), kFetchOk);
    EXPECT_EQ(read_file(dir / "out.dat"), "first\n" + std::string(1024, 'x'));
    EXPECT_EQ(r.bytes_read.load(), 1024);
    EXPECT_EQ(r.total.load(), std::numeric_limits<int64_t>::max());
}

TEST_F(WorkerTest, EmptyBodyAndByteLimit) {
    // An empty answer is no file: it fails and the old file stays.
    write_file(dir / "out.dat", "old extract\n");
    DownloadRequest empty;
    EXPECT_EQ(fetch(empty, server.url("/t/size/0")), kFetchFailed);
    EXPECT_EQ(empty.bytes_read.load(), 0);
    EXPECT_NE(std::string(empty.error_text.data()).find("no data"), std::string::npos) << empty.error_text.data();
    EXPECT_EQ(read_file(dir / "out.dat"), "old extract\n");

    // Reaching the limit is a failure that keeps the old file; a body of exactly the limit
    // is whole.
    write_file(dir / "out.dat", "old extract\n");
    DownloadRequest limited;
    limited.byte_limit = 1000;
    EXPECT_EQ(fetch(limited, server.url("/t/size/5000")), kFetchFailed);
    EXPECT_NE(std::string(limited.error_text.data()).find("limit"), std::string::npos);
    EXPECT_EQ(read_file(dir / "out.dat"), "old extract\n");
    DownloadRequest exact;
    exact.byte_limit = 1000;
    EXPECT_EQ(fetch(exact, server.url("/t/size/1000")), kFetchOk);
    EXPECT_EQ(read_file(dir / "out.dat"), std::string(1000, 'x'));
}

// An answer that announces more than the limit is refused before anything is written, and
// no part of it stays behind.
TEST_F(WorkerTest, AnAnnouncedLengthPastTheLimitIsRefusedWithNothingWritten) {
    struct Case {
        const char* what;
        const char* length;
        int64_t limit;
    } cases[] = {{"10 GB against the usual limit", "10737418240", DownloadRequest{}.byte_limit},
                 {"one byte past a small limit", "1001", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "out.dat", "old extract\n");
        DownloadRequest r;
        r.byte_limit = c.limit;
        EXPECT_EQ(fetch(r, server.url(std::string("/t/announce?length=") + c.length)), kFetchFailed);
        EXPECT_NE(std::string(r.error_text.data()).find("limit"), std::string::npos) << r.error_text.data();
        EXPECT_EQ(r.bytes_read.load(), 0);
        EXPECT_EQ(read_file(dir / "out.dat"), "old extract\n");
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            EXPECT_FALSE(is_scratch_name(e.path().filename().string())) << e.path();
    }
}

// A body in a content encoding that libcurl decodes is stored decoded; one in an encoding it
// does not know is refused, and the old file stays.
TEST_F(WorkerTest, ContentEncodingsAreDecodedOrRefused) {
    write_file(dir / "out.dat", "old extract\n");
    DownloadRequest gzipped;
    EXPECT_EQ(fetch(gzipped, server.url("/t/encoded?enc=gzip")), kFetchOk) << gzipped.error_text.data();
    std::string decoded;
    for (int i = 0; i < 200; ++i) decoded += "decoded line\n";
    EXPECT_EQ(read_file(dir / "out.dat"), decoded);

    write_file(dir / "out.dat", "old extract\n");
    DownloadRequest unknown;
    EXPECT_EQ(fetch(unknown, server.url("/t/encoded?enc=x-porla-packed")), kFetchFailed);
    EXPECT_EQ(read_file(dir / "out.dat"), "old extract\n");
}

// The part a killed download left is gone once the next download starts beside it.
TEST_F(WorkerTest, APartOfAKilledDownloadDoesNotSurviveTheNextStart) {
    const pid_t child = ::fork();
    if (child == 0) {
        ScratchFile part;
        const bool made = open_scratch(part, dir / "out.dat", false) && write_scratch(part, "half", 4);
        ::_exit(made ? 0 : 1); // killed: neither committed nor discarded
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto parts = [this] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            n += is_scratch_name(e.path().filename().string());
        return n;
    };
    ASSERT_EQ(parts(), 1);
    DownloadRequest r;
    EXPECT_EQ(fetch(r, server.url("/t/size/10")), kFetchOk) << r.error_text.data();
    EXPECT_EQ(parts(), 0);
}

TEST_F(WorkerTest, RedirectsAreFollowedOnce) {
    DownloadRequest r;
    EXPECT_EQ(fetch(r, server.url("/t/redirect?to=/f/eso_usnoa.txt")), kFetchOk);
    EXPECT_EQ(read_file(dir / "out.dat"), read_file(fixture_path("eso_usnoa.txt")));
    DownloadRequest relative;
    EXPECT_EQ(fetch(relative, server.url("/t/redirect-relative?to=/t/size/10")), kFetchOk);
    EXPECT_EQ(read_file(dir / "out.dat"), std::string(10, 'x'));
    auto lines = server.request_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "GET /f/eso_usnoa.txt HTTP/1.1");
}

TEST_F(WorkerTest, FailuresLeaveTheOutputAlone) {
    struct Case {
        const char* path;
        int code;
        const char* text; // part of the error text
    } cases[] = {
        {"/t/status/404", kFetchFailed, "404"},
        {"/t/status/500", kFetchFailed, "500"},
        {"/t/redirect-loop", kFetchFailed, "redirected more than once"},
        {"/t/redirect-nowhere", kFetchFailed, "without saying where"},
        {"/t/redirect-ftp", kFetchFailed, "cannot be fetched"},
        {"/t/redirect?to=/t/status/404", kFetchFailed, "404"},
        // After a redirect only 200 is success.
        {"/t/redirect?to=/t/status/201", kFetchFailed, "201"},
        {"/t/closes", kFetchFailed, ""},
        // No content, and a part where the whole file was asked for.
        {"/t/no-content", kFetchFailed, "204"},
        {"/t/status/206", kFetchFailed, "not asked for"},
        {"/t/redirect?to=/t/status/206", kFetchFailed, "206"},
        {"/t/auth", kFetchBadUrl, "only over https"}, // plain HTTP: no password is asked
    };
    for (const auto& c : cases) {
        write_file(dir / "out.dat", "precious\n");
        DownloadRequest r;
        bool asked = false;
        r.ask_credentials = [&](const std::string&, const std::string&, FetchCredentials&) {
            asked = true;
            return true;
        };
        EXPECT_EQ(fetch(r, server.url(c.path)), c.code) << c.path;
        EXPECT_NE(std::string(r.error_text.data()), "") << c.path;
        EXPECT_NE(std::string(r.error_text.data()).find(c.text), std::string::npos)
            << c.path << ": " << r.error_text.data();
        EXPECT_EQ(read_file(dir / "out.dat"), "precious\n") << c.path;
        EXPECT_FALSE(asked) << c.path;
    }
    // No scratch file is left behind.
    for (auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
}

TEST_F(WorkerTest, ProgressLocationsMarkHowFarTheWorkerCame) {
    // An output file that cannot be opened: the worker stopped between locations 1 and 2.
    DownloadRequest unwritable;
    unwritable.output_file = (dir / "no such folder" / "out.dat").string();
    EXPECT_EQ(fetch(unwritable, server.url("/t/size/10")), kFetchFailed);
    EXPECT_EQ(unwritable.progress_location.load(), 1);
    // Held by a pause at the first block of a body of known size: past the total (3), the
    // start of the count (4, 5).
    DownloadRequest held;
    held.output_file = (dir / "out.dat").string();
    held.url = server.url("/t/slow?n=3&delay=0.05");
    held.pause.store(1);
    std::thread worker(download_thread_proc, &held);
    for (int i = 0; i < 200 && held.bytes_read.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(held.progress_location.load(), 5);
    EXPECT_EQ(held.total.load(), 3 * 1024);
    held.pause.store(0);
    worker.join();
    EXPECT_EQ(held.error_code.load(), kFetchOk);
    EXPECT_EQ(held.progress_location.load(), 9);
}

TEST_F(WorkerTest, BadUrlsAndUnreachableServers) {
    DownloadRequest ftp;
    EXPECT_EQ(fetch(ftp, "ftp://127.0.0.1/x"), kFetchBadUrl);
    DownloadRequest clear;
    EXPECT_EQ(fetch(clear, server.url("/t/size/10").insert(7, "ann:s3cret@")), kFetchBadUrl);
    EXPECT_EQ(std::string(clear.error_text.data()).find("s3cret"), std::string::npos);
    EXPECT_TRUE(server.request_lines().empty());
    DownloadRequest garbage;
    EXPECT_EQ(fetch(garbage, "not a url"), kFetchBadUrl);
    DownloadRequest closed; // a port nobody listens on
    EXPECT_EQ(fetch(closed, "http://127.0.0.1:1/x"), kFetchFailed);
    EXPECT_NE(std::string(closed.error_text.data()), "");
    DownloadRequest unwritable;
    unwritable.output_file = (dir / "no/such/folder/out.dat").string();
    EXPECT_EQ(fetch(unwritable, server.url("/t/size/10")), kFetchFailed);
}

TEST_F(WorkerTest, StalledServerEndsTheTransfer) {
    write_file(dir / "out.dat", "precious\n");
    DownloadRequest r;
    r.stall_seconds = 1.5;
    EXPECT_EQ(fetch(r, server.url("/t/stall")), kFetchFailed);
    EXPECT_NE(std::string(r.error_text.data()).find("stopped sending"), std::string::npos);
    EXPECT_EQ(r.bytes_read.load(), 1000);
    EXPECT_EQ(read_file(dir / "out.dat"), "precious\n");
}

TEST_F(WorkerTest, PauseHoldsTheTransferAndResumeFinishesIt) {
    DownloadRequest r;
    r.url = server.url("/t/slow?n=30&delay=0.02");
    r.output_file = (dir / "out.dat").string();
    std::thread worker(download_thread_proc, &r);
    while (r.bytes_read.load() < 2048)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r.pause.store(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t held = r.bytes_read.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(r.bytes_read.load(), held); // nothing is read while paused
    EXPECT_LT(held, 30 * 1024);
    EXPECT_EQ(r.error_code.load(), kFetchRunning);
    r.pause.store(0);
    worker.join();
    EXPECT_EQ(r.error_code.load(), kFetchOk);
    EXPECT_EQ(read_file(dir / "out.dat"), std::string(30 * 1024, 'z'));
}

TEST_F(WorkerTest, CancelWhilePausedStopsBeforeTheNextRead) {
    write_file(dir / "out.dat", "precious\n");
    DownloadRequest r;
    r.url = server.url("/t/slow?n=100&delay=0.02");
    r.output_file = (dir / "out.dat").string();
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        download_thread_proc(&r);
        finished = true;
    });
    while (r.bytes_read.load() < 1024)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r.pause.store(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int64_t held = r.bytes_read.load();
    r.cancel.store(1);
    // The paused worker takes the cancel by itself; the cap only bounds a worker that never
    // would, which the resume below then lets run out.
    for (int i = 0; i < 6000 && !finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(finished) << "a paused download did not take the cancel";
    r.pause.store(0);
    worker.join();
    EXPECT_EQ(r.error_code.load(), kFetchCancelled);
    EXPECT_EQ(r.bytes_read.load(), held);
    EXPECT_EQ(read_file(dir / "out.dat"), "precious\n");
}

namespace {

// A self-signed certificate for "localhost", made with the openssl tool; empty when the tool
// is missing.
std::string make_certificate(const ScratchFolder& dir) {
    const auto pem = dir / "server.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                                "/CN=localhost -addext subjectAltName=DNS:localhost -keyout " +
                                pem.string() + " -out " + pem.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    return pem.string();
}

} // namespace

TEST(HttpsWorker, PasswordIsAskedOnceAndSentOnlyOverHttps) {
    ScratchFolder dir;
    const std::string pem = make_certificate(dir);
    if (pem.empty()) ORACLE_MISSING() << "openssl is not installed";
    TestServer server(dir / "requests.log", pem);
    ASSERT_GT(server.port, 0);

    struct Case {
        const char* user;
        const char* password;
        bool answer;
        int code;
    } cases[] = {
        {"ann", "s3cret", true, kFetchOk},
        {"ann", "wrong", true, kFetchBadUrl}, // refused by the server: asked only once
        {"", "", false, kFetchBadUrl},        // the user declines
    };
    for (const auto& c : cases) {
        DownloadRequest r;
        r.url = server.url("/t/auth-ok");
        r.output_file = (dir / "out.dat").string();
        r.ca_file = pem;
        int asked = 0;
        std::string realm;
        r.ask_credentials = [&](const std::string& host, const std::string& text,
                                FetchCredentials& out) {
            ++asked;
            EXPECT_EQ(host, "localhost");
            realm = text;
            out.user = c.user;
            out.password = c.password;
            return c.answer;
        };
        write_file(dir / "out.dat", "before\n");
        std::thread worker(download_thread_proc, &r);
        worker.join();
        EXPECT_EQ(r.error_code.load(), c.code) << c.password << ": " << r.error_text.data();
        EXPECT_EQ(asked, 1) << c.password;
        EXPECT_NE(realm.find("catalogues"), std::string::npos);
        EXPECT_EQ(read_file(dir / "out.dat"), c.code == kFetchOk ? "welcome\n" : "before\n");
    }
    // The certificate is checked: without trusting it the transfer fails.
    DownloadRequest untrusted;
    untrusted.url = server.url("/t/size/10");
    untrusted.output_file = (dir / "out.dat").string();
    std::thread worker(download_thread_proc, &untrusted);
    worker.join();
    EXPECT_EQ(untrusted.error_code.load(), kFetchFailed);
}
