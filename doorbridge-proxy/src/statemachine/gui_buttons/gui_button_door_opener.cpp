#include "statemachine/gui_buttons/gui_button_door_opener.h"

#include "statemachine/action/action_events.h"
#include "statemachine/call/call_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "zubchannels/datapoints.h"

namespace ruv::guiButton::state {

using namespace std::chrono_literals;
using kelo::plex::StateImpl;

struct DoorAutomaticOff : StateImpl<DoorAutomaticOff> {};
struct DoorAutomaticOn : StateImpl<DoorAutomaticOn> {};
struct DoorAutomaticIdChange : StateImpl<DoorAutomaticIdChange> {};
struct CheckDoorState : StateImpl<CheckDoorState> {};

namespace {

constexpr Icons kAutomaticOffIcons{40, 41};
constexpr Icons kAutomaticOnIcons{43, 44};
constexpr int kDisabledIcon = 45;

constexpr auto kDoneDelay = 1000ms;
constexpr auto kAutomaticOpenDelay = 1500ms;
constexpr auto kAutomaticPressDuration = 500ms;

} // namespace

GuiButtonDoorOpener::GuiButtonDoorOpener(const DoorOpenerAutomaticState* doorOpenerAutomaticState)
    : StateMachineImpl(DOOR_OPENER_BUTTON_CHANNEL, kDisabledIcon), m_doorOpenerAutomaticState(doorOpenerAutomaticState)
{
}

GuiButtonDoorOpener::~GuiButtonDoorOpener()
{
    m_automaticOpenTimer.reset();
    kelo::TimeHelper::instance().awaitRunningCallback();
}

void GuiButtonDoorOpener::setup()
{
    using M = GuiButtonDoorOpener;
    using namespace call::event;
    using namespace incomingcall::event;
    using pipeline::event::Released;

    GuiButton::setup();
    addInitialState(DoorAutomaticOff{});
    addInitialState(DoorAutomaticIdChange{});
    addInitialState(CheckDoorState{});

    // clang-format off
    addTransition(DoorAutomaticOff{}, event::ToogleDoorOn{},  DoorAutomaticOn{},  action(&M::showAutomaticOn));
    addTransition(DoorAutomaticOn{},  CallReady{},            DoorAutomaticOn{},  action(&M::openOnCallReady));
    addTransition(DoorAutomaticOn{},  PlayRingtone{},         DoorAutomaticOn{},  action(&M::doDoorOpen));
    addTransition(DoorAutomaticOn{},  event::DoDoorOpen{},    DoorAutomaticOn{},  action(&M::pressAndRelease));
    addTransition(DoorAutomaticOn{},  event::ToogleDoorOff{}, DoorAutomaticOff{}, action(&M::showAutomaticOff));

    addTransition(DoorAutomaticIdChange{}, Invite{},             DoorAutomaticIdChange{}, action(&M::resetDoorId));
    addTransition(DoorAutomaticIdChange{}, CreateOutgoingCall{}, DoorAutomaticIdChange{}, action(&M::resetDoorId));
    addTransition(DoorAutomaticIdChange{}, Released{},           DoorAutomaticIdChange{}, action(&M::forgetCall));

    addTransition(CheckDoorState{}, event::CheckDoorState{}, CheckDoorState{}, action(&M::applyAutomaticState));
    // clang-format on
}

void GuiButtonDoorOpener::onEntry(const kelo::plex::Event&)
{
    localEvent(event::Enable(getChannelId()));
    m_automaticOpenTimer.reset(); // The door never opens for an earlier connection's call.
    forgetCall();
    localEvent(event::CheckDoorState{});
}

void GuiButtonDoorOpener::doAction()
{
    dispatchEvent(ruv::action::event::DoorOpenerRequest(m_doorId));
    postDoneAfter(kDoneDelay);
}

void GuiButtonDoorOpener::applyAutomaticState()
{
    if (m_doorOpenerAutomaticState->on)
        localEvent(event::ToogleDoorOn{});
    else
        showAutomaticOff();
}

void GuiButtonDoorOpener::showAutomaticOn()
{
    setIcons(kAutomaticOnIcons);
}

void GuiButtonDoorOpener::showAutomaticOff()
{
    setIcons(kAutomaticOffIcons);
}

void GuiButtonDoorOpener::openOnCallReady(const incomingcall::event::CallReady& ready)
{
    m_callType = ready.callType;
    doDoorOpen();
}

void GuiButtonDoorOpener::doDoorOpen()
{
    if (m_callType != CALLER_DOOR_STATION)
        return;
    m_automaticOpenTimer =
        kelo::TimeHelper::instance().addDelay(kAutomaticOpenDelay, [this] { localEvent(event::DoDoorOpen{}); });
}

void GuiButtonDoorOpener::pressAndRelease()
{
    dispatchEvent(event::Press(getChannelId()));
    dispatchEventDelayed(event::Release(getChannelId()), kAutomaticPressDuration);
}

void GuiButtonDoorOpener::resetDoorId()
{
    m_doorId = 0;
}

/// No later ring opens the door for this call. An opening that is already pending still runs.
void GuiButtonDoorOpener::forgetCall()
{
    resetDoorId();
    m_callType = CALLER_NONE;
}

} // namespace ruv::guiButton::state
