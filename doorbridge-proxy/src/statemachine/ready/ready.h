#pragma once

#include "statemachine/ready_base.h"

namespace ruv::ready::state {

/// The working panel, while it is registered with the gateway. Every child is entered with the connection's
/// `Success`, which carries the session. Dispatcher thread only.
class Ready : public kelo::plex::StateMachineImpl<Ready, ReadyBase> {
private:
    void setup() override;
};

} // namespace ruv::ready::state
