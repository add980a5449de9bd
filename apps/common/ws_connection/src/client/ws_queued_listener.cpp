#include "client/ws_queued_listener.h"

#include "logging.h"
#include "waiting_queue.h"

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_ws_connection::client::ws_queued_listener";

} // namespace

struct WsQueuedListener::Delivery {
    void run(const std::atomic<bool>& running)
    {
        const std::lock_guard lock(turn);
        while (auto event = queue.wait_pop(running))
            callback(std::move(*event));
        LOG(Error, "WsQueuedListener::start - Listener from Queue - loop is stopped");
    }

    Callback callback;
    WaitingQueue queue;
    std::mutex turn; ///< makes a new thread wait until the callback on an earlier one has returned
};

WsQueuedListener::WsQueuedListener(Callback callback) : m_delivery(std::make_shared<Delivery>())
{
    m_delivery->callback = std::move(callback);
}

void WsQueuedListener::notify(WsEvent event)
{
    if (const auto* error = std::get_if<OnError>(&event)) {
        LOG(Error, "WsQueuedListener::notify - {}", error->text);
        return;
    }
    if (std::holds_alternative<OnClose>(event))
        LOG(Debug, "WsQueuedListener::notify - WebSocket is closed");
    m_delivery->queue.push(std::move(event));
}

void WsQueuedListener::start()
{
    stop();
    m_running = std::make_shared<std::atomic<bool>>(true);
    spawn_detached([delivery = m_delivery, running = m_running] { delivery->run(*running); });
}

void WsQueuedListener::stop()
{
    {
        const auto lock = m_delivery->queue.obtain_mutex_lock();
        *m_running = false;
    }
    m_delivery->queue.clear();
}

} // namespace oxa
