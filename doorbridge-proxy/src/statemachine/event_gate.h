#pragma once

#include "plex/basestatemachine.h"

#include <chrono>
#include <functional>
#include <memory>

namespace ruv {

/// Posts to a machine on behalf of something that ends, such as one call or one session. Any thread may use a copy
/// at any time: once its `EventGate` is closed it posts nothing, and what it has posted is no longer delivered.
class EventSender {
public:
    void dispatchEvent(const kelo::plex::Event& event) const;
    void dispatchEventDelayed(const kelo::plex::Event& event, std::chrono::milliseconds delay) const;
    void localEvent(const kelo::plex::Event& event) const;

    /// As `dispatchEvent`, for an event that `make` builds from the machine's members when its turn has come.
    template <class Make>
    void dispatchEventFrom(Make make) const
    {
        enqueue([make](kelo::plex::StateMachine& machine) { rootOf(machine).processEvent(make(), true); });
    }

    /// Runs `function` on the dispatcher thread.
    void post(std::function<void()> function) const;

protected:
    struct Link;

    std::shared_ptr<Link> m_link;

private:
    static kelo::plex::StateMachine& rootOf(kelo::plex::StateMachine& machine);
    void enqueue(std::function<void(kelo::plex::StateMachine&)> delivery, std::chrono::milliseconds delay = {}) const;
};

/// The machine's end of the senders; closed at first, and again when destroyed. Dispatcher thread only.
class EventGate : public EventSender {
public:
    EventGate() = default;
    /// A machine's copy starts with a closed gate.
    EventGate(const EventGate&) : EventSender() {}
    EventGate& operator=(const EventGate&) = delete;
    ~EventGate() { close(); }

    /// Starts afresh: senders handed out before stay cut off.
    void open(kelo::plex::StateMachine& machine);
    void close();

    EventSender sender() const { return *this; }
};

} // namespace ruv
