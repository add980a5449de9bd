#include "wire/websocket.h"

#include "threadname.h"
#include "wire/protocol.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fcntl.h>
#include <fmt/core.h>

#include <csignal>
#include <deque>
#include <map>
#include <thread>

namespace devlink {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using beast::error_code;
using namespace std::chrono_literals;

constexpr auto kHandshakeTimeout = 10s;
constexpr auto kCloseTimeout = 1s;
constexpr auto kPingInterval = 5s;
constexpr auto kFarewell = 500ms;
constexpr auto kAcceptRetryDelay = 100ms;
constexpr std::size_t kMaxBacklogBytes = 32 * 1024 * 1024;

tcp::endpoint serviceEndpoint()
{
    return {asio::ip::make_address(kHost), kPort};
}

/// One end of a websocket. Its pending operations keep it alive. Its I/O thread only.
class Peer : public std::enable_shared_from_this<Peer> {
public:
    using Opened = std::function<void()>;

    explicit Peer(tcp::socket socket) : m_stream(std::move(socket)), m_timer(m_stream.get_executor())
    {
        error_code ignored;
        m_stream.next_layer().set_option(tcp::no_delay(true), ignored);
        fcntl(m_stream.next_layer().native_handle(), F_SETFD, FD_CLOEXEC);
        m_stream.auto_fragment(false);
    }

    /// The client's handshake. `opened` is called only if it succeeds.
    void connect(Opened opened)
    {
        abortAfter(kHandshakeTimeout);
        m_stream.async_handshake(fmt::format("{}:{}", kHost, kPort), kPath, endOfHandshake(std::move(opened)));
    }

    /// The service's handshake. `opened` is called only if it succeeds.
    void accept(Opened opened)
    {
        abortAfter(kHandshakeTimeout);
        http::async_read(m_stream.next_layer(), m_buffer, m_upgrade,
                         [this, self = shared_from_this(), opened](error_code error, std::size_t) {
                             const std::string_view target(m_upgrade.target().data(), m_upgrade.target().size());
                             if (error)
                                 abort();
                             // Browsers send an Origin: no web page may reach the door through the panel's loopback.
                             else if (m_upgrade.count(http::field::origin) != 0)
                                 refuse("403 Forbidden");
                             else if (target.substr(0, target.find('?')) != kPath)
                                 refuse("404 Not Found");
                             else
                                 finishAccepting(opened);
                         });
    }

    /// Reads until the connection ends, which `onClosed` reports once.
    void start(std::function<void(const std::string&)> onFrame, std::function<void()> onClosed)
    {
        m_onFrame = std::move(onFrame);
        m_onClosed = std::move(onClosed);
        read();
    }

    void keepPinging()
    {
        m_stream.async_ping({}, [this, self = shared_from_this()](error_code error) {
            if (error || m_closing)
                return;
            m_timer.expires_after(kPingInterval);
            m_timer.async_wait([this, self](error_code cancelled) {
                if (!cancelled && !m_closing)
                    keepPinging();
            });
        });
    }

    void send(std::string frame)
    {
        if (m_closing)
            return;
        m_backlogBytes += frame.size();
        m_backlog.push_back(std::move(frame));
        if (m_backlogBytes > kMaxBacklogBytes)
            abort();
        else if (m_backlog.size() == 1)
            write();
    }

    /// Closes in good order, behind the frames that are queued.
    void close()
    {
        if (std::exchange(m_closing, true))
            return;
        abortAfter(kCloseTimeout);
        if (m_backlog.empty())
            sendClose();
    }

private:
    // The answer is written at once, in the same handler that makes the connection known: otherwise a frame that
    // another client sends in between could be handled, and its events broadcast, before this client counts.
    void finishAccepting(const Opened& opened)
    {
        error_code error;
        m_stream.accept(m_upgrade, error);
        endOfHandshake(opened)(error);
        if (error)
            abort();
    }

    std::function<void(error_code)> endOfHandshake(Opened opened)
    {
        return [this, self = shared_from_this(), opened = std::move(opened)](error_code error) {
            m_timer.cancel();
            m_buffer.clear();
            if (!error)
                opened();
        };
    }

    void refuse(const char* status)
    {
        error_code ignored;
        const auto answer = fmt::format("HTTP/1.1 {}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", status);
        asio::write(m_stream.next_layer(), asio::buffer(answer), ignored);
        abort();
    }

    void read()
    {
        m_stream.async_read(m_buffer, [this, self = shared_from_this()](error_code error, std::size_t) {
            if (error) {
                abort();
                m_onClosed();
                return;
            }
            m_onFrame(beast::buffers_to_string(m_buffer.data()));
            m_buffer.clear();
            read();
        });
    }

    void write()
    {
        m_stream.async_write(asio::buffer(m_backlog.front()),
                             [this, self = shared_from_this()](error_code error, std::size_t) {
                                 // The read that is pending fails too, and reports it.
                                 if (error)
                                     return;
                                 m_backlogBytes -= m_backlog.front().size();
                                 m_backlog.pop_front();
                                 if (!m_backlog.empty())
                                     write();
                                 else if (m_closing)
                                     sendClose();
                             });
    }

    void sendClose()
    {
        m_stream.async_close(beast::websocket::close_code::normal, [self = shared_from_this()](error_code) {});
    }

