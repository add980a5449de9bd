#pragma once

#include "plex/basestatemachine.h"
#include "plex/dsc/dsc_events.h"
#include "zubchannels/datapoints.h"

namespace ruv::connection::state {

/// A state that shows clients its code when it is entered:
/// `struct Registered : ConnectionState<Registered, StateCode::Registered> {};`
template <class S, StateCode Code>
struct ConnectionState : kelo::plex::StateImpl<S> {
    void onEntry(const kelo::plex::Event&) override
    {
        this->getStateMachine()->dispatchEvent(
            kelo::dsc::event::SetValue(CONNECTION_STATE_DATAPOINT, std::to_string(static_cast<int>(Code))));
    }
};

} // namespace ruv::connection::state
