#include "httpconnection.h"

#include "settings.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

namespace ruv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;

namespace {

constexpr const char* kService = "80";
constexpr unsigned kHttpVersion = 10;
constexpr auto kTimeLimit = 10s;

void throwIf(beast::error_code error)
{
    if (error)
        throw beast::system_error(error);
}

bool meansClosed(beast::error_code error)
{
    return error == http::error::end_of_stream || error == asio::error::connection_reset ||
           error == asio::error::broken_pipe;
}

} // namespace

class HttpConnection::Impl {
public:
    Impl(std::string host, std::stop_token stop) : m_host(std::move(host)), m_stop(std::move(stop)) {}

    std::string get(const std::string& target)
    {
        std::string body;
        if (m_stream.socket().is_open()) {
            if (const auto error = exchange(target, body); !meansClosed(error)) {
                throwIf(error);
                return body;
            }
        }
        throwIf(connect());
        throwIf(exchange(target, body));
        return body;
    }

    void shutdown()
    {
        beast::error_code error;
        m_stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, error);
        if (error != asio::error::not_connected)
            throwIf(error);
    }

private:
    beast::error_code connect()
    {
        // The resolver would take an empty name for this machine.
        if (m_host.empty())
            return asio::error::host_not_found;
        m_stream.close();
        m_buffer.clear();
        const auto endpoints = asio::ip::tcp::resolver(m_context).resolve(m_host, kService);
        return complete([&](auto done) { m_stream.async_connect(endpoints, done); });
    }

    beast::error_code exchange(const std::string& target, std::string& body)
    {
        http::request<http::empty_body> request(http::verb::get, target, kHttpVersion);
        request.set(http::field::host, m_host);
        request.set(http::field::user_agent, APP_NAME);
        if (const auto error = complete([&](auto done) { http::async_write(m_stream, request, done); }))
            return error;

        http::response<http::string_body> response;
        const auto error = complete([&](auto done) { http::async_read(m_stream, m_buffer, response, done); });
        body = std::move(response.body());
        return error;
    }

    /// Runs one operation to its end. It has to be an asynchronous one: the others ignore the stream's time limit.
    template <class Start>
    beast::error_code complete(Start start)
    {
        if (m_stop.stop_requested())
            return asio::error::operation_aborted;

        beast::error_code result;
        m_stream.expires_after(kTimeLimit);
        start([&result](beast::error_code error, const auto&) { result = error; });
        const std::stop_callback abort(m_stop, [this] { asio::post(m_context, [this] { m_stream.close(); }); });
        m_context.restart();
        m_context.run();
        return result;
    }

    const std::string m_host;
    const std::stop_token m_stop;
    asio::io_context m_context;
    beast::tcp_stream m_stream{m_context};
    beast::flat_buffer m_buffer;
};

HttpConnection::HttpConnection(std::string host, std::stop_token stop)
    : m_impl(std::make_unique<Impl>(std::move(host), std::move(stop)))
{
}

HttpConnection::~HttpConnection() = default;

std::string HttpConnection::get(const std::string& target)
{
    return m_impl->get(target);
}

void HttpConnection::shutdown()
{
    m_impl->shutdown();
}

} // namespace ruv
