#include "zubchannels/connection.h"

#include "statemachine/connection/connection_events.h"
#include "zubchannels/datapoints.h"

namespace ruv::zubchannel {

Connection::Connection(kelo::plex::StateMachine* target,
                       kelo::IDeviceStackClient::ConfigurationCallback onConfigurationChanged)
    : IZUBChannel(CONNECTION_CHANNEL, std::move(onConfigurationChanged)), m_target(target)
{
    const auto onWrite = [this](std::uint64_t, const std::string& text) { onRequest(text); };
    addDatapoint({.id = CONNECTION_REQUEST_DATAPOINT, .defaultValue = "0", .writeValue = onWrite});
    addDatapoint({.id = CONNECTION_STATE_DATAPOINT, .defaultValue = "0"});
    addDatapoint({.id = CONNECTION_STATUS_DATAPOINT, .defaultValue = "0"});
}

void Connection::onRequest(const std::string& text)
{
    m_target->dispatchEvent(connection::event::LastConnectionRequest{text});
    if (text == "1")
        m_target->dispatchEvent(connection::event::StartConfiguration{});
    else
        m_target->dispatchEvent(connection::event::DoUnregistration{});
}

} // namespace ruv::zubchannel
