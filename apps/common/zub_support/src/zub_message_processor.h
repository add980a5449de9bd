#pragma once

#include "client/ws_listener.h"
#include "zub_request_handler.h"

namespace oxa {

/// Handles the device-stack traffic of one application: registers it in every session, follows the device's identity,
/// the log level and the service's shutdown, and hands the rest to the application.
class ZubMessageProcessor : public ZubProcessorApi {
public:
    struct Setup {
        std::string application_id;
        std::string app_name; ///< also the name of its channel
        std::shared_ptr<SenderSlot> sender;
        std::shared_ptr<ConnectionWrapper> connection;
        SharedAppConfig app_config;
        std::shared_ptr<ZubRequestHandler> request_handler; ///< over the same slot and connection
        std::function<std::int8_t(const std::string& device_name)> channel_count;
        std::shared_ptr<ZubCustomMessageProcessor> custom_processor;
        std::shared_ptr<std::atomic<bool>> close; ///< set when the service announces its shutdown
    };

    explicit ZubMessageProcessor(Setup setup) : m_setup(std::move(setup)) {}

    /// These three are for the listener's thread. Failures are logged, and the frame is dropped.
    void on_event(WsEvent event);
    void dispatch(const std::string& text, const WsSender& sender);
    void send_channel_requests();

    std::string app_name() const override { return m_setup.app_name; }
    std::string device_name() const override { return m_device_name.read()->value_or(""); }
    std::string app_channel_urn() const override;
    std::string device_dp_urn() const override;
    SharedAppConfig app_config() const override { return m_setup.app_config; }
    std::shared_ptr<ConnectionWrapper> connection() const override { return m_setup.connection; }
    std::shared_ptr<SenderSlot> sender() const override { return m_setup.sender; }
    std::shared_ptr<ZubRequestHandler> request_handler() const override { return m_setup.request_handler; }
    void set_skip_next_app_configuration_change() override;

private:
    void process_open(const OnOpen& open);
    void process_response(ResponseNode response, const WsSender& sender);
    void apply_device_config(const DeviceConfigIpcResponseNode& ipc);
    void process_event(const EventNode& event, const WsSender& sender);
    void process_configuration_event(const EventConfigurationData& event, const WsSender& sender);
    void process_own_channel_change(const std::string& urn);

    std::string channel_urn(const std::string& device) const;
    void request_configuration(const std::string& urn);

    const Setup m_setup;
    RwLock<std::optional<std::string>> m_device_name;
    std::atomic<bool> m_skip_next_app_configuration_change = false;
};

} // namespace oxa
