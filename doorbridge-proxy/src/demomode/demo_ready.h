#pragma once

#include "statemachine/ready_base.h"

namespace ruv::demo::state {

/// The running demonstration: the user interface between simulated actions and simulated calls.
class Ready : public kelo::plex::StateMachineImpl<Ready, ReadyBase> {
public:
    void onEntry(const kelo::plex::Event&) override;

private:
    void setup() override;
};

} // namespace ruv::demo::state
