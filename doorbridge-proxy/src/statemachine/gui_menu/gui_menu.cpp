#include "statemachine/gui_menu/gui_menu.h"

#include "isession.h"
#include "statemachine/call/call_events.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/incomingcall/incomingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "statemachine/ringtone/ringtone_events.h"
#include "tracing.h"
#include "zubchannels/menu_sets.h"

namespace ruv::guimenu::state {

using kelo::plex::StateImpl;

// The commands that are the same with and without a call
struct IgnoreCall : StateImpl<IgnoreCall> {};

// The call, which decides what choosing a camera does
struct NoCall : StateImpl<NoCall> {};
struct ActiveIncomingCall : StateImpl<ActiveIncomingCall> {};
struct ActiveOutgoingCall : StateImpl<ActiveOutgoingCall> {};

// The lists
struct Disable : StateImpl<Disable> {};
struct Configure : StateImpl<Configure> {};
struct Enable : StateImpl<Enable> {};

// The stored settings, read one after another
struct AlsaInit : StateImpl<AlsaInit> {};
struct GetRingtoneVolume : StateImpl<GetRingtoneVolume> {};
struct GetCallVolume : StateImpl<GetCallVolume> {};
struct GetMicVolume : StateImpl<GetMicVolume> {};
struct GetRecallTime : StateImpl<GetRecallTime> {};

namespace {

using M = GuiMenu;
namespace actions = action::event;
namespace button = guiButton::event;
namespace calls = call::event;
namespace config = connection::event;
namespace incoming = incomingcall::event;
namespace media = pipeline::event;

bool checkListed(const std::map<int, std::string>& list, int id, const char* complaint)
{
    if (list.contains(id))
        return true;
    TRACE(Warn) << complaint << Trace::Value("event.id", id);
    return false;
}

} // namespace

void GuiMenu::setup()
{
    openMixer();

    addInitialState(IgnoreCall{});
    addInitialState(NoCall{});
    addInitialState(Disable{});
    addInitialState(AlsaInit{});

    addCommandTransitions();
    addListTransitions();

    // clang-format off
    addTransition(AlsaInit{},          config::Success{},     GetRingtoneVolume{}, action(&M::getRingtoneVolume));
    addTransition(GetRingtoneVolume{}, event::NextAppValue{}, GetCallVolume{},     action(&M::getCallVolume));
    addTransition(GetCallVolume{},     event::NextAppValue{}, GetMicVolume{},      action(&M::getMicVolume));
    addTransition(GetMicVolume{},      event::NextAppValue{}, GetRecallTime{},     action(&M::getRecallTimeout));
    addTransition(GetRecallTime{},     event::NextAppValue{}, AlsaInit{});
    // clang-format on
}

void GuiMenu::addCommandTransitions()
{
    const auto publishOn = action([this] { publishDoorOpenerAutomatic(true); });
    const auto publishOff = action([this] { publishDoorOpenerAutomatic(false); });

    // clang-format off
    addTransition(IgnoreCall{}, event::RecallTimeoutPress{},       IgnoreCall{}, action(&M::changeRecallTimeout));
    addTransition(IgnoreCall{}, event::DoorOpenerAutomaticPress{}, IgnoreCall{}, action(&M::setDoorOpenerAutomatic));
    addTransition(IgnoreCall{}, event::AudioPress{},               IgnoreCall{}, action(&M::setAudio));
    addTransition(IgnoreCall{}, event::RingtonePress{},            IgnoreCall{}, action(&M::previewRingtone));
    addTransition(IgnoreCall{}, event::DoorCallRingTone{},         IgnoreCall{}, action(&M::setDoorCallRingtone));
    addTransition(IgnoreCall{}, event::InternalCallRingTone{},     IgnoreCall{}, action(&M::setInternalCallRingtone));
    addTransition(IgnoreCall{}, config::RingtonesChanged{},        IgnoreCall{}, action(&M::publishRingtones));
    addTransition(IgnoreCall{}, event::StartDoorStationCall{},     IgnoreCall{}, action(&M::startDoorStationCall));
    addTransition(IgnoreCall{}, event::StartHomeStationCall{},     IgnoreCall{}, action(&M::startHomeStationCall));
    addTransition(IgnoreCall{}, event::ActionPress{},              IgnoreCall{}, action(&M::requestAction));
    addTransition(IgnoreCall{}, button::ToogleDoorOn{},            IgnoreCall{}, publishOn);
    addTransition(IgnoreCall{}, button::ToogleDoorOff{},           IgnoreCall{}, publishOff);
    addTransition(IgnoreCall{}, event::DoorCallForwarding{},       IgnoreCall{}, action(&M::setDoorCallForwarding));
    addTransition(IgnoreCall{}, event::ToggleDoorCallForwarding{}, IgnoreCall{}, action(&M::toggleDoorCallForwarding));

    addTransition(IgnoreCall{}, event::UpdateForwardingsStatusTimeout{}, IgnoreCall{}, action(&M::publishForwardingsStatus));

    addTransition(NoCall{},             event::CameraPress{},     NoCall{},             action(&M::callCamera));
    addTransition(NoCall{},             incoming::Invite{},       ActiveIncomingCall{});
    addTransition(NoCall{},             calls::ReCall{},          ActiveOutgoingCall{});
    addTransition(NoCall{},             calls::CameraCall{},      ActiveOutgoingCall{});
    addTransition(NoCall{},             calls::DoorStationCall{}, ActiveOutgoingCall{});
    addTransition(ActiveIncomingCall{}, media::Released{},        NoCall{});
    addTransition(ActiveOutgoingCall{}, media::Released{},        NoCall{});
    addTransition(ActiveIncomingCall{}, event::CameraPress{},     ActiveIncomingCall{}, action(&M::selectCamera));
    addTransition(ActiveOutgoingCall{}, event::CameraPress{},     ActiveOutgoingCall{}, action(&M::selectCamera));
    // clang-format on
}

void GuiMenu::addListTransitions()
{
    // clang-format off
    addTransition(Disable{},   config::StartConfigure{},               Configure{}, action(&M::clearMenuSets));
    addTransition(Enable{},    config::StartConfigure{},               Configure{}, action(&M::clearMenuSets));
    addTransition(Enable{},    config::ForwardingsChanged{},           Enable{},    action(&M::clearForwardings));
    addTransition(Enable{},    config::NewDoorCallForwardingElement{}, Enable{},    action(&M::publishForwarding));
    addTransition(Configure{}, config::NewCameraElement{},             Configure{}, action(&M::publishCamera));
    addTransition(Configure{}, config::NewDoorStationElement{},        Configure{}, action(&M::publishDoorStation));
    addTransition(Configure{}, config::NewHomeStationElement{},        Configure{}, action(&M::publishHomeStation));
    addTransition(Configure{}, config::NewButtonElement{},             Configure{}, action(&M::publishBellButton));
    addTransition(Configure{}, config::DoorOpenerAutomatic{},          Configure{}, action(&M::updateDoorOpenerAutomatic));
    addTransition(Configure{}, actions::NewActionElement{},            Configure{}, action(&M::publishAction));
    addTransition(Configure{}, config::NewDoorCallForwardingElement{}, Configure{}, action(&M::publishForwarding));
    addTransition(Configure{}, config::EndConfigure{},                 Enable{},    action(&M::recheckForwardingsStatus));
    // clang-format on
}

void GuiMenu::onEntry(const kelo::plex::Event& event)
{
    clearMenuSets();
    m_session = kelo::plex::eventCast<config::Success>(event).m_session;
}

void GuiMenu::onExit(const kelo::plex::Event&)
{
    clearMenuSets();
    m_session.reset();
}

void GuiMenu::startDoorStationCall(const event::StartDoorStationCall& command)
{
    if (!checkListed(m_lists.doorStations, command.id, "could not find door station"))
        return;
    dispatchEvent(button::RecallEnd{});
    dispatchEvent(calls::DoorStationCall{command.id});
}

void GuiMenu::startHomeStationCall(const event::StartHomeStationCall& command)
{
    if (!checkListed(m_lists.homeStations, command.id, "could not find home station"))
        return;
    dispatchEvent(button::RecallEnd{});
    dispatchEvent(calls::HomeStationCall{command.id});
}

void GuiMenu::callCamera(const event::CameraPress& command)
{
    if (checkListed(m_lists.cameras, command.id, "could not find camera"))
        dispatchEvent(calls::CameraCall{command.id});
}

void GuiMenu::selectCamera(const event::CameraPress& command)
{
    if (checkListed(m_lists.cameras, command.id, "could not find camera"))
        dispatchEvent(calls::SelectCamera{command.id});
}

void GuiMenu::requestAction(const event::ActionPress& command)
{
    if (checkListed(m_lists.actions, command.id, "could not find action"))
        dispatchEvent(actions::ActionRequest{action::kConfiguredAction, command.id});
}

void GuiMenu::previewRingtone(const event::RingtonePress& command)
{
    if (command.melody > 0)
        dispatchEvent(ringtone::event::ForcePlay{command.melody});
    else
        dispatchEvent(ringtone::event::Stop{});
}

void GuiMenu::setDoorCallRingtone(const event::DoorCallRingTone& command)
{
    if (checkListed(m_lists.doorCalls, command.id, "could not find Door Call"))
        setButtonMelody(kDoorCallsSet, command);
}

void GuiMenu::setInternalCallRingtone(const event::InternalCallRingTone& command)
{
    if (checkListed(m_lists.internalCalls, command.id, "could not find Internal Call"))
        setButtonMelody(kInternalCallsSet, command);
}

void GuiMenu::setButtonMelody(const char* set, const event::ButtonMelodyEvent& command)
{
    if (m_session)
        m_session->setButtonMelody(command.id, command.melody);
    publishButtonMelody(set, command.id, command.melody);
}

void GuiMenu::setDoorOpenerAutomatic(const event::DoorOpenerAutomaticPress& command)
{
    TRACE(Warn) << "GuiMenu::setDoorOpenerAutomatic";
    if (!m_doorOpenerAutomatic->available)
        return;
    if (command.on)
        dispatchEvent(button::ToogleDoorOn{});
    else
        dispatchEvent(button::ToogleDoorOff{});
    publishDoorOpenerAutomatic(command.on);
}

void GuiMenu::setDoorCallForwarding(const event::DoorCallForwarding& command)
{
    for (const ForwardingChange& change : parseForwardingChanges(command.m_value)) {
        if (!m_lists.forwardings.contains(change.doorButtonId))
            TRACE(Warn) << "could not find door button" << Trace::Value("event.m_key", command.m_key);
        else if (m_session)
            m_session->setButtonForwarding(change.doorButtonId, change.forwardingId, change.active);
    }
}

void GuiMenu::toggleDoorCallForwarding(const event::ToggleDoorCallForwarding& command)
{
    if (m_session && m_lists.forwardings.contains(command.doorButtonId))
        m_session->setButtonForwarding(command.doorButtonId, command.forwardingId, command.active == 1 ? 0 : 1);
}

} // namespace ruv::guimenu::state
