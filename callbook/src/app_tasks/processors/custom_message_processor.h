#pragma once

#include "channel_parameters.h"
#include "zub_processor_api.h"

namespace callbook {

/// The application's handlers. They follow the parameters of its channel; missed calls are not recorded, so changes of
/// values and of other objects, and the requests to list, read and delete calls, find nothing to act on.
class CustomMessageProcessor : public oxa::ZubCustomMessageProcessor {
public:
    void process_event(oxa::ZubProcessorApi&, const oxa::EventValueData&) override {}
    void process_configuration_event(oxa::ZubProcessorApi&, const oxa::EventConfigurationData&,
                                     const oxa::WsSender&) override
    {
    }
    void process_request(oxa::ZubProcessorApi& api, oxa::FieldNode request, const oxa::WsSender& sender) override;
    /// Writes the channel's parameters back to the service.
    void process_app_value_response(oxa::ZubProcessorApi& api, oxa::ResponseNode response,
                                    const oxa::WsSender& sender) override;
    void process_configuration_response(oxa::ZubProcessorApi& api, oxa::ResponseNode response,
                                        const oxa::WsSender& sender) override;

private:
    static constexpr std::int32_t kDefaultNumber = 3;

    oxa::RwLock<oxa::ChannelParameters> m_parameters{oxa::ChannelParameters{"", kDefaultNumber, 0}};
};

} // namespace callbook
