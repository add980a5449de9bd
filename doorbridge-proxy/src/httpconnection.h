#pragma once

#include <memory>
#include <stop_token>
#include <string>

namespace ruv {

/// Blocking HTTP/1.0 requests to port 80 of one host, for one thread. Connecting, writing and reading each have a time
/// limit, and end at once when `stop` is requested. Every failure throws.
class HttpConnection {
public:
    HttpConnection(std::string host, std::stop_token stop);
    ~HttpConnection();

    /// The body of the answer, whatever its status. It connects when needed: at first, and if the server has closed the
    /// connection since its last answer.
    std::string get(const std::string& target);

    void shutdown();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ruv
