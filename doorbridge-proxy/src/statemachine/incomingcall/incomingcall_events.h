#pragma once

#include "plex/event.h"
#include "statemachine/call/call_types.h"

// In these events `callType` is the kind of the caller, a `CALLER_TYPE`, and not a `call::CallType`.

namespace ruv::incomingcall::event {

struct Invite : kelo::plex::EventImpl<Invite> {
    explicit Invite(std::string name = {}, int callType = 0) : name(std::move(name)), callType(callType) {}

    std::string name; ///< the caller's button name
    int callType;
};

/// The media are ready, and the call can be answered.
struct CallReady : kelo::plex::EventImpl<CallReady> {
    explicit CallReady(int callType = 0) : callType(callType) {}

    int callType;
};

struct Accepted : kelo::plex::EventImpl<Accepted> {
    explicit Accepted(int cameraIndex = 0, int callType = 0) : cameraIndex(cameraIndex), callType(callType) {}

    int cameraIndex; ///< 0 when the caller has no camera
    int callType;
};

struct AcceptCall : kelo::plex::EventImpl<AcceptCall> {}; ///< the user answers
struct AcceptTimeout : kelo::plex::EventImpl<AcceptTimeout> {};
struct Rejected : kelo::plex::EventImpl<Rejected> {}; ///< the answer was not confirmed in time

} // namespace ruv::incomingcall::event
