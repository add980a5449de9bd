#pragma once

#include "result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace oxa {

struct WsConfig {
    std::string ip; ///< dotted IPv4
    std::uint16_t port = 0;
    bool use_wss = false;
    std::optional<std::string> path; ///< without the first "/"
    std::optional<std::string> username;
    std::optional<std::string> password;
    bool ping_monitor_enabled = true;
    std::uint16_t ping_monitor_interval = 15;       ///< seconds
    std::uint16_t ping_monitor_is_error_after = 30; ///< seconds

    /// It holds the login, so it belongs in no log line and no error text.
    std::string get_full_url() const;
};

/// The parts of a URL that a websocket handshake needs.
struct Uri {
    std::string authority;
    std::string path_and_query;

    static Result<Uri> parse(const std::string& url);
};

} // namespace oxa
