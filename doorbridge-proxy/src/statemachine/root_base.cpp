#include "statemachine/root_base.h"

#include "doorbridge.h"
#include "plex/dsc/dsc.h"
#include "plex/error.h"
#include "settings.h"
#include "tracing.h"

namespace ruv {

RootBase::RootBase(Doorbridge* context, kelo::IDispatcher* dispatcher) : m_context(context)
{
    setDispatcher(dispatcher);
}

void RootBase::addDeviceStackRegion()
{
    addInitialState(kelo::dsc::state::DSC(m_context->deviceStackClient()));
}

void RootBase::addChannelRegion(const kelo::plex::State& handler)
{
    addInitialState(handler);

    // clang-format off
    addTransition(handler, event::EnableStartupChannels{},   handler, action(&RootBase::enableStartupChannel));
    addTransition(handler, event::EnableRegisterChannels{},  handler, action(&RootBase::enableRegisterChannels));
    addTransition(handler, event::DisableRegisterChannels{}, handler, action(&RootBase::disableRegisterChannels));
    addTransition(handler, event::AddRegisterChannel{},      handler, action(&RootBase::addRegisterChannel));
    addTransition(handler, event::AddStartupChannel{},       handler, action(&RootBase::addStartupChannel));
    addTransition(handler, event::RemoveRegisterChannel{},   handler, action(&RootBase::removeRegisterChannel));
    // clang-format on
}

void RootBase::registerZUB()
{
    const auto onRegistrationResult = [this](const kelo::IDeviceStackClient::Error& error) {
        TRACE(Debug) << "On register application: " << Trace::Value("sError", error.ToString());
        if (error.GetCode() != 0)
            dispatchEvent(kelo::error::event::FATAL("registration failed"));
        else
            onRegistered();
    };
    m_context->deviceStackClient()->RegisterApplication(APP_NAME, APP_TYPE, APP_INSTANCE, onRegistrationResult);
}

void RootBase::onRegistered()
{
    dispatchEvent(kelo::zub::event::RegistrationSuccess{});
}

void RootBase::enableStartupChannel()
{
    runChannelTask([this] {
        m_context->startupChannelHandler()->enableChannels(thenDispatch<event::EnableStartupChannelsDone>());
    });
}

void RootBase::enableRegisterChannels()
{
    runChannelTask([this] {
        m_context->registerChannelHandler()->enableChannels(thenDispatch<event::EnableRegisterChannelsDone>());
    });
}

void RootBase::disableRegisterChannels()
{
    runChannelTask([this] {
        m_context->registerChannelHandler()->disableChannels(thenDispatch<event::DisableRegisterChannelsDone>());
    });
}

void RootBase::addRegisterChannel(const event::AddRegisterChannel& event)
{
    runChannelTask([this, event] { m_context->registerChannelHandler()->addChannel(event.m_channel); });
}

void RootBase::addStartupChannel(const event::AddStartupChannel& event)
{
    runChannelTask([this, event] { m_context->startupChannelHandler()->addChannel(event.m_channel); });
}

void RootBase::removeRegisterChannel(const event::RemoveRegisterChannel& event)
{
    runChannelTask([this, event] { m_context->registerChannelHandler()->removeChannel(event.m_channel); });
}

void RootBase::removeStartupChannel(const event::RemoveStartupChannel& event)
{
    runChannelTask([this, event] { m_context->startupChannelHandler()->removeChannel(event.m_channel); });
}

} // namespace ruv
