#pragma once

#include "idispatcher.h"

#include <condition_variable>
#include <list>
#include <mutex>

namespace kelo {

/// The program's main loop, on the steady clock. A message that throws is logged and dropped.
class Dispatcher : public IDispatcher {
public:
    Dispatcher();
    /// Drops what is still queued. `run` must have returned.
    ~Dispatcher() override;

    void run() override;
    void post(std::function<void()> function) override;
    void postDelayed(std::chrono::milliseconds delay, std::function<void()> function) override;
    void stop() override;
    void clear() override;
    unsigned size() override;
    void shutdown() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Message {
        Clock::time_point dueTime;
        std::function<void()> function;
    };

    void enqueue(std::chrono::milliseconds delay, std::function<void()> function);
    std::function<void()> awaitMessage();
    void dropMessages();

    std::condition_variable m_condition;
    std::mutex m_mutex;
    std::list<Message> m_messages; ///< in posting order
    bool m_running = true;         ///< from the start, so that a `stop` before the first `run` is not lost
    bool m_hasRun = false;
    bool m_inMessage = false;
};

} // namespace kelo
