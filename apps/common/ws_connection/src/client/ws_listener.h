#pragma once

#include "outgoing_queue.h"

#include <variant>
#include <vector>

namespace oxa {

struct OnOpen {
    WsSender sender;
    std::string instance_id;
};

struct OnClose {};

struct OnMessage {
    WsSender sender;
    std::string text;
};

struct OnError {
    std::string text;
};

/// What happens on a session.
struct WsEvent : std::variant<OnOpen, OnClose, OnMessage, OnError> {
    using variant::variant;

    std::string debug_form() const;
};

/// Receives a connection's events. All three calls come from the connection's thread and must return quickly.
class WsListener {
public:
    virtual ~WsListener() = default;

    virtual void notify(WsEvent event) = 0;
    /// Called in turn, any number of times.
    virtual void start() = 0;
    virtual void stop() = 0;
};

using WsListeners = std::vector<std::shared_ptr<WsListener>>;

} // namespace oxa
