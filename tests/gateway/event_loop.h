#pragma once

#include "support/eventually.h"
#include "uniquefd.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace test::gateway {

using Clock = std::chrono::steady_clock;

/// The gateway's one thread and its one lock. Handlers and timers run under the lock, in real time; a test's thread
/// enters through `locked` and `await`. Everything else in this folder expects the lock to be held.
class EventLoop {
public:
    EventLoop();
    ~EventLoop() { stop(); }

    /// Without the lock.
    void start();
    void stop();

    void watch(int fd, std::function<void()> onReadable);
    void unwatch(int fd);
    void at(Clock::time_point time, std::function<void()> function);
    void after(Clock::duration delay, std::function<void()> function) { at(Clock::now() + delay, std::move(function)); }

    template <class Function>
    auto locked(Function function)
    {
        const std::lock_guard lock(m_mutex);
        return function();
    }

    /// Whether `condition`, which runs under the lock, comes to hold within `patience`.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds patience);
    /// As `waitFor`, but throws "waited in vain for <what>".
    void await(std::string_view what, const std::function<bool()>& condition, std::chrono::milliseconds patience);

private:
    void run();
    void wake();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, std::function<void()>> m_watches;
    std::multimap<Clock::time_point, std::function<void()>> m_timers;
    kelo::UniqueFd m_wakeUp;
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace test::gateway
