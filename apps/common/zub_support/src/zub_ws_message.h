#pragma once

#include "guarded.h"
#include "outgoing_queue.h"

#include <nlohmann/json_fwd.hpp>

namespace oxa {

/// Holds the last query id that was handed out.
using QueryCounter = Mutex<std::uint32_t>;

/// The requests to the device-stack service. Any thread. Every builder draws one query id.
namespace ZubMessages {

/// "1" to "65001", and round again.
std::string next_query_id(QueryCounter& counter);

/// The text of any request. `members` is an object, or null if the command needs none.
std::string request(const std::string& query_id, const char* command, nlohmann::json members);

/// The value travels as JSON text inside a string.
std::string set_value(QueryCounter& counter, const std::string& urn, const nlohmann::json& value);
std::string get_configuration(QueryCounter& counter, const std::string& urn);
/// Also sends it.
void get_app_value(QueryCounter& counter, const WsSender& sender, const std::string& app_name, const std::string& key);

/// Never waits. If the session has ended, the text is dropped with an error line.
void send(const WsSender& sender, std::string text);

} // namespace ZubMessages

} // namespace oxa
