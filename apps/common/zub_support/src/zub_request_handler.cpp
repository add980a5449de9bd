#include "zub_request_handler.h"

#include <nlohmann/json.hpp>

namespace oxa {

namespace {

nlohmann::json parameter(const char* key, const std::string& value)
{
    return {{"key", key}, {"set", "MissedCallsWithPictures"}, {"value", value}};
}

} // namespace

ZubRequestHandler::ZubRequestHandler(std::shared_ptr<SenderSlot> sender, std::shared_ptr<ConnectionWrapper> connection)
    : m_sender(std::move(sender)), m_connection(std::move(connection))
{
}

void ZubRequestHandler::set_configuration(const ZubProcessorApi& api, const ChannelParameters& parameters)
{
    const nlohmann::json entries = {parameter("status", parameters.status),
                                    parameter("number", std::to_string(parameters.number)),
                                    parameter("interval", std::to_string(parameters.interval))};
    const std::string query_id = ZubMessages::next_query_id(m_connection->query_counter());
    std::string text = ZubMessages::request(query_id, "SetConfiguration",
                                            {{"object", {{"parameters", entries}, {"urn", api.app_channel_urn()}}}});

    m_pending_requests.write()->insert_or_assign(
        query_id, [connection = api.connection()](const ResponseNode&, const WsSender& sender) {
            connection->force_save(sender);
        });
    ConnectionWrapper::send(*m_sender->read(), std::move(text));
}

ZubResponseCallback ZubRequestHandler::take_callback(const std::string& query_id)
{
    auto entry = m_pending_requests.write()->extract(query_id);
    return entry ? std::move(entry.mapped()) : nullptr;
}

void ZubRequestHandler::clear_pending_requests()
{
    m_pending_requests.write()->clear();
}

} // namespace oxa