    void abortAfter(std::chrono::milliseconds delay)
    {
        m_timer.expires_after(delay);
        m_timer.async_wait([self = shared_from_this()](error_code cancelled) {
            if (!cancelled)
                self->abort();
        });
    }

    void abort()
    {
        m_closing = true;
        m_timer.cancel();
        error_code ignored;
        m_stream.next_layer().close(ignored);
    }

    beast::websocket::stream<tcp::socket, false> m_stream;
    asio::steady_timer m_timer; ///< the handshake's deadline, then the next ping, then the deadline of the close
    beast::flat_buffer m_buffer;
    http::request<http::empty_body> m_upgrade;
    std::deque<std::string> m_backlog; ///< the first one is being written
    std::size_t m_backlogBytes = 0;
    bool m_closing = false;
    std::function<void(const std::string&)> m_onFrame;
    std::function<void()> m_onClosed;
};

} // namespace

struct WebsocketClient::Impl {
    asio::io_context io;
    std::shared_ptr<Peer> peer;
    bool leaving = false;
    std::thread thread;
};

WebsocketClient::WebsocketClient(std::function<void(const std::string&)> onFrame, std::function<void()> onLost)
    : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    tcp::socket socket(impl.io);
    error_code error;
    socket.connect(serviceEndpoint(), error);

    bool opened = false;
    if (!error) {
        impl.peer = std::make_shared<Peer>(std::move(socket));
        impl.peer->connect([&opened] { opened = true; });
        impl.io.run();
        impl.io.restart();
    }
    if (!opened)
        throw std::runtime_error("no device-stack service answers at " + serviceUrl());

    impl.peer->start(std::move(onFrame), [&impl, onLost = std::move(onLost)] {
        if (!impl.leaving)
            onLost();
    });
    impl.thread = std::thread([&impl] {
        kelo::setThreadName("devlink");
        impl.io.run();
    });
}

WebsocketClient::~WebsocketClient()
{
    asio::post(m_impl->io, [&impl = *m_impl] {
        impl.leaving = true;
        impl.peer->close();
    });
    m_impl->thread.join();
}

void WebsocketClient::send(std::string frame)
{
    asio::post(m_impl->io,
               [&impl = *m_impl, frame = std::move(frame)]() mutable { impl.peer->send(std::move(frame)); });
}

struct WebsocketServer::Impl {
    void acceptNext()
    {
        acceptor.async_accept([this](error_code error, tcp::socket socket) {
            if (!acceptor.is_open())
                return;
            if (error) {
                // Out of descriptors, most likely: trying again at once would spin.
                timer.expires_after(kAcceptRetryDelay);
                timer.async_wait([this](error_code) { acceptNext(); });
                return;
            }
            const auto peer = std::make_shared<Peer>(std::move(socket));
            peer->accept([this, peer] { serve(peer); });
            acceptNext();
        });
    }

    void serve(const std::shared_ptr<Peer>& peer)
    {
        const ClientId client = ++lastClient;
        peers[client] = peer;
        peer->start([this, client](const std::string& frame) { handler->onFrame(client, frame); },
                    [this, client] {
                        peers.erase(client);
                        handler->onClosed(client);
                        stopIfFinished();
                    });
        peer->keepPinging();
    }

    void stopIfFinished()
    {
        if (!acceptor.is_open() && peers.empty())
            io.stop();
    }

    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::signal_set signals{io, SIGINT, SIGTERM};
    asio::steady_timer timer{io};
    std::map<ClientId, std::shared_ptr<Peer>> peers;
    ClientId lastClient = 0;
    Handler* handler = nullptr;
};

WebsocketServer::WebsocketServer() : m_impl(std::make_unique<Impl>())
{
    try {
        m_impl->acceptor = tcp::acceptor(m_impl->io, serviceEndpoint());
    } catch (const boost::system::system_error& failure) {
        if (failure.code() == asio::error::address_in_use)
            throw std::runtime_error(fmt::format("port {} is already in use; is another copy running?", kPort));
        throw std::runtime_error(fmt::format("cannot listen on port {}: {}", kPort, failure.code().message()));
    }
}

WebsocketServer::~WebsocketServer() = default;

void WebsocketServer::run(Handler& handler)
{
    m_impl->handler = &handler;
    m_impl->signals.async_wait([&handler](error_code, int) { handler.onStopSignal(); });
    m_impl->acceptNext();
    m_impl->io.run();
}

void WebsocketServer::send(ClientId client, const std::string& frame)
{
    if (const auto found = m_impl->peers.find(client); found != m_impl->peers.end())
        found->second->send(frame);
}

void WebsocketServer::broadcast(const std::string& frame, ClientId except)
{
    for (const auto& [client, peer] : m_impl->peers) {
        if (client != except)
            peer->send(frame);
    }
}

void WebsocketServer::finish()
{
    Impl& impl = *m_impl;
    if (!impl.acceptor.is_open())
        return;
    impl.acceptor.close();
    impl.timer.expires_after(kFarewell);
    impl.timer.async_wait([&impl](error_code) {
        for (const auto& [client, peer] : impl.peers)
            peer->close();
    });
    impl.stopIfFinished();
}

} // namespace devlink
