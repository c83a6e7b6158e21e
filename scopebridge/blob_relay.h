// The bridge never takes BLOBs (images and other binary large objects an INDI device may
// send): it asks for none, and a server that sends them anyway is read through a relay on the
// loopback interface that drops every BLOB vector as it streams by, so that no byte of one
// reaches the INDI client library, which would hold a whole element in memory before parsing
// it. The client library connects to the relay; the relay connects to the server.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

// The streaming filter of what the server sends: XML text in, the same text less every
// defBLOBVector, setBLOBVector and newBLOBVector element out, in constant memory whatever the
// length of the element.
class BlobFilter {
  public:
    // Appends to `out` what of the next n bytes passes.
    void feed(const char* data, size_t n, std::string& out);
    std::uint64_t dropped_bytes() const { return dropped_; }

  private:
    enum class State { kPass, kTagName, kOpeningTag, kBody };
    State state_ = State::kPass;
    std::string name_;          // "<" and the tag name read so far (kTagName)
    std::string closing_;       // "</name" of the element being dropped
    size_t matched_ = 0;        // how much of closing_ the last bytes matched (kBody)
    bool after_closing_ = false; // closing_ matched: the rest up to '>' goes too
    bool closing_blank_ = false; // a blank followed the closing name
    char quote_ = 0;            // the quote open in the opening tag, 0 when none
    char previous_ = 0;         // the byte before, in the opening tag ('/' of "/>")
    std::uint64_t dropped_ = 0;
    void drop_from(char c);
};

class BlobRelay {
  public:
    BlobRelay() = default;
    ~BlobRelay();
    BlobRelay(const BlobRelay&) = delete;
    BlobRelay& operator=(const BlobRelay&) = delete;

    // Connects to host:port within the time given, then listens on a free loopback port for
    // the client library and joins the two. False when the server cannot be reached.
    bool start(const std::string& host, int port, int timeout_ms);
    int local_port() const { return local_port_; }
    std::uint64_t dropped_bytes() const { return dropped_.load(); }
    void stop();

  private:
    void run();
    int server_fd_ = -1;
    int listen_fd_ = -1;
    int local_port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<std::uint64_t> dropped_{0};
    std::thread thread_;
};
