#include "gateway/event_loop.h"

#include "threadname.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <vector>

namespace test::gateway {

EventLoop::EventLoop() : m_wakeUp(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    watch(m_wakeUp.get(), [this] {
        eventfd_t count = 0;
        eventfd_read(m_wakeUp.get(), &count);
    });
}

void EventLoop::start()
{
    m_thread = std::thread(&EventLoop::run, this);
}

void EventLoop::stop()
{
    locked([this] { m_stopped = true; });
    wake();
    if (m_thread.joinable())
        m_thread.join();
}

void EventLoop::watch(int fd, std::function<void()> onReadable)
{
    m_watches[fd] = std::move(onReadable);
    wake();
}

void EventLoop::unwatch(int fd)
{
    m_watches.erase(fd);
    wake();
}

void EventLoop::at(Clock::time_point time, std::function<void()> function)
{
    const auto timer = m_timers.emplace(time, std::move(function));
    if (timer == m_timers.begin())
        wake();
}

bool EventLoop::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds patience)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, patience, condition);
}

void EventLoop::await(std::string_view what, const std::function<bool()>& condition, std::chrono::milliseconds patience)
{
    if (!waitFor(condition, patience))
        throw std::runtime_error("the gateway waited in vain for " + std::string(what));
}

void EventLoop::run()
{
    kelo::setThreadName("gateway");
    std::unique_lock lock(m_mutex);
    while (!m_stopped) {
        std::vector<pollfd> watched;
        for (const auto& [fd, handler] : m_watches)
            watched.push_back({fd, POLLIN, 0});
        long timeoutMs = -1;
        if (!m_timers.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_timers.begin()->first - Clock::now());
            timeoutMs = std::max(0L, left.count());
        }

        lock.unlock();
        m_changed.notify_all();
        poll(watched.data(), watched.size(), static_cast<int>(timeoutMs));
        lock.lock();

        for (const pollfd& entry : watched) {
            if (const auto watch = m_watches.find(entry.fd); entry.revents != 0 && watch != m_watches.end()) {
                const auto handler = watch->second; // it may unwatch itself
                handler();
            }
        }
        for (const auto now = Clock::now(); !m_timers.empty() && m_timers.begin()->first <= now;)
            m_timers.extract(m_timers.begin()).mapped()();
    }
}

void EventLoop::wake()
{
    eventfd_write(m_wakeUp.get(), 1);
}

} // namespace test::gateway
