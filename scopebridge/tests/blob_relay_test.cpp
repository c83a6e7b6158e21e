// BLOBs never reach the bridge: the filter drops every BLOB vector whatever its length or how
// it is cut into reads, and a server that pushes a 1 GB BLOB at the link leaves the bridge's
// memory as it was while the properties after it still arrive.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "scopebridge/blob_relay.h"
#include "scopebridge/indi_link.h"
#include "scopebridge/tests/sim_server.h"

namespace {

using namespace bridge_test;

// The filter's output for the text fed in pieces of `step` bytes.
std::string filtered(const std::string& text, size_t step) {
    BlobFilter filter;
    std::string out;
    for (size_t at = 0; at < text.size(); at += step)
        filter.feed(text.data() + at, std::min(step, text.size() - at), out);
    return out;
}

TEST(BlobFilter, DropsEveryBlobVectorAndPassesTheRest) {
    const std::string before = "<defNumberVector device=\"D\" name=\"N\"><defNumber name=\"RA\">1</defNumber></defNumberVector>\n";
    const std::string after = "<setNumberVector device=\"D\" name=\"N\"><oneNumber name=\"RA\">2</oneNumber></setNumberVector>\n";
    struct Case {
        const char* what;
        std::string blob;
    } cases[] = {
        {"a set", "<setBLOBVector device=\"D\" name=\"CCD1\" state=\"Ok\"><oneBLOB name=\"CCD1\" size=\"4\" "
                  "format=\".fits\">QUFBQQ==</oneBLOB></setBLOBVector>"},
        {"a definition", "<defBLOBVector device=\"D\" name=\"CCD1\" perm=\"ro\"><defBLOB name=\"CCD1\"/></defBLOBVector>"},
        {"an empty element", "<setBLOBVector device=\"D\" name=\"CCD1\"/>"},
        {"a '>' in an attribute and a near miss of the end in the body",
         "<setBLOBVector device=\"a>b\" name='x>y'><oneBLOB>AAAA</setBLOBVecto</setBLOBVectorX</oneBLOB>"
         "</setBLOBVector  >"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t step : {size_t(1), size_t(3), size_t(7), size_t(4096)})
            EXPECT_EQ(filtered(before + c.blob + after, step), before + after) << "step " << step;
    }
    // Text that only begins like a BLOB vector passes.
    const std::string look_alike = "<setBLOBVectors/><set/><setBLOB>x</setBLOB>";
    EXPECT_EQ(filtered(look_alike, 1), look_alike);
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A server that sends the definitions, then a BLOB of `blob_bytes` bytes of base64 written a
// block at a time (never held whole), then a new position, to the first client.
struct BlobPushingServer {
    int listen_fd = -1;
    int port = 0;
    size_t blob_bytes = 0;
    std::thread thread;
    bool start(size_t bytes) {
        blob_bytes = bytes;
        listen_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_fd, 2) != 0) return false;
        getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread = std::thread([this] { serve(); });
        return true;
    }
    void serve() {
        const int c = accept(listen_fd, nullptr, nullptr);
        if (c < 0) return;
        char request[4096];
        std::string got;
        while (got.find("<getProperties") == std::string::npos) {
            const ssize_t n = read(c, request, sizeof request);
            if (n <= 0) {
                close(c);
                return;
            }
            got.append(request, static_cast<size_t>(n));
        }
        auto send_text = [c](const std::string& text) { return send(c, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size()); };
        bool ok = send_text(fake_scope_definitions(true));
        ok = ok && send_text("<setBLOBVector device=\"Fake Scope\" name=\"CCD1\" state=\"Ok\"><oneBLOB name=\"CCD1\" size=\"" +
                             std::to_string(blob_bytes) + "\" format=\".fits\">");
        const std::string block(1 << 20, 'A');
        for (size_t sent = 0; ok && sent < blob_bytes; sent += block.size()) ok = send_text(block);
        ok = ok && send_text("</oneBLOB></setBLOBVector>\n");
        ok = ok && send_text("<setNumberVector device=\"Fake Scope\" name=\"EQUATORIAL_EOD_COORD\" state=\"Ok\">"
                             "<oneNumber name=\"RA\">7.25</oneNumber><oneNumber name=\"DEC\">-30</oneNumber>"
                             "</setNumberVector>\n");
        // Held open until the client goes.
        while (ok && read(c, request, sizeof request) > 0) {
        }
        close(c);
    }
    ~BlobPushingServer() {
        if (listen_fd >= 0) shutdown(listen_fd, SHUT_RDWR);
        if (thread.joinable()) thread.join();
        if (listen_fd >= 0) close(listen_fd);
    }
};

TEST(BlobRelay, AGigabyteBlobNeverReachesTheBridgesMemory) {
    constexpr size_t kBlobBytes = size_t(1) << 30;
    BlobPushingServer server;
    ASSERT_TRUE(server.start(kBlobBytes));
    const long before_kb = peak_rss_kb();
    {
        IndiLink link("127.0.0.1", server.port, "Fake Scope");
        ASSERT_TRUE(link.open(std::chrono::seconds(5)));
        // The position after the BLOB arrives: the BLOB went by without stopping the link.
        std::optional<double> ra;
        for (int i = 0; i < 4800 && !(ra && *ra == 7.25); ++i) {  // up to 4 min: 1 GB through a sanitizer build
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (auto p = link.property("Fake Scope", "EQUATORIAL_EOD_COORD")) ra = p->number("RA");
        }
        ASSERT_TRUE(ra.has_value());
        EXPECT_EQ(*ra, 7.25);
        EXPECT_FALSE(link.property("Fake Scope", "CCD1").has_value());
        link.close();
    }
    const long grown_mb = (peak_rss_kb() - before_kb) / 1024;
    std::printf("[ bridge   ] peak memory grew %ld MB over a %zu MB BLOB\n", grown_mb, kBlobBytes >> 20);
    EXPECT_LT(grown_mb, 64);
}

} // namespace
