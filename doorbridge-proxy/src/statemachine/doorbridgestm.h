#pragma once

#include "idevicestackclient.h"
#include "plex/error.h"
#include "statemachine/root_base.h"

namespace ruv {

/// The root machine of gateway mode: registers the application, loads the test flags, then runs the connection
/// machine until a fatal error. Dispatcher thread only.
class DoorbridgeLogic : public kelo::plex::StateMachineImpl<DoorbridgeLogic, RootBase> {
public:
    using StateMachineImpl::StateMachineImpl;

private:
    using Error = kelo::IDeviceStackClient::Error;

    void setup() override;
    void onRegistered() override;
    void onFatal(const kelo::error::event::FATAL& error);

    void loadTestFlags();
    void onTestModeAutoAnswer(const std::string& answer, const Error&);
    void onDirectIpCall(const std::string& answer, const Error&);
    void onGainControlParameters(const std::string& answer, const Error& error);
    void countAnswer();

    unsigned m_testFlagAnswers = 0;
};

} // namespace ruv
