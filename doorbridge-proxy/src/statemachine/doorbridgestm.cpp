#include "statemachine/doorbridgestm.h"

#include "plex/dsc/dsc_events.h"
#include "settings.h"
#include "statemachine/connection/connection.h"
#include "statemachine/gain_control_settings.h"
#include "statemachine/test_flags.h"
#include "tracing.h"
#include "zubchannels/datapoints.h"

namespace ruv {

namespace state {

struct Initialization : kelo::plex::StateImpl<Initialization> {};
struct LoadTestFlags : kelo::plex::StateImpl<LoadTestFlags> {};
struct ChannelHandler : kelo::plex::StateImpl<ChannelHandler> {};

} // namespace state

namespace {

constexpr unsigned kTestFlagCount = 3;

} // namespace

void DoorbridgeLogic::setup()
{
    using namespace state;
    using connection::state::Connection;
    using kelo::error::event::FATAL, kelo::error::state::End;
    using kelo::zub::event::RegistrationSuccess, kelo::zub::state::Registration;

    addInitialState(Initialization{});
    addDeviceStackRegion();
    addChannelRegion(ChannelHandler{});

    // clang-format off
    addTransition(Initialization{}, event::InitializationDone{}, Registration{},   action(&DoorbridgeLogic::registerZUB));
    addTransition(Registration{},   RegistrationSuccess{},       LoadTestFlags{},  action(&DoorbridgeLogic::loadTestFlags));
    addTransition(LoadTestFlags{},  event::LoadTestFlagsDone{},  Connection{});
    addTransition(ChannelHandler{}, FATAL{},                     ChannelHandler{}, action(&DoorbridgeLogic::onFatal));
    addTransition(Initialization{}, FATAL{},                     End{});
    addTransition(Registration{},   FATAL{},                     End{});
    addTransition(Connection{},     FATAL{},                     End{});
    // clang-format on
}

void DoorbridgeLogic::onRegistered()
{
    RootBase::onRegistered();
    dispatchEvent(kelo::dsc::event::SetValue(guidisplay::FloorCall, ""));
}

void DoorbridgeLogic::onFatal(const kelo::error::event::FATAL& error)
{
    TRACE(Fatal) << "fatal error:" << Trace::Value("description", error.m_description);
}

void DoorbridgeLogic::loadTestFlags()
{
    const auto load = [this](const std::string& key, auto onAnswer) {
        dispatchEvent(kelo::dsc::event::GetAppValue(APP_NAME, key, std::bind_front(onAnswer, this)));
    };
    m_testFlagAnswers = 0;
    load(keys::TEST_MODE_AUTO_ANSWER, &DoorbridgeLogic::onTestModeAutoAnswer);
    load(keys::DIRECT_IP_CALL, &DoorbridgeLogic::onDirectIpCall);
    load(keys::GAIN_CONTROL_PARAMETERS, &DoorbridgeLogic::onGainControlParameters);
}

void DoorbridgeLogic::onTestModeAutoAnswer(const std::string& answer, const Error&)
{
    if (answer == "1") {
        TRACE(Error) << "auto answer activated";
        testModeAutoAnswer = true;
    }
    countAnswer();
}

void DoorbridgeLogic::onDirectIpCall(const std::string& answer, const Error&)
{
    if (answer == "1") {
        TRACE(Error) << "direct ip call activated";
        directIpCall = true;
    }
    countAnswer();
}

void DoorbridgeLogic::onGainControlParameters(const std::string& answer, const Error& error)
{
    TRACE(Debug) << keys::GAIN_CONTROL_PARAMETERS << Trace::Value("sResponse", answer);
    if (!answer.empty() && error.GetCode() == 0)
        applyGainControlSettings(answer);
    countAnswer();
}

void DoorbridgeLogic::countAnswer()
{
    if (++m_testFlagAnswers >= kTestFlagCount)
        dispatchEvent(event::LoadTestFlagsDone{});
}

} // namespace ruv
