#include "outgoing_queue.h"

#include "guarded.h"

#include <deque>

namespace oxa {

namespace {

struct QueueState {
    std::deque<WsMessage> messages;
    bool closed = false;
    std::function<void()> wake;
};

} // namespace

struct OutgoingQueue {
    bool push(WsMessage message)
    {
        const auto locked = state.write();
        if (locked->closed)
            return false;
        locked->messages.push_back(std::move(message));
        if (locked->wake)
            locked->wake();
        return true;
    }

    void close()
    {
        const auto locked = state.write();
        if (!std::exchange(locked->closed, true) && locked->wake)
            locked->wake();
    }

    Mutex<QueueState> state;
};

struct WsSender::Producer {
    ~Producer() { queue->close(); }

    std::shared_ptr<OutgoingQueue> queue = std::make_shared<OutgoingQueue>();
};

Result<> WsSender::send(WsMessage message) const
{
    if (!m_producer || !m_producer->queue->push(std::move(message)))
        return failure("send failed because the queue is disconnected");
    return {};
}

void WsSender::close() const
{
    if (m_producer)
        m_producer->queue->close();
}

std::string WsSender::debug_form() const
{
    return m_producer && !m_producer->queue->state.write()->closed ? "WsSender(open)" : "WsSender(closed)";
}

WsReceiver::WsReceiver(WsSender& sender)
{
    sender.m_producer = std::make_shared<WsSender::Producer>();
    m_queue = sender.m_producer->queue;
}

WsReceiver::~WsReceiver()
{
    *m_queue->state.write() = {{}, true, {}};
}

void WsReceiver::on_change(std::function<void()> wake)
{
    m_queue->state.write()->wake = std::move(wake);
}

std::optional<WsMessage> WsReceiver::try_receive()
{
    const auto locked = m_queue->state.write();
    if (locked->messages.empty())
        return std::nullopt;
    WsMessage message = std::move(locked->messages.front());
    locked->messages.pop_front();
    return message;
}

bool WsReceiver::is_closed() const
{
    return m_queue->state.write()->closed;
}

} // namespace oxa
