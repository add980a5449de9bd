#pragma once

#include "client/ws_listener.h"
#include "client/ws_ping_monitor.h"
#include "client/ws_stream.h"

namespace oxa {

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

/// The websocket client of the device-stack service: one session after another. One thread.
class WsConnection {
public:
    /// `instance_id` travels with every `OnOpen`, and is the payload of the connection's own pongs.
    WsConnection(TlsConfig tls_config, WsConfig config, std::string instance_id);

    /// Whoever sets it, on any thread, makes the end of the current session a success.
    SharedFlag close_requested() const { return m_close_requested; }
    /// Not while a session runs.
    void set_listeners(WsListeners listeners) { m_listeners = std::move(listeners); }

    /// Runs one whole session. It succeeds only if a close was requested and the pings had not stopped.
    Result<> connect();
    /// Clears what a session has left.
    void disconnect();

private:
    Result<std::unique_ptr<WsStream>> open_stream(kelo::UniqueFd socket);
    Result<> connect_ws(std::unique_ptr<WsStream> stream, const Uri& uri);
    void process_message(WsMessage message);
    Result<> finish_session(bool is_error);
    void notify_listeners(const WsEvent& event);
    void start_ping_pong_monitor();
    void stop_ping_pong_monitor();

    TlsConfig m_tls_config;
    WsSender m_sender;
    WsConfig m_config;
    std::string m_instance_id;
    SharedFlag m_close_requested = std::make_shared<std::atomic<bool>>(false);
    SharedFlag m_ping_error = std::make_shared<std::atomic<bool>>(false);
    WsPingMonitor m_ping_monitor;
    WsListeners m_listeners;
    kelo::UniqueFd m_socket; ///< a second handle on the socket of a TLS session
};

} // namespace oxa
