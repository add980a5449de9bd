#pragma once

#include "statemachine/call/call_events.h"
#include "statemachine/call/call_machine.h"

namespace ruv::outgoingcall::state {

/// Runs one call that the panel places, from the `CreateOutgoingCall` that enters the machine. It dials only once the
/// media are ready to receive.
class OutgoingCall : public kelo::plex::StateMachineImpl<OutgoingCall, call::state::CallMachine> {
public:
    void onExit(const kelo::plex::Event& event) override;

private:
    friend struct Ready;

    void setup() override;

    void onCreateOutgoingCall(const call::event::CreateOutgoingCall& request);
    void setupCall(std::shared_ptr<IBaseCall> call, call::CallType type);
    static void onCallStateChanged(const EventSender& sender, IBaseCall::STATE state, IBaseCall*);

    void startDialing();
    bool isSpeechCall() const { return m_speechCall; }
    bool isViewOnlyCall();
    void startAccepting();
    void onAccepted();
    void onAcceptTimeout();
    void onLateAnswer();
    void startMedia(bool withMicrophone);
    void finishAccepting();
    void announceCall();

    std::shared_ptr<ISession> m_session;
    bool m_speechCall = false;
    call::CallType m_callType = call::CallType::None;
};

} // namespace ruv::outgoingcall::state
