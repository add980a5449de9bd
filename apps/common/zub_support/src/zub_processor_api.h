#pragma once

#include "app_config.h"
#include "connection_wrapper.h"
#include "message_model/inbound_message.h"

namespace oxa {

class ZubRequestHandler;

/// What the message processor offers to an application. Any thread.
class ZubProcessorApi {
public:
    virtual ~ZubProcessorApi() = default;

    virtual std::string app_name() const = 0;
    /// These three are empty until the service has sent the device configuration.
    virtual std::string device_name() const = 0;
    virtual std::string app_channel_urn() const = 0;
    virtual std::string device_dp_urn() const = 0;

    virtual SharedAppConfig app_config() const = 0;
    virtual std::shared_ptr<ConnectionWrapper> connection() const = 0;
    virtual std::shared_ptr<SenderSlot> sender() const = 0;
    virtual std::shared_ptr<ZubRequestHandler> request_handler() const = 0;

    /// The next change of the application's own channel will not make the processor read it again.
    virtual void set_skip_next_app_configuration_change() = 0;
};

/// An application's handlers, called on its listener's thread. `sender` belongs to the session that brought the
/// message.
class ZubCustomMessageProcessor {
public:
    virtual ~ZubCustomMessageProcessor() = default;

    virtual void process_event(ZubProcessorApi& api, const EventValueData& event) = 0;
    /// An object other than the application's own channel has changed.
    virtual void process_configuration_event(ZubProcessorApi& api, const EventConfigurationData& event,
                                             const WsSender& sender) = 0;
    virtual void process_request(ZubProcessorApi& api, FieldNode request, const WsSender& sender) = 0;
    virtual void process_app_value_response(ZubProcessorApi& api, ResponseNode response, const WsSender& sender) = 0;
    /// The response has its `object`.
    virtual void process_configuration_response(ZubProcessorApi& api, ResponseNode response,
                                                const WsSender& sender) = 0;
};

} // namespace oxa
