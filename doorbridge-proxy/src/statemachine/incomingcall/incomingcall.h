#pragma once

#include "statemachine/call/call_events.h"
#include "statemachine/call/call_machine.h"

namespace ruv::incomingcall::state {

/// Carries one incoming call from the invitation that enters the machine: rings, shows the caller's video, answers
/// and hangs up.
class IncomingCall : public kelo::plex::StateMachineImpl<IncomingCall, call::state::CallMachine> {
private:
    void setup() override;

    void onIncomingButtonCall(const call::event::IncomingButtonCall& invitation);
    void onIncomingInternalCall(const call::event::IncomingInternalCall& invitation);
    [[nodiscard]] bool bindCall(std::shared_ptr<IBaseCall> call);
    static void onCallStateChanged(const EventSender& sender, bool offersLate, IBaseCall::STATE state, IBaseCall* call);

    void requestRingtone();
    void requestRingtoneWithSilence();
    void init();
    void onPipelineReady();
    void accept();
    void onAcceptTimeout();
};

} // namespace ruv::incomingcall::state
