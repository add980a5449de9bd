#pragma once

#include "uniquefd.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <vector>

namespace ruv {

/// Waits until one of several descriptors is readable, or until it is woken. Any thread.
class Waiter {
public:
    /// Throws std::system_error.
    Waiter();

    void add(int descriptor);
    void remove(int descriptor);

    void wait(std::chrono::milliseconds patience);

    /// Ends the current wait and every later one.
    void wake();

private:
    kelo::UniqueFd m_poller;
    kelo::UniqueFd m_wakeUp;
};

/// A forked copy of this process that runs one function. It has none of the parent's signal handlers, and of its
/// descriptors only the standard ones and those named. It runs no destructors, and it dies with the thread that forked.
class ChildProcess {
public:
    /// Returns only in the parent. `waiter` outlives this object, and wakes once the child has ended.
    /// Throws std::system_error.
    ChildProcess(const std::function<void()>& body, std::vector<int> keptDescriptors, Waiter& waiter);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    /// Kills the child and collects it. One that is stuck in a driver is collected later, in the background.
    ~ChildProcess();

    bool hasEnded() const;

private:
    Waiter& m_waiter;
    kelo::UniqueFd m_lifeline; ///< a pipe whose other end only the child holds
    pid_t m_pid = -1;
};

} // namespace ruv
