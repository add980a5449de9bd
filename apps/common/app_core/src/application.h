#pragma once

#include "app_config.h"
#include "app_task.h"

namespace oxa {

/// Hosts the application tasks on one connection to the device-stack service. One thread.
class Application {
public:
    static constexpr std::chrono::seconds kReconnectPause{10};

    /// Creates and starts the tasks' listeners.
    Application(std::vector<SharedAppTask> tasks, std::unique_ptr<WsConnection> ws_connection,
                std::shared_ptr<const AppConfig> app_config,
                std::chrono::milliseconds reconnect_pause = kReconnectPause);

    /// Connects again and again, until a session ends without an error.
    void run();

private:
    /// One attempt and, if it fails, the recovery. True if the session ended without an error.
    bool connect();

    std::vector<SharedAppTask> m_tasks;
    WsListeners m_listeners;
    std::unique_ptr<WsConnection> m_ws_connection;
    std::shared_ptr<const AppConfig> m_app_config;
    std::chrono::milliseconds m_reconnect_pause;
};

} // namespace oxa
