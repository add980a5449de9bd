#include "connection_wrapper.h"

#include "logging.h"

#include <nlohmann/json.hpp>

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_zub_support::connection_wrapper";

} // namespace

void ConnectionWrapper::send(const std::optional<WsSender>& sender, std::string text)
{
    if (!sender)
        return;
    LOG(Debug, "ConnectionWrapper::send - Message: {}", text);
    if (const auto sent = sender->send({WsMessage::Kind::Text, std::move(text)}); !sent)
        LOG(Error, "send - {}", sent.error());
}

void ConnectionWrapper::force_save(const WsSender& sender)
{
    ZubMessages::send(sender, ZubMessages::request(ZubMessages::next_query_id(m_query_counter), "ForceSave", {}));
}

} // namespace oxa
