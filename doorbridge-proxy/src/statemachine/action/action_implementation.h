#pragma once

#include "plex/basestatemachine.h"
#include "statemachine/action/action_events.h"
#include "statemachine/event_gate.h"

namespace ruv {
class ISession;
}

namespace ruv::action::state {

/// Carries out gateway actions and door openings one at a time, in the order asked for. Entered with
/// `connection::event::Success`; dispatcher thread only.
class Action : public kelo::plex::StateMachineImpl<Action> {
public:
    void onEntry(const kelo::plex::Event& entry) override;
    void onExit(const kelo::plex::Event&) override;

private:
    using Completion = std::function<void(bool success)>;

    void setup() override;

    void processActionRequest(const event::ActionRequest& request);
    void processActionNameRequest(const event::ActionNameRequest& request);
    void processDoorOpenRequest(const event::DoorOpenerRequest& request);
    void execute(DoneCallback doneCallback, const std::function<void(Completion)>& handToSession);
    static void onActionResult(const EventSender& sender, std::uint64_t request, const DoneCallback& doneCallback,
                               bool success);
    bool isCurrentRequest(const event::OnDone& done) const { return done.m_request == m_request; }

    std::shared_ptr<ISession> m_session;
    std::uint64_t m_request = 0; ///< numbers the requests, so that each is ended only by its own `OnDone`
    EventGate m_completions;
};

} // namespace ruv::action::state
