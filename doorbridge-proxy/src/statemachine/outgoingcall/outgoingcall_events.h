#pragma once

#include "plex/event.h"
#include "statemachine/call/call_types.h"

namespace ruv::outgoingcall::event {

struct Invite : kelo::plex::EventImpl<Invite> {};
struct Ringing : kelo::plex::EventImpl<Ringing> {};
struct Accepted : kelo::plex::EventImpl<Accepted> {};
struct Rejected : kelo::plex::EventImpl<Rejected> {}; ///< by the far end, or by the call manager
struct AcceptTimeout : kelo::plex::EventImpl<AcceptTimeout> {};
struct GoAcceptingInternal : kelo::plex::EventImpl<GoAcceptingInternal> {};

/// The call is established.
struct CallReady : kelo::plex::EventImpl<CallReady> {
    explicit CallReady(call::CallType callType = call::CallType::None) : callType(callType) {}

    call::CallType callType;
};

} // namespace ruv::outgoingcall::event
