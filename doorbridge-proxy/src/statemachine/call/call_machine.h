#pragma once

#include "ibasecall.h"
#include "plex/basestatemachine.h"
#include "statemachine/call/call_types.h"
#include "statemachine/event_gate.h"

namespace ruv::call::state {

/// What the incoming and the outgoing call machine share: one SIP call for each entry, and the media machine that
/// serves it. The call manager leaves the machine once the media are released. Dispatcher thread only.
class CallMachine : public kelo::plex::StateMachine {
public:
    void doEntry(const kelo::plex::Event& event) override;
    void onExit(const kelo::plex::Event&) override;

protected:
    /// Adds the media machine as a region.
    virtual void addPipeline();

    void initPipeline(CallType callType);
    void startPipeline();
    /// The media follow each description that the far end gives later in the call, as a phone's hold key does.
    void followRemoteMedia();

    /// Ends the SIP call unless it is over or has been asked to end.
    void terminateCall();
    /// Ends the SIP call and its media.
    void closeCall();

    std::shared_ptr<IBaseCall> m_call;
    EventGate m_thisCall; ///< keeps one call's reports and delays away from the next

private:
    bool m_terminated = false;
};

} // namespace ruv::call::state
