#include "demomode/demo_stm.h"

#include "demomode/demo_ready.h"
#include "statemachine/action/action_events.h"
#include "statemachine/connection/connection_events.h"
#include "tracing.h"

namespace ruv::demo::state {

void DemoStm::setup()
{
    using connection::event::StartConfiguration;
    using connection::event::Success;
    using kelo::error::event::FATAL;
    using kelo::error::state::End;
    using kelo::zub::event::RegistrationSuccess;
    using kelo::zub::state::Registration;

    m_connectionChannel = std::make_unique<zubchannel::Connection>(this, [](auto&&...) {});

    addDeviceStackRegion();
    addChannelRegion(ChannelHandler{});
    addInitialState(Initialization{});

    // clang-format off
    addTransition(ChannelHandler{}, event::RemoveStartupChannel{}, ChannelHandler{}, action(&DemoStm::removeStartupChannel));
    addTransition(ChannelHandler{}, FATAL{},                       End{},            action(&DemoStm::onFatalError));
    addTransition(ChannelHandler{}, StartConfiguration{},          ChannelHandler{}, action(&DemoStm::writeConnectionState));

    addTransition(Initialization{}, event::InitializationDone{},   Registration{},   action(&DemoStm::registerZUB));
    addTransition(Registration{},   RegistrationSuccess{},         WaitRegister{},   action(&DemoStm::publishConnectionChannel));
    addTransition(WaitRegister{},   StartConfiguration{},          StartReady{},     action(&DemoStm::reportConnected));
    addTransition(StartReady{},     Success{},                     Ready{},          action(&DemoStm::startDemo));
    // clang-format on
}

void DemoStm::onEntry(const kelo::plex::Event&)
{
    dispatchEvent(event::InitializationDone{});
}

void DemoStm::onExit(const kelo::plex::Event&)
{
    dispatchEvent(event::RemoveStartupChannel(m_connectionChannel.get()));
}

void DemoStm::runChannelTask(std::function<void()> task)
{
    getDispatcher()->post(std::move(task));
}

void DemoStm::writeConnectionState()
{
    using kelo::dsc::event::SetValue;

    const int registered = static_cast<int>(connection::StateCode::Registered);
    dispatchEvent(SetValue(CONNECTION_STATUS_DATAPOINT, std::to_string(connection::kNoFailure)));
    dispatchEvent(SetValue(CONNECTION_STATE_DATAPOINT, std::to_string(registered)));
}

void DemoStm::onFatalError(const kelo::error::event::FATAL& event)
{
    TRACE(Fatal) << "not handled fatal error occurred" << Trace::Value("description", event.m_description);
}

void DemoStm::publishConnectionChannel()
{
    dispatchEvent(event::EnableStartupChannels{});
    dispatchEvent(event::AddStartupChannel(m_connectionChannel.get()));
}

void DemoStm::reportConnected()
{
    dispatchEvent(connection::event::Success{});
}

void DemoStm::startDemo()
{
    dispatchEvent(connection::event::StartConfigure{});
    dispatchEvent(event::EnableRegisterChannels{});
    dispatchEvent(action::event::FunctionKeyUpdate(1, FUNCTION_TYPE::DefaultAction));
}

} // namespace ruv::demo::state
