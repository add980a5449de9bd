#pragma once

#include "plex/basestatemachine.h"
#include "statemachine/root_events.h"

class Doorbridge;

namespace kelo::zub::state {

/// Waits for the device stack to accept the application.
struct Registration : plex::StateImpl<Registration> {};

} // namespace kelo::zub::state

namespace ruv {

/// What the root machines of both modes do alike: register the application, serve device-stack requests, and publish
/// channels for the whole tree. Dispatcher thread only.
class RootBase : public kelo::plex::StateMachine {
public:
    /// `context` owns the machine.
    RootBase(Doorbridge* context, kelo::IDispatcher* dispatcher);

protected:
    /// Adds the region of the device-stack machine.
    void addDeviceStackRegion();

    /// Adds a region that starts in `handler`, with the rows that enable, disable, add and remove channels. Rows for
    /// `RemoveStartupChannel` and `FATAL` are the derived machine's matter.
    void addChannelRegion(const kelo::plex::State& handler);

    /// Leads to `onRegistered` or to a fatal error.
    void registerZUB();
    /// Dispatches `RegistrationSuccess`.
    virtual void onRegistered();

    /// Runs the work of a channel row; at once, unless overridden.
    virtual void runChannelTask(std::function<void()> task) { task(); }

    void removeStartupChannel(const event::RemoveStartupChannel& event);

private:
    void enableStartupChannel();
    void enableRegisterChannels();
    void disableRegisterChannels();
    void addRegisterChannel(const event::AddRegisterChannel& event);
    void addStartupChannel(const event::AddStartupChannel& event);
    void removeRegisterChannel(const event::RemoveRegisterChannel& event);

    template <class Event>
    std::function<void()> thenDispatch()
    {
        return [this] { dispatchEvent(Event{}); };
    }

    Doorbridge* m_context;
};

} // namespace ruv
