#include "timehelper.h"

#include "threadname.h"
#include "tracing.h"

namespace kelo {

namespace {

void scheduleOn(IDispatcher& executor, std::chrono::milliseconds delay, std::weak_ptr<TimeHelper::TimerDelayType> entry)
{
    executor.postDelayed(delay, [&executor, entry] {
        const auto alive = entry.lock();
        if (!alive)
            return;
        alive->callback();
        if (alive->interval)
            scheduleOn(executor, *alive->interval, entry);
    });
}

} // namespace

TimeHelper& TimeHelper::instance()
{
    static TimeHelper timeHelper;
    return timeHelper;
}

TimeHelper::TimeHelper() : m_thread([this] { loop(); }) {}

TimeHelper::~TimeHelper()
{
    stop();
    TRACE_TAG(Debug, kTimeHelper) << "timehelper closing";
    m_thread.join();
    TRACE_TAG(Debug, kTimeHelper) << "timehelper closed";
}

TimeHelper::Handle TimeHelper::addDelay(std::chrono::milliseconds delay, std::function<void()> callback)
{
    return add(delay, {std::move(callback), std::nullopt});
}

TimeHelper::Handle TimeHelper::addRepeatingDelay(std::chrono::milliseconds interval, std::function<void()> callback)
{
    return add(interval, {std::move(callback), interval});
}

TimeHelper::Handle TimeHelper::add(std::chrono::milliseconds delay, TimerDelayType content)
{
    if (!content.callback)
        return nullptr;

    auto handle = std::make_shared<TimerDelayType>(std::move(content));
    const std::lock_guard lock(m_mutex);
    if (m_executor) {
        scheduleOn(*m_executor, delay, handle);
    } else {
        m_allDelays.emplace(Clock::now() + delay, handle);
        m_wakeUp.notify_one();
    }
    return handle;
}

void TimeHelper::awaitRunningCallback()
{
    if (std::this_thread::get_id() == m_thread.get_id())
        return;
    std::unique_lock lock(m_mutex);
    m_callbackEnded.wait(lock, [this, begun = m_callbacksBegun] { return m_callbacksEnded >= begun; });
}

void TimeHelper::runOn(IDispatcher* executor)
{
    const std::lock_guard lock(m_mutex);
    m_executor = executor;
}

void TimeHelper::stop()
{
    const std::lock_guard lock(m_mutex);
    m_running = false;
    m_wakeUp.notify_one();
}

void TimeHelper::loop()
{
    setThreadName("timehelper");
    TRACE_TAG(Debug, kTimeHelper) << "timehelper thread started";

    std::unique_lock lock(m_mutex);
    while (m_running) {
        if (m_allDelays.empty()) {
            m_wakeUp.wait(lock);
        } else if (m_allDelays.begin()->second.expired()) {
            TRACE_TAG(Debug, kTimeHelper) << "time event occurred, but marked as disabled"
                                          << Trace::Value("m_allDelays.size()", m_allDelays.size());
            m_allDelays.erase(m_allDelays.begin());
        } else if (const auto due = m_allDelays.begin()->first; Clock::now() < due) {
            m_wakeUp.wait_until(lock, due);
        } else {
            runEarliest(lock);
        }
    }
}

void TimeHelper::runEarliest(std::unique_lock<std::mutex>& lock)
{
    const auto [due, entry] = *m_allDelays.begin();
    m_allDelays.erase(m_allDelays.begin());
    Handle delay = entry.lock();
    if (!delay)
        return;
    const auto interval = delay->interval;

    ++m_callbacksBegun;
    lock.unlock();
    delay->callback();
    delay.reset(); // perhaps the last owner, and what the function captured may use the timer in its destructor
    lock.lock();
    ++m_callbacksEnded;
    m_callbackEnded.notify_all();

    if (interval)
        m_allDelays.emplace(due + *interval, entry);
    else
        TRACE_TAG(Verbose, kTimeHelper) << "delay time event occurred";
}

} // namespace kelo
