#include "client/ws_stream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <algorithm>

namespace oxa {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using boost::system::error_code;
using TlsSocket = asio::ssl::stream<tcp::socket>;

/// How long a session may take to end once either side has closed it. The peer may be dead, and neither take what is
/// left to send nor hang up.
constexpr std::chrono::milliseconds kFarewell{500};
constexpr std::size_t kControlPayloadBytes = 125;

std::vector<std::string> header_names(const websocket::response_type& answer)
{
    // Beast keeps equal names together, at the place of the first.
    std::vector<std::string> names;
    for (const auto& header : answer) {
        std::string& name = names.emplace_back(header.name_string());
        std::ranges::transform(name, name.begin(), [](unsigned char letter) { return std::tolower(letter); });
    }
    return names;
}

template <class Socket>
class BeastStream : public WsStream {
public:
    template <class... Arguments>
    explicit BeastStream(Arguments&... arguments) : m_stream(m_io, arguments...)
    {
    }

    Socket& socket() { return m_stream.next_layer(); }

    Result<> adopt(kelo::UniqueFd descriptor)
    {
        error_code error;
        if (boost::beast::get_lowest_layer(m_stream).assign(tcp::v4(), descriptor.get(), error))
            return failure(error.message());
        std::ignore = descriptor.release();
        return {};
    }

    Result<HandshakeAnswer> handshake(const Uri& uri) override
    {
        m_stream.auto_fragment(false);

        websocket::response_type answer;
        error_code error;
        m_stream.handshake(answer, uri.authority, uri.path_and_query, error);
        if (error)
            return failure(error.message());
        return HandshakeAnswer{answer.result_int(), std::string(http::obsolete_reason(answer.result())),
                               header_names(answer)};
    }

    Result<> run(WsReceiver& outgoing, const Receive& receive) override
    {
        m_outgoing = &outgoing;
        m_receive = receive;
        m_stream.control_callback([this](websocket::frame_type type, boost::beast::string_view payload) {
            on_control(type, std::string(payload));
        });
        outgoing.on_change([this] { asio::post(m_io, [this] { forward(); }); });

        forward();
        read();
        m_io.run();

        outgoing.on_change({});
        return m_outcome;
    }

private:
    void read()
    {
        m_stream.async_read(m_buffer, [this](error_code error, std::size_t) {
            if (error) {
                if (!m_closing)
                    m_outcome = failure(error.message());
                m_io.stop();
                return;
            }
            deliver(m_stream.got_text() ? WsMessage::Kind::Text : WsMessage::Kind::Binary,
                    boost::beast::buffers_to_string(m_buffer.data()));
            m_buffer.clear();
            read();
        });
    }

    void on_control(websocket::frame_type type, std::string payload)
    {
        if (type == websocket::frame_type::close) {
            deliver(WsMessage::Kind::Close, std::move(payload));
            m_closing = true;
            start_farewell();
        } else {
            deliver(type == websocket::frame_type::ping ? WsMessage::Kind::Ping : WsMessage::Kind::Pong,
                    std::move(payload));
        }
    }

    void deliver(WsMessage::Kind kind, std::string payload)
    {
        if (!m_closing)
            m_receive({kind, std::move(payload)});
    }

    void forward()
    {
        // Asked first: a queue that is closed and then found empty has ended.
        const bool closed = m_outgoing->is_closed();
        if (closed)
            start_farewell();
        if (m_sending || m_closing)
            return;

        m_sending = m_outgoing->try_receive();
        if (m_sending)
            send(*m_sending);
        else if (closed)
            close();
    }

    void send(const WsMessage& message)
    {
        const auto sent = [this](error_code error, std::size_t = 0) {
            m_sending.reset();
            if (error)
                m_io.stop();
            else
                forward();
        };
        const auto control_payload = [&] {
            return websocket::ping_data(message.payload.data(), std::min(message.payload.size(), kControlPayloadBytes));
        };

        switch (message.kind) {
        case WsMessage::Kind::Text:
        case WsMessage::Kind::Binary:
            m_stream.text(message.kind == WsMessage::Kind::Text);
            return m_stream.async_write(asio::buffer(message.payload), sent);
        case WsMessage::Kind::Ping:
            return m_stream.async_ping(control_payload(), sent);
        case WsMessage::Kind::Pong:
            return m_stream.async_pong(control_payload(), sent);
        case WsMessage::Kind::Close:
            return close();
        }
    }

    void start_farewell()
    {
        if (std::exchange(m_leaving, true))
            return;
        m_farewell.expires_after(kFarewell);
        m_farewell.async_wait([this](error_code) { m_io.stop(); });
    }

    void close()
    {
        m_closing = true;
        m_stream.async_close(websocket::close_reason(), [this](error_code) { m_io.stop(); });
    }

    // Operations that are still pending go with the context, unfinished.
    asio::io_context m_io;
    websocket::stream<Socket, false> m_stream;
    asio::steady_timer m_farewell{m_io};
    boost::beast::flat_buffer m_buffer;
    WsReceiver* m_outgoing = nullptr;
    Receive m_receive;
    std::optional<WsMessage> m_sending;
    bool m_leaving = false; ///< the farewell's time is running
    bool m_closing = false; ///< either side has sent its close message
    Result<> m_outcome;
};

} // namespace

Result<std::unique_ptr<WsStream>> WsStream::plain(kelo::UniqueFd socket)
{
    auto stream = std::make_unique<BeastStream<tcp::socket>>();
    if (const auto adopted = stream->adopt(std::move(socket)); !adopted)
        return failure(adopted.error());
    return {std::move(stream)};
}

Result<std::unique_ptr<WsStream>> WsStream::tls(kelo::UniqueFd socket, const TlsConfig& config)
{
    // Asio releases one reference; the connection takes another of its own.
    SSL_CTX_up_ref(config.context());
    asio::ssl::context context(config.context());
    auto stream = std::make_unique<BeastStream<TlsSocket>>(context);
    if (const auto adopted = stream->adopt(std::move(socket)); !adopted)
        return failure(adopted.error());

    SSL* const connection = stream->socket().native_handle();
    if (!SSL_set_tlsext_host_name(connection, kTlsServerName))
        return failure("cannot set the TLS server name");

    error_code error;
    stream->socket().handshake(TlsSocket::client, error);
    if (!error)
        return {std::move(stream)};
    const long verdict = SSL_get_verify_result(connection);
    const bool rejected = verdict != X509_V_OK && SSL_get_verify_mode(connection) != SSL_VERIFY_NONE;
    return failure(rejected ? error.message() + ": " + X509_verify_cert_error_string(verdict) : error.message());
}

} // namespace oxa
