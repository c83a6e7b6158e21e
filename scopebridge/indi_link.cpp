// The INDI connection and its cache of pushed values.
#include "scopebridge/indi_link.h"

#include <cstring>

#include "scopebridge/bridge_log.h"

#include <libindi/basedevice.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>

// Keeps a locked copy of what an INDI server pushes and sends requests to it. open() starts the
// relay, points the client library at it and connects; the library's callbacks then change state_
// under the mutex, raise its generation count and wake those in wait_until(). Readers take copies
// or look at the state under the same mutex. The send methods leave the cache alone: a request
// shows its effect only when the server pushes the property again, with a higher generation.
int CachedProperty::index_of(std::string_view element) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == element) return static_cast<int>(i);
    return -1;
}

std::optional<double> CachedProperty::number(std::string_view element) const {
    int i = index_of(element);
    if (i < 0 || static_cast<size_t>(i) >= numbers.size()) return std::nullopt;
    return numbers[static_cast<size_t>(i)];
}

bool CachedProperty::switch_on(std::string_view element) const {
    int i = index_of(element);
    return i >= 0 && static_cast<size_t>(i) < switches.size() && switches[static_cast<size_t>(i)];
}

const CachedDevice* LinkState::device(std::string_view name) const {
    auto it = devices.find(name);
    return it == devices.end() ? nullptr : &it->second;
}

// The pointer leads into the devices map, so it holds only while the state is locked or is a
// private copy.
const CachedProperty* LinkState::property(std::string_view device_name,
                                          std::string_view name) const {
    const CachedDevice* d = device(device_name);
    if (!d) return nullptr;
    auto it = d->properties.find(name);
    return it == d->properties.end() ? nullptr : &it->second;
}

IndiLink::IndiLink(std::string host, int port, std::string watch_device)
    : host_(std::move(host)), port_(port), watch_(std::move(watch_device)) {}

IndiLink::~IndiLink() {
    close();
}

bool IndiLink::open(std::chrono::milliseconds timeout) {
    // The client library reaches the server through the relay that drops BLOBs.
    if (!relay_.start(host_, port_, static_cast<int>(timeout.count()))) return false;
    // From here until close() the library's writes to standard error go to the debug log.
    if (!capturing_) {
        // capturing_ keeps a repeated open() from taking a second count, because end_capture()
        // gives back only one.
        begin_stderr_capture();
        capturing_ = true;
    }
    setServer("127.0.0.1", static_cast<unsigned int>(relay_.local_port()));
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    // The library takes seconds and microseconds apart: 2500 ms becomes 2 and 500000.
    setConnectionTimeout(static_cast<uint32_t>(us / 1000000), static_cast<uint32_t>(us % 1000000));
    if (!watch_.empty()) watchDevice(watch_.c_str());
    if (!connectServer()) {
        relay_.stop();
        end_capture();
        return false;
    }
    // No BLOBs asked for (the relay drops any that come all the same).
    if (!watch_.empty()) setBLOBMode(B_NEVER, watch_.c_str(), nullptr);
    // The lock is taken only after connectServer(), because the callbacks lock the same mutex,
    // which is not recursive.
    std::lock_guard lock(mutex_);
    state_.server_connected = true;
    ++state_.generation;
    changed_.notify_all();
    return true;
}

void IndiLink::close() {
    // Disconnecting comes before the lock, since serverDisconnected() takes it too.
    if (isServerConnected()) disconnectServer();
    relay_.stop();
    end_capture();
    std::lock_guard lock(mutex_);
    state_.server_connected = false;
    state_.devices.clear();
    ++state_.generation;
    changed_.notify_all();
}

void IndiLink::end_capture() {
    // close() may run twice, once by the caller and once from the destructor; the flag lets the
    // count go only once.
    if (!capturing_) return;
    capturing_ = false;
    end_stderr_capture();
}

LinkState IndiLink::snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::optional<CachedProperty> IndiLink::property(std::string_view device,
                                                 std::string_view name) const {
    std::lock_guard lock(mutex_);
    const CachedProperty* p = state_.property(device, name);
    if (!p) return std::nullopt;
    // Copied while the lock is held; a pointer would dangle once a callback replaced or erased the
    // property.
    return *p;
}

std::uint64_t IndiLink::generation() const {
    std::lock_guard lock(mutex_);
    return state_.generation;
}

// names and values run in parallel, and values must be at least as long as names, whose size
// bounds the loop.
void IndiLink::send_numbers(const std::string& device, const std::string& property,
                            const std::vector<std::string>& names,
                            const std::vector<double>& values) {
    INDI::PropertyNumber vector(names.size());
    vector.setDeviceName(device.c_str());
    vector.setName(property.c_str());
    for (size_t i = 0; i < names.size(); ++i) {
        vector[i].setName(names[i].c_str());
        vector[i].setValue(values[i]);
    }
    sendNewNumber(vector);
}

