#include "statemachine/outgoingcall/outgoingcall.h"

#include "isession.h"
#include "statemachine/outgoingcall/outgoingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"

namespace ruv::outgoingcall::state {

using namespace std::chrono_literals;
using kelo::plex::StateImpl;

struct Initialize : StateImpl<Initialize> {};
struct Preparing : StateImpl<Preparing> {};
struct Dialing : StateImpl<Dialing> {};
struct Accepting : StateImpl<Accepting> {};
struct AcceptingInternal : StateImpl<AcceptingInternal> {};
struct Closing : StateImpl<Closing> {};

struct Ready : StateImpl<Ready> {
    void onEntry(const kelo::plex::Event&) override { static_cast<OutgoingCall*>(getStateMachine())->announceCall(); }
};

namespace {

/// A door station that rings for this long counts as having accepted.
constexpr auto kAcceptTimeout = 6000ms;
constexpr auto kInternalRingingDelay = 2000ms;

} // namespace

void OutgoingCall::setup()
{
    using call::event::CreateOutgoingCall, call::event::HangUp, call::event::IncomingButtonCall;
    using pipeline::event::PipelineError;
    using M = OutgoingCall;

    addInitialState(Initialize{});
    addPipeline();

    // clang-format off
    addTransition(Initialize{},        CreateOutgoingCall{},         Preparing{}, action(&M::onCreateOutgoingCall));
    addTransition(Preparing{},         pipeline::event::Ready{},     Dialing{},   action(&M::startDialing));
    addTransition(Dialing{},           event::Ringing{},             Accepting{}, action(&M::startAccepting), guard(&M::isSpeechCall));
    addTransition(Dialing{},           event::Ringing{},             Ready{},     action(&M::startPipeline), guard(&M::isViewOnlyCall));
    addTransition(Accepting{},         event::Accepted{},            Ready{},     action(&M::onAccepted));
    addTransition(Accepting{},         event::AcceptTimeout{},       Ready{},     action(&M::onAcceptTimeout));
    addTransition(Ready{},             event::Accepted{},            Ready{},     action(&M::onLateAnswer));
    addTransition(Ready{},             HangUp{},                     Closing{},   action(&M::closeCall));
    addTransition(Ready{},             IncomingButtonCall{},         Closing{},   action(&M::closeCall));
    addTransition(Accepting{},         event::GoAcceptingInternal{}, AcceptingInternal{});
    addTransition(AcceptingInternal{}, HangUp{},                     Closing{},   action(&M::closeCall));
    addTransition(AcceptingInternal{}, IncomingButtonCall{},         Closing{},   action(&M::closeCall));
    addTransition(AcceptingInternal{}, event::Accepted{},            Ready{},     action(&M::onAccepted));

    addTransition(Preparing{},         PipelineError{}, Closing{}, action(&M::terminateCall));
    addTransition(Dialing{},           PipelineError{}, Closing{}, action(&M::terminateCall));
    addTransition(Accepting{},         PipelineError{}, Closing{}, action(&M::terminateCall));
    addTransition(AcceptingInternal{}, PipelineError{}, Closing{}, action(&M::terminateCall));
    addTransition(Ready{},             PipelineError{}, Closing{}, action(&M::terminateCall));

    deferEvent(Preparing{}, HangUp{},             false);
    deferEvent(Dialing{},   HangUp{},             false);
    deferEvent(Accepting{}, HangUp{},             false);
    deferEvent(Preparing{}, IncomingButtonCall{}, false);
    deferEvent(Dialing{},   IncomingButtonCall{}, false);
    deferEvent(Accepting{}, IncomingButtonCall{}, false);
    // clang-format on
}

void OutgoingCall::onExit(const kelo::plex::Event& event)
{
    const auto call = m_call;
    CallMachine::onExit(event);
    // No answer will end a call that was never dialled, and the session sends no refresh while one is active.
    if (call && call->isActive() && call->getCallId() < 1)
        call->close();
    m_session.reset();
    m_speechCall = false;
}

void OutgoingCall::onCreateOutgoingCall(const call::event::CreateOutgoingCall& request)
{
    m_session = request.session;
    if (!request.call) {
        m_thisCall.dispatchEvent(pipeline::event::PipelineError{});
        return;
    }
    setupCall(request.call, request.callType);
    m_speechCall = request.speechCall;
}

void OutgoingCall::setupCall(std::shared_ptr<IBaseCall> call, call::CallType type)
{
    m_call = std::move(call);
    m_callType = type;
    m_call->setStateCallback(std::bind_front(&OutgoingCall::onCallStateChanged, m_thisCall.sender()));
    followRemoteMedia();
    initPipeline(m_callType);
}

/// Runs on whichever thread changes the call's state.
void OutgoingCall::onCallStateChanged(const EventSender& sender, IBaseCall::STATE state, IBaseCall*)
{
    switch (state) {
    case IBaseCall::INVITE:
        sender.dispatchEvent(event::Invite{});
        break;
    case IBaseCall::RINGING:
        sender.dispatchEvent(event::Ringing{});
        break;
    case IBaseCall::ACCEPTED:
        sender.dispatchEvent(event::Accepted{});
        break;
    case IBaseCall::REJECTED:
        sender.dispatchEvent(event::Rejected{});
        sender.dispatchEvent(pipeline::event::Cancelled{});
        break;
    case IBaseCall::CLOSED:
        sender.dispatchEvent(pipeline::event::Closed{});
        break;
    case IBaseCall::CANCELLED:
        sender.dispatchEvent(pipeline::event::Cancelled{});
        break;
    default:
        break;
    }
}

void OutgoingCall::startDialing()
{
    if (const int callId = m_call->dial(); callId >= 1)
        m_session->addCall(callId, m_call);
    else
        m_thisCall.dispatchEvent(pipeline::event::PipelineError{});
}

bool OutgoingCall::isViewOnlyCall()
{
    if (m_speechCall)
        return false;
    announceCall();
    return true;
}

void OutgoingCall::startAccepting()
{
    startPipeline();
    if (m_callType == call::CallType::HomeStation) {
        m_thisCall.dispatchEventDelayed(event::Ringing{}, kInternalRingingDelay);
        m_thisCall.localEvent(event::GoAcceptingInternal{});
    } else {
        m_thisCall.dispatchEventDelayed(event::AcceptTimeout{}, kAcceptTimeout);
    }
}

void OutgoingCall::onAccepted()
{
    // Many phones ring without a description and answer in the 200, which the media learn only now.
    startMedia(true);
    finishAccepting();
}

/// The door station counts as having accepted, but one that rang without a description gives it only in its 200: the
/// microphone has nobody to go to until then.
void OutgoingCall::onAcceptTimeout()
{
    startMedia(m_call->getRemoteSdp() != nullptr);
    finishAccepting();
}

/// The 200 of a call that counted as accepted before it: a door station after its ringing timed out, or a camera call.
void OutgoingCall::onLateAnswer()
{
    startMedia(true);
}

void OutgoingCall::startMedia(bool withMicrophone)
{
    startPipeline();
    if (m_speechCall && withMicrophone)
        m_thisCall.localEvent(pipeline::event::PlayAudio{});
}

void OutgoingCall::finishAccepting()
{
    if (!m_call->hasCamera())
        dispatchEvent(call::event::AudioOnlyCall{});
    announceCall();
}

void OutgoingCall::announceCall()
{
    dispatchEvent(event::CallReady(m_callType));
}

} // namespace ruv::outgoingcall::state
