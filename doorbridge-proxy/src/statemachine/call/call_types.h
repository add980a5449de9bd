#pragma once

#include "ibasecall.h"

#include <cstdint>

// Calls are numbered in two ways that must not be mixed: 3 is a door station in one and an internal caller in the
// other.

namespace ruv::call {

/// What a call is to this panel. Carried by the events of outgoing calls and of the media machine.
enum class CallType : std::int32_t {
    None = 0, ///< no call is on record
    Incoming = 1,
    Recall = 2,
    DoorStation = 3,
    HomeStation = 4,
    Camera = 5,
};

/// Takes a `CALLER_TYPE`, which the events of incoming calls carry.
constexpr bool isInternalCaller(int callerKind)
{
    return callerKind == CALLER_INTERNAL || callerKind == CALLER_PANEL;
}

} // namespace ruv::call
