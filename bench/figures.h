#pragma once

#include "gateway/simulated_gateway.h"
#include "usage.h"

namespace bench {

/// Comes before everything that is timed, so that each program is met at rest, as a visitor meets it.
inline constexpr std::chrono::milliseconds kRest{300};
/// Lets the start of a stream die down before usage is watched.
inline constexpr std::chrono::seconds kSettling{2};
/// A program is not idle until the last call's SIP transactions have timed out.
inline constexpr std::chrono::seconds kSipAfterlife{33};

struct PanelFigures {
    Samples inviteToDisplay;
    Samples inviteToRinging;
    Samples inviteToFirstFrame; ///< sent under the payload type of the gateway's offer, which the answer does not name
    Samples releaseToAnswer;
    Samples releaseToDoorAction;
    Usage video; ///< of a door call that is not answered, after its melody
    Usage videoAndVoice;
    Usage idle;         ///< after all the timed calls
    Usage idleWithBell; ///< a melody that has played to its end leaves the bell's child running
};

struct CalleeFigures {
    Samples inviteToRinging;
    Samples inviteToAnswer;
    Usage idle; ///< after all the calls
};

struct PipelineFigures {
    Samples startToPlaying;
    Usage video;
};

/// `doorbridge` in gateway mode, with its children but without the service.
PanelFigures measurePanel(int calls, int windows);
/// baresip, registered at the same gateway and answering by itself.
CalleeFigures measureCallee(int calls, int windows);
/// gst-launch-1.0 with nothing between the socket and the decoder but the depayloader.
PipelineFigures measurePipeline(int starts, int windows);

/// When the gateway first sent a call's INVITE (status 0), or first received a response of that status to it.
inline test::gateway::Clock::time_point timeOf(test::gateway::SimulatedGateway& gateway,
                                               const test::gateway::Call& call, int status)
{
    const std::string callId = call.progress().invite.callId;
    for (const auto& message : gateway.sipLog()) {
        if (message.callId == callId && message.method == "INVITE" && message.status == status)
            return message.time;
    }
    throw std::runtime_error("the call has had no status " + std::to_string(status));
}

} // namespace bench
