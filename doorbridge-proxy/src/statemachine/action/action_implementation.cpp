#include "statemachine/action/action_implementation.h"

#include "isession.h"
#include "statemachine/connection/connection_events.h"
#include "tracing.h"

namespace ruv::action::state {

using namespace std::chrono_literals;

struct Idle : kelo::plex::StateImpl<Idle> {};
struct Executing : kelo::plex::StateImpl<Executing> {};

namespace {

constexpr auto kDoorOpenerTimeout = 5000ms;

} // namespace

void Action::setup()
{
    m_completions.open(*this);

    addInitialState(Idle{});

    // clang-format off
    addTransition(Idle{},      event::ActionRequest{},     Executing{}, action(&Action::processActionRequest));
    addTransition(Idle{},      event::ActionNameRequest{}, Executing{}, action(&Action::processActionNameRequest));
    addTransition(Idle{},      event::DoorOpenerRequest{}, Executing{}, action(&Action::processDoorOpenRequest));
    addTransition(Executing{}, event::OnDone{},            Idle{},      guard(&Action::isCurrentRequest));

    deferEvent(Executing{}, event::ActionRequest{},     false);
    deferEvent(Executing{}, event::ActionNameRequest{}, false);
    deferEvent(Executing{}, event::DoorOpenerRequest{}, false);
    // clang-format on
}

void Action::onEntry(const kelo::plex::Event& entry)
{
    m_session = kelo::plex::eventCast<connection::event::Success>(entry).m_session;
}

void Action::onExit(const kelo::plex::Event&)
{
    // A held-back request must never open the door on a later connection.
    discardDeferredEvents();
    m_session.reset();
}

void Action::processActionRequest(const event::ActionRequest& request)
{
    execute(request.m_doneCallback,
            [&](Completion completion) { m_session->doAction(request.m_actionType, completion, request.m_id); });
}

void Action::processActionNameRequest(const event::ActionNameRequest& request)
{
    execute(request.m_doneCallback,
            [&](Completion completion) { m_session->doActionByName(request.m_name, completion); });
}

void Action::processDoorOpenRequest(const event::DoorOpenerRequest& request)
{
    execute({}, [&](Completion completion) { m_session->doAction(kDoorOpenerAction, completion, request.m_doorId); });
    dispatchEventDelayed(event::OnDone(m_request), kDoorOpenerTimeout);
}

void Action::execute(DoneCallback doneCallback, const std::function<void(Completion)>& handToSession)
{
    const Completion completion =
        std::bind_front(&Action::onActionResult, m_completions.sender(), ++m_request, std::move(doneCallback));
    if (m_session)
        handToSession(completion);
    else
        completion(false);
}

/// Runs on whichever thread completes the request, perhaps when this machine and the requester are gone.
void Action::onActionResult(const EventSender& sender, std::uint64_t request, const DoneCallback& doneCallback,
                            bool success)
{
    if (!success) {
        TRACE(Error) << "action command failed";
        sender.dispatchEvent(event::ActionFailed{});
    }
    if (doneCallback)
        sender.post(doneCallback);
    sender.localEvent(event::OnDone(request));
}

} // namespace ruv::action::state
