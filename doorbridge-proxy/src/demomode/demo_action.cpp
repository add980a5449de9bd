#include "demomode/demo_action.h"

#include "statemachine/call/call_events.h"

namespace ruv::demo::state {

using namespace std::chrono_literals;
using namespace action::event;

namespace {

constexpr auto kRunTime = 750ms;
constexpr auto kRingDelay = 250ms;

} // namespace

void DemoAction::setup()
{
    addInitialState(Idle{});

    // clang-format off
    addTransition(Idle{},      ActionRequest{},     Executing{}, action(&DemoAction::processActionRequest));
    addTransition(Idle{},      ActionNameRequest{}, Executing{}, action(&DemoAction::processActionNameRequest));
    addTransition(Idle{},      DoorOpenerRequest{}, Executing{}, action(&DemoAction::processDoorOpenRequest));
    addTransition(Executing{}, OnDone{},            Idle{},      action(&DemoAction::onActionDone));

    deferEvent(Executing{}, ActionRequest{},     false);
    deferEvent(Executing{}, ActionNameRequest{}, false);
    deferEvent(Executing{}, DoorOpenerRequest{}, false);
    // clang-format on
}

void DemoAction::processActionRequest(const ActionRequest& event)
{
    execute(event.m_doneCallback);
}

void DemoAction::processActionNameRequest(const ActionNameRequest& event)
{
    dispatchEventDelayed(call::event::IncomingButtonCall{}, kRingDelay);
    execute(event.m_doneCallback);
}

void DemoAction::processDoorOpenRequest()
{
    execute({});
}

void DemoAction::execute(action::DoneCallback doneCallback)
{
    m_doneCallback = std::move(doneCallback);
    dispatchEventDelayed(OnDone{}, kRunTime);
}

void DemoAction::onActionDone()
{
    if (m_doneCallback)
        m_doneCallback();
}

} // namespace ruv::demo::state
