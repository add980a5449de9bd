#pragma once

#include "client/ws_listener.h"
#include "guarded.h"

#include <deque>

namespace oxa {

/// The events that wait for a listener's delivery thread. Any thread.
class WaitingQueue {
public:
    using Items = Mutex<std::deque<WsEvent>>;

    /// Goes on, with an error line, if the mutex is poisoned.
    Items::WriteGuard obtain_mutex_lock();

    void push(WsEvent event);
    /// Wakes every waiter and discards every event.
    void clear();
    /// Waits for the next event; nothing once `running` is false. Whoever clears that flag holds the mutex while doing
    /// so, and then calls `clear`.
    std::optional<WsEvent> wait_pop(const std::atomic<bool>& running);

private:
    Items m_items;
    std::condition_variable m_available;
};

} // namespace oxa
