#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace oxa {

struct StopChannel;
using StopReceiver = std::shared_ptr<StopChannel>;

/// The sending end of a stop channel. Destruction closes the channel, which stops its receiver too.
class StopSender {
public:
    /// Makes a new channel, and turns `receiver` into its other end.
    explicit StopSender(StopReceiver& receiver);
    StopSender(const StopSender&) = delete;
    StopSender& operator=(const StopSender&) = delete;
    ~StopSender() { send(); }

    /// False if the receiver has gone.
    bool send();

private:
    std::weak_ptr<StopChannel> m_channel;
};

/// Runs `tick` at once, and again `interval` after each run has finished, until it is stopped.
void run_interval(std::chrono::milliseconds interval, const StopReceiver& stop, const std::function<void()>& tick);

} // namespace oxa
