#include "dispatcher.h"

#include "tracing.h"

#include <algorithm>
#include <utility>

namespace kelo {

using namespace std::chrono_literals;

Dispatcher::Dispatcher()
{
    TRACE_TAG(Verbose, kDispatcher) << "create dispatcher";
}

Dispatcher::~Dispatcher()
{
    TRACE_TAG(Verbose, kDispatcher) << "destroy dispatcher";
    dropMessages();
}

void Dispatcher::run()
{
    TRACE_TAG(Verbose, kDispatcher) << "entering dispatcher loop";
    {
        const std::lock_guard lock(m_mutex);
        if (std::exchange(m_hasRun, true))
            m_running = true;
    }
    while (const auto function = awaitMessage()) {
        TRACE_TAG(Verbose, kDispatcher) << "got message";
        try {
            function();
        } catch (const std::exception& error) {
            TRACE(Error) << "message dropped after an exception" << Trace::Value("what", error.what());
        }
    }
    TRACE_TAG(Verbose, kDispatcher) << "exiting dispatcher loop";
}

/// The next message to run; empty once stopped.
std::function<void()> Dispatcher::awaitMessage()
{
    std::unique_lock lock(m_mutex);
    m_inMessage = false;
    while (m_running) {
        const auto now = Clock::now();
        auto wakeUp = Clock::time_point::max();
        for (auto message = m_messages.begin(); message != m_messages.end(); ++message) {
            if (message->dueTime <= now) {
                auto function = std::move(message->function);
                m_messages.erase(message);
                m_inMessage = true;
                return function;
            }
            wakeUp = std::min(wakeUp, message->dueTime);
        }
        if (m_messages.empty())
            m_condition.wait(lock);
        else
            m_condition.wait_until(lock, wakeUp);
    }
    return {};
}

void Dispatcher::post(std::function<void()> function)
{
    TRACE_TAG(Verbose, kDispatcher) << "post message";
    enqueue(0ms, std::move(function));
}

void Dispatcher::postDelayed(std::chrono::milliseconds delay, std::function<void()> function)
{
    TRACE_TAG(Debug, kDispatcher) << "post delayed";
    enqueue(delay, std::move(function));
}

void Dispatcher::enqueue(std::chrono::milliseconds delay, std::function<void()> function)
{
    if (!function)
        return;
    // Notified under the lock: once it is released the message may run, and its outcome may destroy the dispatcher.
    const std::lock_guard lock(m_mutex);
    m_messages.push_back({Clock::now() + delay, std::move(function)});
    m_condition.notify_one();
}

void Dispatcher::stop()
{
    const std::lock_guard lock(m_mutex);
    m_running = false;
    m_condition.notify_one();
}

void Dispatcher::clear()
{
    TRACE_TAG(Verbose, kDispatcher) << "clear";
    dropMessages();
}

/// Destroys the messages outside the lock, since what they own may post from its destructor.
void Dispatcher::dropMessages()
{
    for (;;) {
        std::list<Message> dropped;
        const std::lock_guard lock(m_mutex);
        if (m_messages.empty())
            return;
        dropped.swap(m_messages);
    }
}

unsigned Dispatcher::size()
{
    TRACE_TAG(Verbose, kDispatcher) << "size";
    const std::lock_guard lock(m_mutex);
    return m_messages.size() + (m_inMessage ? 1 : 0);
}

void Dispatcher::shutdown()
{
    post([this] { stop(); });
}

} // namespace kelo
