#include "statemachine/machine_rig.h"

#include "plex/dsc/dsc.h"
#include "plex/error.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/gui_buttons/gui_button_events.h"

namespace test {

namespace {

using kelo::plex::StateImpl;
using Prototypes = std::vector<const kelo::plex::State*>;

struct Disconnected : StateImpl<Disconnected> {};
struct FollowAutomatic : StateImpl<FollowAutomatic> {};

class Host : public kelo::plex::StateMachineImpl<Host> {
public:
    Host(Prototypes prototypes, bool& automaticOn) : m_prototypes(std::move(prototypes)), m_automaticOn(automaticOn) {}

private:
    void setup() override
    {
        using namespace ruv::guiButton::event;

        addInitialState(FollowAutomatic{});
        addTransition(FollowAutomatic{}, ToogleDoorOn{}, FollowAutomatic{}, action([this] { m_automaticOn = true; }));
        addTransition(FollowAutomatic{}, ToogleDoorOff{}, FollowAutomatic{}, action([this] { m_automaticOn = false; }));
        for (const State* prototype : m_prototypes)
            addInitialState(*prototype);
    }

    Prototypes m_prototypes; ///< valid until the tree has started
    bool& m_automaticOn;
};

} // namespace

class MachineRig::Root : public kelo::plex::StateMachineImpl<Root> {
public:
    Root(MachineRig& rig, Prototypes prototypes) : m_rig(rig), m_host(std::move(prototypes), rig.automatic.on) {}

    State* processEvent(const kelo::plex::Event& event, bool reportUnhandled) override
    {
        m_rig.m_broadcasts.push_back(event.clone());
        if (const auto* fatal = dynamic_cast<const kelo::error::event::FATAL*>(&event); fatal && !m_rig.expectsFatal)
            ADD_FAILURE() << "fatal error: " << fatal->m_description;
        return StateMachine::processEvent(event, reportUnhandled);
    }

private:
    void setup() override
    {
        addInitialState(Disconnected{});
        addInitialState(kelo::dsc::state::DSC(&m_rig.deviceStack));
        addTransition(Disconnected{}, ruv::connection::event::Success{}, m_host);
        addTransition(m_host, ruv::connection::event::ConnectionLost{}, Disconnected{});
    }

    MachineRig& m_rig;
    Host m_host; ///< the prototype
};

MachineRig::MachineRig() : m_channelHandler(&deviceStack, [](const kelo::IDeviceStackClient::Error&) {})
{
    m_channelHandler.enableChannels();
}

MachineRig::~MachineRig()
{
    m_root.reset();
    dispatcher.clear();
}

void MachineRig::startTree(Prototypes prototypes)
{
    dropTree();
    m_root = std::make_unique<Root>(*this, std::move(prototypes));
    m_root->setDispatcher(&dispatcher);
    m_root->start();
    dispatcher.run();
}

void MachineRig::dropTree()
{
    if (!m_root)
        return;
    for (const auto& channel : m_channels)
        m_channelHandler.removeChannel(channel.get());
    dispatcher.run();
    m_channels.clear();
    m_root.reset();
    dispatcher.clear();
    automatic = {};
    forget();
}

void MachineRig::enter(std::shared_ptr<ruv::ISession> session)
{
    post(ruv::connection::event::Success(std::move(session)));
}

void MachineRig::leave()
{
    post(ruv::connection::event::ConnectionLost{});
}

void MachineRig::publish(std::unique_ptr<kelo::IZUBChannel> channel)
{
    m_channelHandler.addChannel(m_channels.emplace_back(std::move(channel)).get());
    dispatcher.run();
}

void MachineRig::write(unsigned long datapoint, const std::string& text)
{
    deviceStack.write(datapoint, text);
    dispatcher.run();
}

void MachineRig::tap(unsigned long channel)
{
    deviceStack.tap(channel);
    dispatcher.run();
}

std::string MachineRig::value(unsigned long datapoint) const
{
    const auto found = deviceStack.values.find(datapoint);
    return found == deviceStack.values.end() ? "" : found->second;
}

void MachineRig::forget()
{
    m_broadcasts.clear();
    deviceStack.writes.clear();
}

} // namespace test
