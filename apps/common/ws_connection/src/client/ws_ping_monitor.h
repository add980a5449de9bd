#pragma once

#include "client/ws_config.h"
#include "guarded.h"
#include "helpers/timer.h"

namespace oxa {

/// A moment on two clocks. Ages come from the monotonic one, so that setting the time drops no session.
struct PingTime {
    std::uint64_t epoch_seconds; ///< for the log
    std::chrono::steady_clock::time_point monotonic;

    /// In whole seconds.
    std::chrono::seconds since(const PingTime& earlier) const
    {
        return std::chrono::floor<std::chrono::seconds>(monotonic - earlier.monotonic);
    }
};

/// Remembers the last ping, and shows it to a check at a fixed interval. For the connection's thread; the check runs
/// on a detached thread, which nothing here waits for.
class WsPingMonitor {
public:
    /// `last` is absent until a ping has arrived.
    using Check =
        std::function<void(const std::optional<PingTime>& last, const PingTime& now, std::chrono::seconds limit)>;

    explicit WsPingMonitor(const WsConfig& config);

    /// Checks at once and then at every interval, in place of an earlier start's check.
    void start(Check check);
    /// Also forgets the last ping.
    void stop();
    void set_last_ping_now();

private:
    using LastPing = RwLock<std::optional<PingTime>>;

    std::shared_ptr<LastPing> m_last_ping = std::make_shared<LastPing>();
    std::optional<StopSender> m_stop_sender;
    std::chrono::seconds m_interval;
    std::chrono::seconds m_is_error_after;
    bool m_enabled;
};

} // namespace oxa
