#include "zub_ws_message.h"

#include "logging.h"
#include "message_model/json_document.h"

#include <nlohmann/json.hpp>

namespace oxa::ZubMessages {

namespace {

constexpr std::string_view kLogTarget = "oxa_zub_support::zub_ws_message";
constexpr std::uint32_t kLastQueryId = 65001;

} // namespace

std::string next_query_id(QueryCounter& counter)
{
    const auto id = counter.write();
    *id = *id < kLastQueryId ? *id + 1 : 1;
    return std::to_string(*id);
}

std::string request(const std::string& query_id, const char* command, nlohmann::json members)
{
    members["_app_query_id"] = query_id;
    members["command"] = command;
    return compact_text({{"request", std::move(members)}});
}

std::string set_value(QueryCounter& counter, const std::string& urn, const nlohmann::json& value)
{
    return request(next_query_id(counter), "SetValue",
                   {{"urn", urn}, {"value", compact_text(value)}, {"internal", true}});
}

std::string get_configuration(QueryCounter& counter, const std::string& urn)
{
    return request(next_query_id(counter), "GetConfiguration", {{"object", {{"urn", urn}}}});
}

void get_app_value(QueryCounter& counter, const WsSender& sender, const std::string& app_name, const std::string& key)
{
    send(sender, request(next_query_id(counter), "GetAppValue", {{"appName", app_name}, {"key", key}}));
}

void send(const WsSender& sender, std::string text)
{
    LOG(Debug, "ZubMessages::send - Message: {}", text);
    if (const auto sent = sender.send({WsMessage::Kind::Text, std::move(text)}); !sent)
        LOG(Error, "ZubMessages::send - {}", sent.error());
}

} // namespace oxa::ZubMessages
