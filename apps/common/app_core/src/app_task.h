#pragma once

#include "client/ws_connection.h"

namespace oxa {

/// One hosted application.
class AppTask {
public:
    virtual ~AppTask() = default;

    /// The framework does not call it.
    virtual void init() = 0;
    /// Called once; the framework starts the listener. Setting `close_requested` makes the program end with the
    /// current session, instead of reconnecting.
    virtual std::shared_ptr<WsListener> create_listener(SharedFlag close_requested) = 0;
};

using SharedAppTask = std::shared_ptr<Mutex<std::unique_ptr<AppTask>>>;

} // namespace oxa
