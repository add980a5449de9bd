#pragma once

#include "result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace oxa {

struct WsMessage {
    enum class Kind { Text, Binary, Ping, Pong, Close };

    Kind kind;
    std::string payload;
};

struct OutgoingQueue;

/// A producer's handle on the unbounded outgoing queue of one session, and never of a later one. Any thread; never
/// waits. The queue closes when its last handle goes.
class WsSender {
public:
    /// A handle on no queue.
    WsSender() = default;

    /// Fails once the queue is closed or its consumer has gone.
    Result<> send(WsMessage message) const;
    /// What has been queued is still delivered.
    void close() const;

    std::string debug_form() const;

private:
    friend class WsReceiver;
    struct Producer;

    std::shared_ptr<Producer> m_producer;
};

/// The consumer's end of an outgoing queue. Destruction closes the queue and discards its messages.
class WsReceiver {
public:
    /// Makes a new queue, and turns `sender` into its first handle.
    explicit WsReceiver(WsSender& sender);
    WsReceiver(const WsReceiver&) = delete;
    WsReceiver& operator=(const WsReceiver&) = delete;
    ~WsReceiver();

    /// `wake` runs when a message is queued or the queue closes: on the producer's thread, with the queue locked.
    void on_change(std::function<void()> wake);

    std::optional<WsMessage> try_receive();
    bool is_closed() const;

private:
    std::shared_ptr<OutgoingQueue> m_queue;
};

} // namespace oxa
