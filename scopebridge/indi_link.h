// The bridge's connection to one INDI server. The INDI client library reads the server on a
// thread of its own; this link copies every property the server pushes into a cache of its
// own under one lock, so a read of the position costs a look-up of the last value pushed and
// never waits for the network. Requests are written as whole property vectors built here
// (never by touching the client library's device objects from the caller's thread), and every
// wait for an answer is bounded by a deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <libindi/baseclient.h>

#include "scopebridge/blob_relay.h"

using LinkClock = std::chrono::steady_clock;

// One property as last pushed by the server.
struct CachedProperty {
    INDI_PROPERTY_TYPE type = INDI_UNKNOWN;
    IPState state = IPS_IDLE;
    IPerm permission = IP_RO;
    std::vector<std::string> names; // element names in the server's order
    std::vector<double> numbers;    // number elements
    std::vector<bool> switches;     // switch elements, true = On
    std::vector<std::string> texts; // text elements (UTF-8)
    std::uint64_t generation = 0;   // the link-wide update count when last pushed
    std::uint64_t updates = 0;      // values pushed since the property was defined
    LinkClock::time_point updated{};

    int index_of(std::string_view element) const;
    bool has(std::string_view element) const { return index_of(element) >= 0; }
    std::optional<double> number(std::string_view element) const;
    bool switch_on(std::string_view element) const;
};

struct CachedDevice {
    std::map<std::string, CachedProperty, std::less<>> properties;
    int driver_interface = -1; // DRIVER_INFO's DRIVER_INTERFACE, -1 unknown
    std::uint64_t error_message_count = 0;
    std::string last_error_message; // last "[ERROR]" message, without its time stamp
};

struct LinkState {
    bool server_connected = false;
    std::uint64_t generation = 0;  // counts every change
    std::uint64_t definitions = 0; // counts devices and properties defined or deleted
    std::map<std::string, CachedDevice, std::less<>> devices;

    const CachedDevice* device(std::string_view name) const;
    const CachedProperty* property(std::string_view device, std::string_view name) const;
};

class IndiLink : public INDI::BaseClient {
  public:
    // watch_device: only that device's properties are asked for ("" asks for every device).
    IndiLink(std::string host, int port, std::string watch_device);
    ~IndiLink() override;
    IndiLink(const IndiLink&) = delete;
    IndiLink& operator=(const IndiLink&) = delete;

    // Connects to the server within the timeout. False when it cannot be reached.
    bool open(std::chrono::milliseconds timeout);
    void close();

    // A copy of the state, or of one property.
    LinkState snapshot() const;
    std::optional<CachedProperty> property(std::string_view device, std::string_view name) const;
    std::uint64_t generation() const;

    // Runs f on the state under the lock and returns its answer (no copy of the state).
    template <class F> auto inspect(F f) const {
        std::lock_guard lock(mutex_);
        return f(state_);
    }

    // Waits until the predicate holds for the state (checked at once and after each change)
    // or the deadline passes; true when it held.
    template <class Predicate>
    bool wait_until(LinkClock::time_point deadline, Predicate predicate) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, deadline, [&] { return predicate(state_); });
    }

    // Requests: a number vector with the given elements, and a one-of-many switch vector with
    // `on` set and every other listed element off.
    void send_numbers(const std::string& device, const std::string& property,
                      const std::vector<std::string>& names, const std::vector<double>& values);
    void send_switch(const std::string& device, const std::string& property,
                     const std::vector<std::string>& names, const std::string& on);

  protected:
    void newDevice(INDI::BaseDevice device) override;
    void removeDevice(INDI::BaseDevice device) override;
    void newProperty(INDI::Property property) override;
    void updateProperty(INDI::Property property) override;
    void removeProperty(INDI::Property property) override;
    void newMessage(INDI::BaseDevice device, int message_id) override;
    void serverConnected() override;
    void serverDisconnected(int exit_code) override;

  private:
    void store(const INDI::Property& property, bool defined);
    void end_capture();

    std::string host_;
    int port_;
    std::string watch_;
    BlobRelay relay_;
    bool capturing_ = false; // this link holds a count of the standard-error capture
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    LinkState state_;
};
