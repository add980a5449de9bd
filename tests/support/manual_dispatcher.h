#pragma once

#include "idispatcher.h"

#include <condition_variable>
#include <list>
#include <mutex>

namespace test {

/// A dispatcher whose clock stands still until the test moves it. While it exists, the delays of `kelo::TimeHelper`
/// follow it too. Messages run on the test's thread; any thread may post.
class ManualDispatcher : public kelo::IDispatcher {
public:
    ManualDispatcher();
    ~ManualDispatcher() override;

    /// Runs what is due, and what that posts, until nothing is.
    void run() override;

    /// Moves the clock on, stopping at each due time on the way to run what is due there.
    void advance(std::chrono::milliseconds duration);

    /// Runs what other threads post, without moving the clock, until `done` holds. False after `patience` of real time.
    [[nodiscard]] bool runUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds patience = std::chrono::seconds(20));

    /// How far the clock has been moved.
    std::chrono::milliseconds now();
    bool isStopped();

    void post(std::function<void()> function) override;
    void postDelayed(std::chrono::milliseconds delay, std::function<void()> function) override;
    void stop() override;
    void clear() override;
    unsigned size() override;
    void shutdown() override;

private:
    struct Message {
        std::chrono::milliseconds dueTime;
        std::function<void()> function;
    };

    std::function<void()> takeDueMessage();
    bool hasDueMessage() const;

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::list<Message> m_messages;
    std::chrono::milliseconds m_now{};
    bool m_stopped = false;
};

} // namespace test
