#include "zub_message_processor.h"

#include "parse.h"

#include <nlohmann/json.hpp>

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_zub_support::zub_message_processor";
constexpr std::int32_t kFallbackSyslogSeverity = 4;

} // namespace

void ZubMessageProcessor::on_event(WsEvent event)
{
    if (const auto* open = std::get_if<OnOpen>(&event))
        process_open(*open);
    else if (const auto* message = std::get_if<OnMessage>(&event))
        dispatch(message->text, message->sender);
}

void ZubMessageProcessor::dispatch(const std::string& text, const WsSender& sender)
{
    auto message = ZubMessages::from_str(text);
    if (!message) {
        LOG(Error, "ZubMessageProcessor::dispatch - {}, Message: {}", debug_form(message.error()), text);
    } else if (auto* request = std::get_if<FieldNode>(&*message)) {
        LOG(Debug, "ZubMessageProcessor::process_request - Request {}", debug_form(*request));
        m_setup.custom_processor->process_request(*this, std::move(*request), sender);
    } else if (auto* response = std::get_if<ResponseNode>(&*message)) {
        process_response(std::move(*response), sender);
    } else {
        process_event(std::get<EventNode>(*message), sender);
    }
}

void ZubMessageProcessor::send_channel_requests()
{
    const std::string device = device_name();
    const int count = m_setup.channel_count(device);
    for (int number = 1; number <= count; ++number) {
        const std::string urn = channel_urn(device) + (count == 1 ? "" : fmt::format("-{}", number));
        LOG(Debug, "ZubMessageProcessor::send_channel_requests GetConfiguration for channel: {}", urn);
        request_configuration(urn);
    }
}

std::string ZubMessageProcessor::app_channel_urn() const
{
    const auto device = *m_device_name.read();
    return device ? channel_urn(*device) : "";
}

std::string ZubMessageProcessor::device_dp_urn() const
{
    const auto device = *m_device_name.read();
    return device ? "urn:zub:dp:" + *device : "";
}

void ZubMessageProcessor::set_skip_next_app_configuration_change()
{
    LOG(Debug, "ZubMessageProcessor::set_skip_next_app_configuration_change");
    m_skip_next_app_configuration_change = true;
}

void ZubMessageProcessor::process_open(const OnOpen& open)
{
    m_setup.request_handler->clear_pending_requests();
    *m_setup.sender->write() = open.sender;

    const auto send = [&](const char* command, nlohmann::json members) {
        const std::string query_id = ZubMessages::next_query_id(m_setup.connection->query_counter());
        ZubMessages::send(open.sender, ZubMessages::request(query_id, command, std::move(members)));
    };
    send("RegisterApplication",
         {{"applicationId", m_setup.application_id}, {"applicationType", "field"}, {"instanceId", open.instance_id}});
    send("GetDeviceConfig", {{"ipc", "true"}});
}

void ZubMessageProcessor::process_response(ResponseNode response, const WsSender& sender)
{
    const std::string command = response.request.command;
    LOG(Debug, "ZubMessageProcessor::process_response {}, {}", command, debug_form(response));

    if (const auto callback = m_setup.request_handler->take_callback(response.request._app_query_id)) {
        callback(response, sender);
    } else if (command == "GetAppValue") {
        LOG(Debug, "ZubMessageProcessor::process_get_app_value_response - Response {}", debug_form(response));
        m_setup.custom_processor->process_app_value_response(*this, std::move(response), sender);
    } else if (command == "GetDeviceConfig") {
        LOG(Debug, "ZubMessageProcessor::process_get_device_config_response - Response: {}", debug_form(response));
        if (response.device_config)
            apply_device_config(response.device_config->ipc);
    } else if (command == "GetConfiguration") {
        LOG(Debug, "ZubMessageProcessor::process_get_configuration_response - Response: {}", debug_form(response));
        if (!response.object)
            return;
        LOG(Debug, "ZubMessageProcessor::process_get_configuration_response - Object: {}",
            debug_form(*response.object));
        m_setup.custom_processor->process_configuration_response(*this, std::move(response), sender);
    } else {
        LOG(Debug, "ZubMessageProcessor::process_response - response is not processed: {}", debug_form(response));
    }
}

void ZubMessageProcessor::apply_device_config(const DeviceConfigIpcResponseNode& ipc)
{
    *m_device_name.write() = ipc.manufacturer_id + ipc.device_id;

    const auto severity = parse_number<std::int32_t>(ipc.syslog_severity).value_or(kFallbackSyslogSeverity);
    m_setup.app_config->write()->update_syslog_level(severity);
    LOG(Debug, "ZubMessageProcessor::process_get_device_config_response - Device Name: {}, Log Level: {}",
        debug_form(*m_device_name.read()), severity);

    send_channel_requests();
}

void ZubMessageProcessor::process_event(const EventNode& event, const WsSender& sender)
{
    if (event.event_type == "Value" && event.value) {
        m_setup.custom_processor->process_event(*this, *event.value);
    } else if (event.event_type == "Shutdown") {
        // Before the line, which may wait for the disk: the service closes the session soon after this event.
        *m_setup.close = true;
        LOG(Info, "ZubMessageProcessor::process_shutdown_event");
    } else if (event.event_type == "stateChanged" && event.state_changed) {
        LOG(Debug, "ZubMessageProcessor::process_state_changed_event - Event: {}", debug_form(*event.state_changed));
        if (event.state_changed->event_type == "configurationChangeEnd")
            send_channel_requests();
    } else if (event.event_type == "Configuration" && event.configuration) {
        process_configuration_event(*event.configuration, sender);
    } else {
        LOG(Info, "ZubMessageProcessor::Unknown event type. {}", debug_form(event));
    }
}

void ZubMessageProcessor::process_configuration_event(const EventConfigurationData& event, const WsSender& sender)
{
    LOG(Debug, "ZubMessageProcessor::process_configuration_event - Event: {}, What: {}", debug_form(event), event.what);

    if (event.what == "Logging" && event.level) {
        m_setup.app_config->write()->update_syslog_level(*event.level);
    } else if (event.what == "Object" && event.urn) {
        LOG(Debug, "ZubMessageProcessor::process_configuration_event - Channel: {}", m_setup.app_name);
        if (event.urn->find(m_setup.app_name) == std::string::npos)
            m_setup.custom_processor->process_configuration_event(*this, event, sender);
        else
            process_own_channel_change(*event.urn);
    }
}

void ZubMessageProcessor::process_own_channel_change(const std::string& urn)
{
    if (m_skip_next_app_configuration_change.exchange(false)) {
        LOG(Debug, "ZubMessageProcessor::process_configuration_event - Skip configuration change");
        return;
    }

    const std::string device = device_name();
    const std::string pattern = m_setup.app_name + (m_setup.channel_count(device) == 1 ? "" : "-");
    const auto found = urn.find(pattern);
    const std::string suffix = found == std::string::npos ? "" : urn.substr(found + pattern.size());
    if (suffix.find(pattern) == std::string::npos)
        request_configuration(channel_urn(device) + (suffix.empty() ? "" : "-" + suffix));
}

std::string ZubMessageProcessor::channel_urn(const std::string& device) const
{
    return field::join_key("urn:zub:chn:" + device, m_setup.app_name);
}

void ZubMessageProcessor::request_configuration(const std::string& urn)
{
    std::string text = ZubMessages::get_configuration(m_setup.connection->query_counter(), urn);
    ConnectionWrapper::send(*m_setup.sender->read(), std::move(text));
}

} // namespace oxa