void IndiLink::send_switch(const std::string& device, const std::string& property,
                           const std::vector<std::string>& names, const std::string& on) {
    INDI::PropertySwitch vector(names.size());
    vector.setDeviceName(device.c_str());
    vector.setName(property.c_str());
    for (size_t i = 0; i < names.size(); ++i) {
        vector[i].setName(names[i].c_str());
        // With names TRACK, SLEW, SYNC and on = SYNC the states sent are Off, Off, On. A name
        // missing from the list would send every element Off.
        vector[i].setState(names[i] == on ? ISS_ON : ISS_OFF);
    }
    sendNewSwitch(vector);
}

void IndiLink::store(const INDI::Property& property, bool defined) {
    // The copy is filled from the library's object before the lock is taken, so readers are held
    // up only while it is stored.
    CachedProperty copy;
    copy.type = property.getType();
    copy.state = property.getState();
    copy.permission = property.getPermission();
    switch (copy.type) {
    case INDI_NUMBER:
        for (const auto& e : *property.getNumber()) {
            copy.names.emplace_back(e.getName());
            copy.numbers.push_back(e.getValue());
        }
        break;
    case INDI_SWITCH:
        for (const auto& e : *property.getSwitch()) {
            copy.names.emplace_back(e.getName());
            copy.switches.push_back(e.getState() == ISS_ON);
        }
        break;
    case INDI_TEXT:
        for (const auto& e : *property.getText()) {
            copy.names.emplace_back(e.getName());
            copy.texts.emplace_back(e.getText() ? e.getText() : "");
        }
        break;
    default:
        break; // lights and BLOBs carry nothing the bridge reads
    }
    copy.updated = LinkClock::now();

    std::lock_guard lock(mutex_);
    // The property carries the link's new count. A caller that noted 41 before sending can tell a
    // later push by a generation of 42 or more.
    copy.generation = ++state_.generation;
    // The index operator makes the device's entry if a property arrives before newDevice().
    CachedDevice& device = state_.devices[property.getDeviceName()];
    if (copy.type == INDI_TEXT && std::strcmp(property.getName(), "DRIVER_INFO") == 0) {
        int i = copy.index_of("DRIVER_INTERFACE");
        // names and texts are filled side by side, so the index fits both; atoi gives 0 for text
        // that is not a number.
        if (i >= 0) device.driver_interface = std::atoi(copy.texts[static_cast<size_t>(i)].c_str());
    }
    if (defined) ++state_.definitions;
    CachedProperty& slot = device.properties[property.getName()];
    // Read from the slot before it is overwritten. A definition starts at 0 and the next push
    // makes 1, which is what init_scope() waits for.
    copy.updates = defined ? 0 : slot.updates + 1;
    slot = std::move(copy);
    changed_.notify_all();
}

void IndiLink::newDevice(INDI::BaseDevice device) {
    std::lock_guard lock(mutex_);
    state_.devices[device.getDeviceName()];
    ++state_.generation;
    ++state_.definitions;
    changed_.notify_all();
}

void IndiLink::removeDevice(INDI::BaseDevice device) {
    std::lock_guard lock(mutex_);
    state_.devices.erase(std::string(device.getDeviceName()));
    ++state_.generation;
    ++state_.definitions;
    changed_.notify_all();
}

void IndiLink::newProperty(INDI::Property property) {
    store(property, true);
}
void IndiLink::updateProperty(INDI::Property property) {
    store(property, false);
}

void IndiLink::removeProperty(INDI::Property property) {
    std::lock_guard lock(mutex_);
    auto it = state_.devices.find(std::string_view(property.getDeviceName()));
    if (it != state_.devices.end()) it->second.properties.erase(std::string(property.getName()));
    ++state_.generation;
    ++state_.definitions;
    changed_.notify_all();
}

void IndiLink::newMessage(INDI::BaseDevice device, int message_id) {
    std::string text = device.messageQueue(static_cast<size_t>(message_id));
    size_t tag = text.find("[ERROR]");
    if (tag == std::string::npos) return;
    // Seven is the length of "[ERROR]", so whatever stands before the tag is dropped with it.
    text = text.substr(tag + 7);
    while (!text.empty() && (text.front() == ' '))
        text.erase(0, 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    std::lock_guard lock(mutex_);
    auto it = state_.devices.find(std::string_view(device.getDeviceName()));
    if (it == state_.devices.end()) return;
    it->second.last_error_message = text;
    ++it->second.error_message_count;
    ++state_.generation;
    changed_.notify_all();
}

void IndiLink::serverConnected() {
    std::lock_guard lock(mutex_);
    state_.server_connected = true;
    ++state_.generation;
    changed_.notify_all();
}

void IndiLink::serverDisconnected(int) {
    std::lock_guard lock(mutex_);
    state_.server_connected = false;
    // Look-ups find nothing after a lost connection. The generation still counts up and is not
    // reset, so a waiter that compares it sees a change.
    state_.devices.clear();
    ++state_.generation;
    changed_.notify_all();
}
