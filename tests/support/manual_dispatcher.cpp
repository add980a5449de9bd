#include "support/manual_dispatcher.h"

#include "timehelper.h"

#include <algorithm>

namespace test {

using namespace std::chrono_literals;

ManualDispatcher::ManualDispatcher()
{
    kelo::TimeHelper::instance().runOn(this);
}

ManualDispatcher::~ManualDispatcher()
{
    kelo::TimeHelper::instance().runOn(nullptr);
    clear();
}

void ManualDispatcher::run()
{
    while (const auto function = takeDueMessage())
        function();
}

void ManualDispatcher::advance(std::chrono::milliseconds duration)
{
    const auto end = now() + duration;
    for (run(); now() < end; run()) {
        const std::lock_guard lock(m_mutex);
        auto next = end;
        for (const Message& message : m_messages)
            next = std::min(next, message.dueTime);
        m_now = m_stopped ? end : std::max(m_now, next);
    }
}

bool ManualDispatcher::runUntil(const std::function<bool()>& done, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (run(); !done(); run()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // `done` may also depend on something that posts nothing.
        std::unique_lock lock(m_mutex);
        m_posted.wait_for(lock, 5ms, [this] { return hasDueMessage(); });
    }
    return true;
}

bool ManualDispatcher::hasDueMessage() const
{
    return !m_stopped && std::ranges::any_of(m_messages, [this](const Message& m) { return m.dueTime <= m_now; });
}

std::function<void()> ManualDispatcher::takeDueMessage()
{
    const std::lock_guard lock(m_mutex);
    const auto due = std::ranges::find_if(m_messages, [this](const Message& m) { return m.dueTime <= m_now; });
    if (m_stopped || due == m_messages.end())
        return {};
    auto function = std::move(due->function);
    m_messages.erase(due);
    return function;
}

std::chrono::milliseconds ManualDispatcher::now()
{
    const std::lock_guard lock(m_mutex);
    return m_now;
}

bool ManualDispatcher::isStopped()
{
    const std::lock_guard lock(m_mutex);
    return m_stopped;
}

void ManualDispatcher::post(std::function<void()> function)
{
    postDelayed(0ms, std::move(function));
}

void ManualDispatcher::postDelayed(std::chrono::milliseconds delay, std::function<void()> function)
{
    const std::lock_guard lock(m_mutex);
    m_messages.push_back({m_now + delay, std::move(function)});
    m_posted.notify_one();
}

void ManualDispatcher::stop()
{
    const std::lock_guard lock(m_mutex);
    m_stopped = true;
}

void ManualDispatcher::clear()
{
    while (size() > 0) {
        std::list<Message> dropped;
        const std::lock_guard lock(m_mutex);
        dropped.swap(m_messages);
    }
}

unsigned ManualDispatcher::size()
{
    const std::lock_guard lock(m_mutex);
    return m_messages.size();
}

void ManualDispatcher::shutdown()
{
    post([this] { stop(); });
}

} // namespace test
