#pragma once

namespace ruv {

/// Owned by the ready machine, and shared by pointer with the menu and the buttons. Dispatcher thread only.
struct DoorOpenerAutomaticState {
    bool available = false; ///< The gateway offers the automatic. Written by the menu machine.
    bool on = false;        ///< written by the ready machine
};

} // namespace ruv
