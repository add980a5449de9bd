#pragma once

#include "plex/basestatemachine.h"
#include "statemachine/door_opener_automatic_state.h"

namespace ruv {

/// What the ready machines of both modes host alike. Dispatcher thread only.
class ReadyBase : public kelo::plex::StateMachine {
protected:
    /// Adds the regions of the ring tone, the display, the menu and the six buttons, in that order.
    void addUserInterfaceRegions();

    DoorOpenerAutomaticState m_doorOpenerAutomatic;
};

} // namespace ruv
