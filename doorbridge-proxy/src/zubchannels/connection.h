#pragma once

#include "izubchannel.h"
#include "plex/basestatemachine.h"

namespace ruv::zubchannel {

/// Takes the clients' requests to connect and disconnect, and declares the data points of the connection's state.
/// Dispatcher thread only.
class Connection : public kelo::IZUBChannel {
public:
    /// `target` posts the events, and must outlive the channel.
    Connection(kelo::plex::StateMachine* target,
               kelo::IDeviceStackClient::ConfigurationCallback onConfigurationChanged);

private:
    void onRequest(const std::string& text);

    kelo::plex::StateMachine* m_target;
};

} // namespace ruv::zubchannel
