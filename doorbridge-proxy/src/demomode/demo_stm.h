#pragma once

#include "plex/error.h"
#include "statemachine/connection/connection_state.h"
#include "statemachine/root_base.h"
#include "zubchannels/connection.h"

namespace ruv::demo::state {

struct ChannelHandler : kelo::plex::StateImpl<ChannelHandler> {};
struct Initialization : kelo::plex::StateImpl<Initialization> {};
struct WaitRegister : kelo::plex::StateImpl<WaitRegister> {};
struct StartReady : connection::state::ConnectionState<StartReady, connection::StateCode::Registered> {};

/// The root machine of demonstration mode. A client's connection request succeeds at once, and the demonstration then
/// runs until the program ends. Dispatcher thread only.
class DemoStm : public kelo::plex::StateMachineImpl<DemoStm, RootBase> {
public:
    using StateMachineImpl::StateMachineImpl;

    void onEntry(const kelo::plex::Event&) override;
    void onExit(const kelo::plex::Event&) override;

private:
    void setup() override;
    void runChannelTask(std::function<void()> task) override;

    void writeConnectionState();
    void onFatalError(const kelo::error::event::FATAL& event);
    void publishConnectionChannel();
    void reportConnected();
    void startDemo();

    kelo::plex::PerInstance<std::unique_ptr<zubchannel::Connection>> m_connectionChannel;
};

} // namespace ruv::demo::state
