#pragma once

#include "izubchannel.h"
#include "plex/basestatemachine.h"

namespace ruv::zubchannel {

/// Turns the executions that clients write into commands for the menu machine. Dispatcher thread only.
class Menu : public kelo::IZUBChannel {
public:
    /// `target` posts the events, and must outlive the channel.
    explicit Menu(kelo::plex::StateMachine* target);
};

} // namespace ruv::zubchannel
