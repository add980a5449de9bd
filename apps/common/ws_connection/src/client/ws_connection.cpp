#include "client/ws_connection.h"

#include "ipv4.h"
#include "logging.h"

#include <fcntl.h>
#include <sys/socket.h>

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_ws_connection::client::ws_connection";

std::string last_system_error()
{
    return std::generic_category().message(errno);
}

void print_header_info(const HandshakeAnswer& answer)
{
    LOG(Info, "WsConnection::print_header_info - Connected to the server");
    LOG(Info, "WsConnection::print_header_info - Response HTTP code: {} {}", answer.status, answer.reason);
    LOG(Info, "WsConnection::print_header_info - Response contains the following headers:");
    for (const std::string& name : answer.header_names)
        LOG(Info, "WsConnection::print_header_info - * {}", name);
}

} // namespace

WsConnection::WsConnection(TlsConfig tls_config, WsConfig config, std::string instance_id)
    : m_tls_config(std::move(tls_config)), m_config(std::move(config)), m_instance_id(std::move(instance_id)),
      m_ping_monitor(m_config)
{
}

Result<> WsConnection::connect()
{
    disconnect();
    *m_ping_error = false;
    *m_close_requested = false;

    const auto address = kelo::toSocketAddress(m_config.ip, m_config.port);
    if (!address)
        return failure("invalid IPv4 address syntax");

    const auto uri = Uri::parse(m_config.get_full_url());
    if (!uri)
        return failure(uri.error());

    kelo::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return failure(last_system_error());

    auto stream = open_stream(std::move(socket));
    if (!stream)
        return failure(stream.error());
    return connect_ws(std::move(*stream), *uri);
}

void WsConnection::disconnect()
{
    *m_close_requested = true;
    stop_ping_pong_monitor();
    m_sender = {};
    if (m_socket && shutdown(m_socket.get(), SHUT_RDWR) != 0)
        LOG(Error, "disconnect - {}", last_system_error());
    m_socket.reset();
}

Result<std::unique_ptr<WsStream>> WsConnection::open_stream(kelo::UniqueFd socket)
{
    if (!m_config.use_wss)
        return WsStream::plain(std::move(socket));
    m_socket.reset(fcntl(socket.get(), F_DUPFD_CLOEXEC, 0));
    return WsStream::tls(std::move(socket), m_tls_config);
}

Result<> WsConnection::connect_ws(std::unique_ptr<WsStream> stream, const Uri& uri)
{
    const auto answer = stream->handshake(uri);
    if (!answer)
        return failure(answer.error());
    print_header_info(*answer);

    {
        WsReceiver outgoing(m_sender);
        notify_listeners(OnOpen{m_sender, m_instance_id});
        const auto reading = stream->run(outgoing, [this](WsMessage message) { process_message(std::move(message)); });
        if (!reading)
            LOG(Error, "connect_ws - {}", reading.error());
    }
    stream.reset();
    return finish_session(!*m_close_requested || *m_ping_error);
}

void WsConnection::process_message(WsMessage message)
{
    switch (message.kind) {
    case WsMessage::Kind::Text:
        notify_listeners(OnMessage{m_sender, std::move(message.payload)});
        break;
    case WsMessage::Kind::Close:
        notify_listeners(OnClose{});
        break;
    case WsMessage::Kind::Ping:
        if (m_config.ping_monitor_enabled)
            m_ping_monitor.set_last_ping_now();
        // On top of the pong that echoes the ping.
        if (const auto sent = m_sender.send({WsMessage::Kind::Pong, m_instance_id}); !sent)
            LOG(Error, "process_message - {}", sent.error());
        break;
    case WsMessage::Kind::Binary:
    case WsMessage::Kind::Pong:
        break;
    }
}

Result<> WsConnection::finish_session(bool is_error)
{
    if (is_error)
        notify_listeners(OnError{"Error in WebSocket Communication"});
    notify_listeners(OnClose{});
    return is_error ? failure("Error in connection.") : Result<>();
}

void WsConnection::notify_listeners(const WsEvent& event)
{
    for (const auto& listener : m_listeners) {
        if (std::holds_alternative<OnClose>(event))
            stop_ping_pong_monitor();
        listener->notify(event);
        if (std::holds_alternative<OnOpen>(event))
            start_ping_pong_monitor();
    }
}

void WsConnection::start_ping_pong_monitor()
{
    LOG(Debug, "WsConnection::start_ping_pong_monitor - Enabled: {}", m_config.ping_monitor_enabled);
    if (!m_config.ping_monitor_enabled)
        return;

    m_ping_monitor.start([sender = m_sender, ping_error = m_ping_error](
                             const std::optional<PingTime>& last, const PingTime& now, std::chrono::seconds limit) {
        LOG(Debug, "WsConnection::start_ping_pong_monitor - Interval Executed");
        if (!last || now.since(*last) <= limit)
            return;
        LOG(Error,
            "WsConnection::start_ping_pong_monitor - Connection has Error - Last Ping: {}, Timestamp: {}, "
            "Max Allowed: {}",
            last->epoch_seconds, now.epoch_seconds, limit.count());
        *ping_error = true;
        sender.close();
    });
}

void WsConnection::stop_ping_pong_monitor()
{
    LOG(Debug, "WsConnection::stop_ping_pong_monitor - Enabled: {}", m_config.ping_monitor_enabled);
    if (m_config.ping_monitor_enabled)
        m_ping_monitor.stop();
}

} // namespace oxa
