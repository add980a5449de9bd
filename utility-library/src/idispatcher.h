#pragma once

#include <chrono>
#include <functional>

namespace kelo {

/// Runs functions, called messages, one at a time on one thread. Of the messages that are due, the one posted first
/// runs first, whatever their due times. Any thread may post, stop and shut down.
class IDispatcher {
public:
    virtual ~IDispatcher() = default;

    /// Runs messages on the calling thread until stopped.
    virtual void run() = 0;

    virtual void post(std::function<void()> function) = 0;

    /// Seconds and minutes convert by themselves.
    virtual void postDelayed(std::chrono::milliseconds delay, std::function<void()> function) = 0;

    /// Ends `run` after the current message. Before the first `run`, it makes that one return at once.
    virtual void stop() = 0;

    /// Drops every queued message.
    virtual void clear() = 0;

    /// The number of messages, the running one included.
    virtual unsigned size() = 0;

    /// Stops once the messages that are already due have run. Not for signal handlers: it locks and allocates.
    virtual void shutdown() = 0;
};

} // namespace kelo
