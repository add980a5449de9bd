#include "application.h"

#include <thread>

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_app_core::application";

} // namespace

Application::Application(std::vector<SharedAppTask> tasks, std::unique_ptr<WsConnection> ws_connection,
                         std::shared_ptr<const AppConfig> app_config, std::chrono::milliseconds reconnect_pause)
    : m_tasks(std::move(tasks)), m_ws_connection(std::move(ws_connection)), m_app_config(std::move(app_config)),
      m_reconnect_pause(reconnect_pause)
{
    for (const SharedAppTask& task : m_tasks) {
        m_listeners.push_back((*task->write())->create_listener(m_ws_connection->close_requested()));
        m_listeners.back()->start();
    }
    m_ws_connection->set_listeners(m_listeners);
}

void Application::run()
{
    while (!connect()) {
    }
}

bool Application::connect()
{
    const auto session = m_ws_connection->connect();
    if (session) {
        LOG(Info, "connect - We Close App ...");
        return true;
    }

    LOG(Error, "connect - Disconnected with error: {}", session.error());
    m_ws_connection->disconnect();
    for (const auto& listener : m_listeners)
        listener->stop();
    std::this_thread::sleep_for(m_reconnect_pause);
    for (const auto& listener : m_listeners)
        listener->start();
    return false;
}

} // namespace oxa
