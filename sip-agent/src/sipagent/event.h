#pragma once

#include "sipagent/message.h"

#include <string>

namespace sip {

/// The numbers appear in trace lines, and stay as they are.
enum EventType : int {
    kRegistrationSuccess = 0,
    /// Each failure answer, the first challenge too; without a response, a time-out. A 423 that the agent follows is
    /// not reported, nor a challenge to the REGISTER that follows it once one has been.
    kRegistrationFailure = 1,
    kCallInvite = 2,
    kCallReinvite = 3,
    kCallNoAnswer = 4, ///< our INVITE timed out
    kCallProceeding = 5,
    kCallRinging = 6,
    kCallAnswered = 7,
    kCallRedirected = 8,
    kCallRequestFailure = 9,
    kCallServerFailure = 10,
    kCallGlobalFailure = 11,
    kCallAck = 12,
    kCallCancelled = 13,
    kCallMessageNew = 14,      ///< a MESSAGE or INFO within the dialog, already answered
    kCallMessageAnswered = 16, ///< our BYE was accepted
    kCallClosed = 21,          ///< BYE was received, or the dialog is lost
    kCallReleased = 22,        ///< the last event of every call
    kMessageNew = 23,
    kMessageAnswered = 25, ///< a 2xx, under the tid that sending returned
    kMessageFailure = 27,  ///< any other final answer; without a response, a time-out
    kSubscriptionNew = 40,
};

/// Two ids that the agent never issues, which leaves them to its users as wildcards.
inline constexpr int kReservedIds[] = {10000, 20000};

/// Something that happened in the agent. The messages are the event's own copies.
struct Event {
    EventType type = kRegistrationSuccess;
    int tid = 0; ///< Transaction. Like every id, positive where it applies.
    int did = 0; ///< dialog; -1 in the event of a call that has none
    int rid = 0; ///< registration
    int cid = 0; ///< call
    int sid = 0; ///< outgoing subscription
    int nid = 0; ///< incoming subscription
    Message request{};
    Message response{};
    std::string source{}; ///< the IPv4 address from which the datagram came; empty if none caused the event

    std::optional<std::string> requestBody() const { return request ? bodyOf(*request) : std::nullopt; }
};

} // namespace sip
