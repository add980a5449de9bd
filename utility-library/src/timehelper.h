#pragma once

#include "idispatcher.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kelo {

/// The process-wide timer service. Functions run one after the other on the thread "timehelper", so they should do
/// little more than post to a dispatcher. Any thread may add and release delays.
class TimeHelper {
public:
    struct TimerDelayType {
        std::function<void()> callback;
        std::optional<std::chrono::milliseconds> interval;
    };

    /// Owning the handle is owning the delay: releasing or overwriting its last copy cancels it.
    using Handle = std::shared_ptr<TimerDelayType>;

    static TimeHelper& instance();

    [[nodiscard]] Handle addDelay(std::chrono::milliseconds delay, std::function<void()> callback);
    [[nodiscard]] Handle addRepeatingDelay(std::chrono::milliseconds interval, std::function<void()> callback);

    /// Releasing a handle does not stop a function that has already begun. This waits for it, so a destructor that
    /// has released its handles knows that none of them still runs. Hold no lock that a timer function takes.
    void awaitRunningCallback();

    /// Delays added from now on follow that executor's clock and run on it; null returns to the timer thread.
    void runOn(IDispatcher* executor);

    /// Ends the thread without waiting for it.
    void stop();

private:
    using Clock = std::chrono::steady_clock;

    TimeHelper();
    ~TimeHelper();

    Handle add(std::chrono::milliseconds delay, TimerDelayType content);
    void loop();
    void runEarliest(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::condition_variable m_callbackEnded;
    std::multimap<Clock::time_point, std::weak_ptr<TimerDelayType>> m_allDelays;
    IDispatcher* m_executor = nullptr;
    std::uint64_t m_callbacksBegun = 0;
    std::uint64_t m_callbacksEnded = 0;
    bool m_running = true;
    std::thread m_thread;
};

} // namespace kelo
