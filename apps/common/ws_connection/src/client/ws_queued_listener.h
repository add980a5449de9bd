#pragma once

#include "client/ws_listener.h"

#include <atomic>

namespace oxa {

/// Hands events to a callback on a thread of its own, one at a time and in order. `OnError` is only logged.
/// That thread is detached and shares the callback: unless it is stopped, it outlives the listener.
class WsQueuedListener : public WsListener {
public:
    using Callback = std::function<void(WsEvent)>;

    explicit WsQueuedListener(Callback callback);

    void notify(WsEvent event) override;
    /// Discards the events that wait, and starts a new delivery thread.
    void start() override;
    /// Discards the events that wait. A callback that is running goes on to its end; this does not wait for it.
    void stop() override;

private:
    struct Delivery;

    std::shared_ptr<Delivery> m_delivery;
    /// Every run has a flag of its own, so that a start cannot revive the thread of an earlier one.
    std::shared_ptr<std::atomic<bool>> m_running = std::make_shared<std::atomic<bool>>(true);
};

} // namespace oxa
