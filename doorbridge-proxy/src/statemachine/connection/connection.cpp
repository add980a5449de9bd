#include "statemachine/connection/connection.h"

#include "plex/dsc/configuration.h"
#include "plex/dsc/dsc_events.h"
#include "statemachine/connection/connection_state.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/ready/ready.h"
#include "statemachine/root_events.h"

namespace ruv::connection::state {

using kelo::plex::Event;
using kelo::plex::StateImpl;

struct Initial : StateImpl<Initial> {};
struct Unregistered : ConnectionState<Unregistered, StateCode::Unregistered> {};
struct Registering : ConnectionState<Registering, StateCode::Registering> {};
struct WaitForRegisterChannels : StateImpl<WaitForRegisterChannels> {};
struct ReadyConfig : StateImpl<ReadyConfig> {};
struct Registered : ConnectionState<Registered, StateCode::Registered> {};
struct ConnectionLost : ConnectionState<ConnectionLost, StateCode::ConnectionLost> {};
struct Unregistering : ConnectionState<Unregistering, StateCode::Unregistering> {};
struct NetworkUnavailable : StateImpl<NetworkUnavailable> {};

struct StartConfiguration : StateImpl<StartConfiguration> {};
struct WaitForChannels : StateImpl<WaitForChannels> {};
struct Configuring : StateImpl<Configuring> {};

struct WaitForChannelsReadyStm : StateImpl<WaitForChannelsReadyStm> {};

struct NotReadyYet : StateImpl<NotReadyYet> {
    void onEntry(const Event&) override { getStateMachine()->dispatchEvent(event::NotReadyYetActive{}); }
    void onExit(const Event&) override { getStateMachine()->dispatchEvent(event::NotReadyYetGone{}); }
};

struct AnyState : StateImpl<AnyState> {};

Connection::~Connection()
{
    releaseSession();
}

void Connection::setup()
{
    using kelo::zub::event::ConfigurationEnd, kelo::zub::event::ConfigurationResult, kelo::zub::state::Configuration;
    using ready::state::Ready;
    using ruv::event::EnableRegisterChannelsDone, ruv::event::EnableStartupChannelsDone, ruv::event::LoadTestFlagsDone;
    using M = Connection;

    m_channel = std::make_unique<zubchannel::Connection>(this, [this](auto&&...) { onChannelConfigurationChanged(); });
    m_sessionEvents = std::make_unique<SessionEvents>();
    m_anySession.open(*this);

    addInitialState(Initial{});
    addInitialState(StartConfiguration{});
    addInitialState(WaitForChannelsReadyStm{});
    addInitialState(AnyState{});

    // clang-format off
    addTransition(StartConfiguration{}, LoadTestFlagsDone{},         WaitForChannels{}, action(&M::requestStartupChannel));
    addTransition(WaitForChannels{},    EnableStartupChannelsDone{}, Configuration{},   action(&M::continueZUBConfiguration));
    addTransition(Configuration{},      ConfigurationResult{},       Configuration{},   action(&M::continueZUBConfiguration));
    addTransition(Configuration{},      ConfigurationEnd{},          Configuring{});
    addTransition(Configuring{},        event::CheckConfiguration{}, Configuring{},     action(&M::startGetConfiguration));
    addTransition(Configuring{},        event::Configuring{},        Configuring{},     action(&M::getConfiguration));
    addTransition(Configuring{},        event::Failed{},             Configuring{},     action(&M::onConnectionFailed));
    deferEvent(Configuration{}, event::CheckConfiguration{}, true);

    addTransition(Initial{},                 EnableStartupChannelsDone{},  Unregistered{});
    addTransition(Unregistered{},            event::DoRegistration{},      Registering{},             action(&M::doRuvRegistration));
    addTransition(Unregistered{},            event::StartConfiguration{},  Unregistered{},            action(&M::requestConfigurationCheck));
    addTransition(Registering{},             event::Success{},             WaitForRegisterChannels{}, action(&M::requestRegisterChannels));
    addTransition(Registering{},             event::Failed{},              Unregistered{},            action(&M::forgetDisconnect));
    addTransition(WaitForRegisterChannels{}, EnableRegisterChannelsDone{}, ReadyConfig{},             action(&M::loadGatewayConfiguration));
    addTransition(WaitForRegisterChannels{}, event::UpdateRegistration{},  WaitForRegisterChannels{}, action(&M::doUpdateProlongation));
    addTransition(ReadyConfig{},             event::EndConfigure{},        Registered{},              action(&M::onConfigurationDone));
    addTransition(ReadyConfig{},             event::UpdateRegistration{},  ReadyConfig{},             action(&M::doUpdateProlongation));
    addTransition(Registered{},              event::UpdateRegistration{},  Registered{},              action(&M::updateRegistration));
    addTransition(Registered{},              event::CheckConfiguration{},  Unregistering{},           action(&M::doUnregister));
    addTransition(Registered{},              event::DoUnregistration{},    Unregistering{},           action(&M::doUnregister));
    addTransition(Unregistering{},           event::UnregistrationDone{},  Unregistered{},            action(&M::doneUnregister));
    addTransition(Unregistering{},           event::ConnectionLost{},      Unregistering{},           action(&M::dismissLostSession));
    addTransition(ConnectionLost{},          event::Reconnect{},           Registered{},              action(&M::onReconnect));
    addTransition(Registered{},              event::ConnectionLost{},      ConnectionLost{});
    addTransition(ConnectionLost{},          event::CheckConfiguration{},  Unregistered{},            action(&M::dismissSession));
    addTransition(ConnectionLost{},          event::DoUnregistration{},    Unregistering{},           action(&M::dismissLostSession));
    addTransition(ConnectionLost{},          event::UpdateRegistration{},  ConnectionLost{},          action(&M::updateRegistration));
    addTransition(Registered{},              event::RetryConfig{},         Registered{},              action(&M::doRetryConfig));
    addTransition(Registering{},             event::DoUnregistration{},    Registering{},             action(&M::rememberDisconnect));
    addTransition(WaitForRegisterChannels{}, event::DoUnregistration{},    WaitForRegisterChannels{}, action(&M::rememberDisconnect));
    addTransition(ReadyConfig{},             event::DoUnregistration{},    ReadyConfig{},             action(&M::rememberDisconnect));
    deferEvent(Unregistering{}, event::DoRegistration{}, false);
    deferEvent(Initial{},       event::DoRegistration{}, false);

    addTransition(Unregistered{},            event::NetworkBack{}, Unregistered{},       action(&M::requestRegistration));
    addTransition(NetworkUnavailable{},      event::NetworkBack{}, Unregistered{},       action(&M::requestRegistration));
    addTransition(Registered{},              event::NetworkGone{}, NetworkUnavailable{}, action(&M::onNetworkGone));
    addTransition(Unregistered{},            event::NetworkGone{}, NetworkUnavailable{}, action(&M::onNetworkGone));
    addTransition(WaitForRegisterChannels{}, event::NetworkGone{}, NetworkUnavailable{}, action(&M::onNetworkGone));
    addTransition(ReadyConfig{},             event::NetworkGone{}, NetworkUnavailable{}, action(&M::onNetworkGone));
    addTransition(ConnectionLost{},          event::NetworkGone{}, NetworkUnavailable{}, action(&M::onNetworkGone));
    addTransition(Unregistering{},           event::NetworkGone{}, NetworkUnavailable{}, action(&M::onNetworkGone));
    addTransition(Registering{},             event::NetworkGone{}, NetworkUnavailable{}, action(&M::onNetworkGone));

    addTransition(AnyState{}, event::LastConnectionRequest{},     AnyState{}, action(&M::storeLastConnectionRequest));
    addTransition(AnyState{}, event::UpdateRegistrationTimeout{}, AnyState{}, action(&M::onUpdateRegistrationTimeout));
    addTransition(AnyState{}, event::NotReadyYetActive{},         AnyState{}, action(&M::onNotReadyYetActive));
    addTransition(AnyState{}, event::NotReadyYetGone{},           AnyState{}, action(&M::onNotReadyYetGone));
    addTransition(AnyState{}, event::GetConfigurationFailed{},    AnyState{}, action(&M::onGetConfigurationFailed));
    addTransition(AnyState{}, event::NetworkIpAddress{},          AnyState{}, action(&M::checkNetworkIpAddress));

    addTransition(WaitForChannelsReadyStm{}, EnableRegisterChannelsDone{}, NotReadyYet{}, action(&M::enterReady));
    addTransition(NotReadyYet{},             event::Success{},             Ready{});
    addTransition(NotReadyYet{},             event::Reconnect{},           NotReadyYet{}, action(&M::enterReady));
    addTransition(Ready{},                   event::ConnectionLost{},      NotReadyYet{}, action(&M::releaseConfigMode));
    addTransition(Ready{},                   event::DoUnregistration{},    NotReadyYet{}, action(&M::releaseConfigMode));
    addTransition(Ready{},                   event::CheckConfiguration{},  NotReadyYet{}, action(&M::releaseConfigMode));
    addTransition(Ready{},                   event::NetworkGone{},         NotReadyYet{}, action(&M::releaseConfigMode));
    addTransition(NotReadyYet{},             event::StartConfigure{},      NotReadyYet{}, action(&M::setConfigMode));
    addTransition(NotReadyYet{},             event::EndConfigure{},        NotReadyYet{}, action(&M::releaseConfigMode));
    addTransition(Ready{},                   event::StartConfigure{},      Ready{},       action(&M::setConfigMode));
    addTransition(Ready{},                   event::EndConfigure{},        Ready{},       action(&M::releaseConfigMode));
    deferEvent(NotReadyYet{}, guiButton::event::ToogleDoorOff{}, true);
    // clang-format on
}

void Connection::onEntry(const Event&)
{
    m_lastFailureReason = kNoFailure;
    getNetworkIpAddress();
}

void Connection::onExit(const Event&)
{
    dispatchEvent(ruv::event::RemoveStartupChannel(m_channel.get()));
    releaseSession();
}

void Connection::publish(std::uint64_t datapoint, int code)
{
    dispatchEvent(kelo::dsc::event::SetValue(datapoint, std::to_string(code), true));
}

} // namespace ruv::connection::state
