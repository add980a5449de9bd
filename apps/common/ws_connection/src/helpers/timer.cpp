#include "helpers/timer.h"

#include <condition_variable>
#include <mutex>

namespace oxa {

struct StopChannel {
    /// Whether it was stopped within `time`.
    bool wait_for(std::chrono::milliseconds time)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, time, [this] { return stopped; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
};

StopSender::StopSender(StopReceiver& receiver)
{
    receiver = std::make_shared<StopChannel>();
    m_channel = receiver;
}

bool StopSender::send()
{
    const auto channel = m_channel.lock();
    if (!channel)
        return false;
    const std::lock_guard lock(channel->mutex);
    channel->stopped = true;
    channel->changed.notify_one();
    return true;
}

void run_interval(std::chrono::milliseconds interval, const StopReceiver& stop, const std::function<void()>& tick)
{
    do {
        tick();
    } while (!stop->wait_for(interval));
}

} // namespace oxa
