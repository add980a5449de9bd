#include "statemachine/ready/ready.h"

#include "statemachine/action/action_implementation.h"
#include "statemachine/call/call.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/melody_downloader/melody_downloader.h"

namespace ruv::ready::state {

struct DoorOpenerState : kelo::plex::StateImpl<DoorOpenerState> {};

void Ready::setup()
{
    using guiButton::event::ToogleDoorOff, guiButton::event::ToogleDoorOn;

    // First, so that the menu and the buttons see the new state when they take the same event.
    addInitialState(DoorOpenerState{});
    // clang-format off
    addTransition(DoorOpenerState{}, ToogleDoorOff{}, DoorOpenerState{}, action([this] { m_doorOpenerAutomatic.on = false; }));
    addTransition(DoorOpenerState{}, ToogleDoorOn{},  DoorOpenerState{}, action([this] { m_doorOpenerAutomatic.on = true; }));
    // clang-format on

    addInitialState(call::state::Call{});
    addInitialState(action::state::Action{});
    addInitialState(melody_downloader::state::MelodyDownloader{});
    addUserInterfaceRegions();
}

} // namespace ruv::ready::state
