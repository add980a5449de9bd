#include "app_tasks/processors/custom_message_processor.h"

#include "helpers/sync_helper.h"
#include "zub_request_handler.h"

namespace callbook {

using namespace oxa;

namespace {

constexpr std::string_view kLogTarget = "callbook::app_tasks::processors::custom_message_processor";

ObjectResponseNode::Condition has_key(const char* key)
{
    return [key](const ObjectParameterResponseNode& parameter) { return parameter.key == key; };
}

bool is_door_opener_automatic(const ObjectParameterResponseNode& parameter)
{
    return parameter.set == "DoorOpenerAutomatic" && parameter.key == "Status";
}

} // namespace

void CustomMessageProcessor::process_request(ZubProcessorApi&, FieldNode request, const WsSender&)
{
    LOG(Debug, "CustomMessageProcessor::process_request - Not handled: {}", request.to_string());
}

void CustomMessageProcessor::process_app_value_response(ZubProcessorApi& api, ResponseNode, const WsSender&)
{
    api.request_handler()->set_configuration(api, *obtain_rw_read_lock(m_parameters));
}

void CustomMessageProcessor::process_configuration_response(ZubProcessorApi& api, ResponseNode response,
                                                            const WsSender&)
{
    const ObjectResponseNode& channel = *response.object;
    const ChannelParameters parameters{
        .status = channel.get_parameter<std::string>(has_key("status")).value_or(""),
        .number = channel.get_parameter<std::int32_t>(has_key("number")).value_or(kDefaultNumber),
        .interval = channel.get_parameter<std::int32_t>(has_key("interval")).value_or(0),
    };
    *obtain_rw_write_lock(m_parameters) = parameters;

    const auto allow_image_save = obtain_rw_read_lock(*api.app_config())->get_bool("allow_image_save");
    LOG(Info,
        "CustomMessageProcessor::process_configuration_response - Channel: {}, {}, Door Opener Automatic: {}, "
        "Allow Image Save: {}",
        channel.urn, debug_form(parameters), debug_form(channel.get_parameter<std::string>(is_door_opener_automatic)),
        debug_form(allow_image_save));
}

} // namespace callbook
