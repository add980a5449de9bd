#pragma once

#include "plex/basestatemachine.h"
#include "statemachine/action/action_events.h"

namespace ruv::demo::state {

struct Idle : kelo::plex::StateImpl<Idle> {};
struct Executing : kelo::plex::StateImpl<Executing> {};

/// Pretends to run the gateway's actions, one at a time. An action asked for by name rings the door bell.
/// Dispatcher thread only.
class DemoAction : public kelo::plex::StateMachineImpl<DemoAction> {
private:
    void setup() override;

    void processActionRequest(const action::event::ActionRequest& event);
    void processActionNameRequest(const action::event::ActionNameRequest& event);
    void processDoorOpenRequest();
    void onActionDone();
    void execute(action::DoneCallback doneCallback);

    action::DoneCallback m_doneCallback;
};

} // namespace ruv::demo::state
