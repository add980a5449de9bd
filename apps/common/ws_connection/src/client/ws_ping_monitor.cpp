#include "client/ws_ping_monitor.h"

#include "logging.h"

#include <algorithm>

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_ws_connection::client::ws_ping_monitor";
constexpr std::uint16_t kShortestIntervalSeconds = 1;

std::optional<PingTime> read_clocks(std::string_view operation)
{
    using namespace std::chrono;
    const auto wall = floor<seconds>(system_clock::now().time_since_epoch()).count();
    if (wall < 0) {
        LOG(Error, "WsPingMonitor::{} - Error: the clock is before the epoch", operation);
        return std::nullopt;
    }
    return PingTime{static_cast<std::uint64_t>(wall), steady_clock::now()};
}

} // namespace

WsPingMonitor::WsPingMonitor(const WsConfig& config)
    : m_interval(std::max(config.ping_monitor_interval, kShortestIntervalSeconds)),
      m_is_error_after(config.ping_monitor_is_error_after), m_enabled(config.ping_monitor_enabled)
{
}

void WsPingMonitor::start(Check check)
{
    LOG(Debug, "WsPingMonitor::start - Enabled: {}", m_enabled);
    if (!m_enabled)
        return;

    const auto tick = [check = std::move(check), last_ping = m_last_ping, limit = m_is_error_after] {
        LOG(Debug, "WsPingMonitor::start - Interval Executed");
        if (const auto now = read_clocks("start"))
            check(*last_ping->read(), *now, limit);
    };
    StopReceiver stop;
    m_stop_sender.emplace(stop);
    spawn_detached([interval = m_interval, stop = std::move(stop), tick] { run_interval(interval, stop, tick); });
}

void WsPingMonitor::stop()
{
    LOG(Debug, "WsPingMonitor::stop - Enabled: {}", m_enabled);
    if (!m_enabled)
        return;

    if (m_stop_sender && !m_stop_sender->send())
        LOG(Error, "WsPingMonitor::stop - Error: the stop channel is disconnected");
    m_last_ping = std::make_shared<LastPing>();
    m_stop_sender.reset();
}

void WsPingMonitor::set_last_ping_now()
{
    LOG(Debug, "WsPingMonitor::set_last_ping_now - Enabled: {}", m_enabled);
    if (!m_enabled)
        return;

    if (const auto now = read_clocks("set_last_ping_now"))
        *m_last_ping->write() = now;
}

} // namespace oxa
