#include "statemachine/incomingcall/incomingcall.h"

#include "sipagent/message.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/incomingcall/incomingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "statemachine/ringtone/ringtone_events.h"
#include "statemachine/test_flags.h"
#include "tracing.h"
#include "zubchannels/datapoints.h"

namespace ruv::incomingcall::state {

using namespace std::chrono_literals;
using kelo::plex::StateImpl;

struct Initialize : StateImpl<Initialize> {};
struct Incoming : StateImpl<Incoming> {};
struct Inviting : StateImpl<Inviting> {};
struct Ready : StateImpl<Ready> {};
struct Accepting : StateImpl<Accepting> {};
struct Playing : StateImpl<Playing> {};
struct Closing : StateImpl<Closing> {};
struct WaitForRelease : StateImpl<WaitForRelease> {};

struct WaitPlayRingtone : StateImpl<WaitPlayRingtone> {};

namespace {

constexpr auto kAcceptTimeout = 10000ms;
constexpr auto kAutoAnswerPressDelay = 1000ms;
constexpr auto kAutoAnswerReleaseDelay = 1200ms;

} // namespace

void IncomingCall::setup()
{
    using namespace call::event;
    using pipeline::event::PipelineError;
    using M = IncomingCall;

    addInitialState(Initialize{});
    addInitialState(WaitPlayRingtone{});
    addPipeline();

    // clang-format off
    addTransition(WaitPlayRingtone{}, PlayRingtone{}, WaitPlayRingtone{}, action(&M::requestRingtone));

    addTransition(Initialize{},     IncomingButtonCall{},        Incoming{},  action(&M::onIncomingButtonCall));
    addTransition(Initialize{},     IncomingInternalCall{},      Incoming{},  action(&M::onIncomingInternalCall));
    addTransition(Incoming{},       event::Invite{},             Inviting{},  action(&M::init));
    addTransition(Inviting{},       pipeline::event::Ready{},    Ready{},     action(&M::onPipelineReady));
    addTransition(Ready{},          event::AcceptCall{},         Accepting{}, action(&M::accept));
    addTransition(Ready{},          HangUp{},                    Closing{},   action(&M::closeCall));
    addTransition(Ready{},          IncomingButtonCall{},        Closing{},   action(&M::closeCall));
    addTransition(Accepting{},      event::AcceptTimeout{},      Closing{},   action(&M::onAcceptTimeout));
    addTransition(Accepting{},      event::Accepted{},           Playing{});
    addTransition(Playing{},        HangUp{},                    Closing{},   action(&M::closeCall));
    addTransition(Playing{},        IncomingButtonCall{},        Closing{},   action(&M::closeCall));
    addTransition(Closing{},        pipeline::event::Shutdown{}, WaitForRelease{});
    addTransition(WaitForRelease{}, pipeline::event::Released{}, Initialize{});

    addTransition(Inviting{},  PipelineError{}, Closing{}, action(&M::terminateCall));
    addTransition(Ready{},     PipelineError{}, Closing{}, action(&M::terminateCall));
    addTransition(Accepting{}, PipelineError{}, Closing{}, action(&M::terminateCall));
    addTransition(Playing{},   PipelineError{}, Closing{}, action(&M::terminateCall));

    deferEvent(Accepting{}, HangUp{},             false);
    deferEvent(Accepting{}, IncomingButtonCall{}, false);
    // clang-format on
}

void IncomingCall::onIncomingButtonCall(const call::event::IncomingButtonCall& invitation)
{
    if (bindCall(invitation.call))
        requestRingtone();
}

void IncomingCall::onIncomingInternalCall(const call::event::IncomingInternalCall& invitation)
{
    if (bindCall(invitation.call))
        requestRingtoneWithSilence();
}

/// False if the caller has already given up, as happens to a call that had to wait for another.
bool IncomingCall::bindCall(std::shared_ptr<IBaseCall> call)
{
    m_call = std::move(call);
    // An INVITE without a description is answered with our offer, and the far end is known from the ACK on.
    m_call->setStateCallback(
        std::bind_front(&IncomingCall::onCallStateChanged, m_thisCall.sender(), m_call->offersLate()));
    followRemoteMedia();
    if (!m_call->hasCamera())
        dispatchEvent(call::event::AudioOnlyCall{});

    const auto state = m_call->getState();
    // This state reports nothing by itself, and only the media machine can end the call.
    if (state == IBaseCall::REJECTED)
        m_thisCall.dispatchEvent(pipeline::event::Cancelled{});
    return state != IBaseCall::REJECTED && state != IBaseCall::CLOSED && state != IBaseCall::CANCELLED;
}

/// Runs on whichever thread changes the call's state.
void IncomingCall::onCallStateChanged(const EventSender& sender, bool offersLate, IBaseCall::STATE state,
                                      IBaseCall* call)
{
    TRACE(Debug) << "handle call state change" << Trace::Value("newState", state);
    switch (state) {
    case IBaseCall::INVITE:
        sender.dispatchEvent(event::Invite(call->getButtonName(), call->getCallType()));
        break;
    case IBaseCall::ACCEPTED:
        sender.dispatchEvent(event::Accepted(call->getCameraIndex(), call->getCallType()));
        if (offersLate)
            sender.localEvent(pipeline::event::StartPipeline(call->getRemoteMedia()));
        sender.localEvent(call::event::SelectCamera(call->getCameraIndex()));
        sender.localEvent(pipeline::event::PlayAudio{});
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

void IncomingCall::requestRingtone()
{
    if (m_call)
        dispatchEvent(ringtone::event::Play(m_call->getMelody(), false));
}

void IncomingCall::requestRingtoneWithSilence()
{
    dispatchEvent(ringtone::event::Play(m_call->getMelody(), true));
}

void IncomingCall::init()
{
    initPipeline(call::CallType::Incoming);
}

void IncomingCall::onPipelineReady()
{
    dispatchEvent(event::CallReady(m_call->getCallType()));
    startPipeline();
    m_call->ringing();

    if (testModeAutoAnswer) {
        m_call->releaseReference();
        dispatchEventDelayed(guiButton::event::Press(CALL_BUTTON_CHANNEL), kAutoAnswerPressDelay);
        dispatchEventDelayed(guiButton::event::Release(CALL_BUTTON_CHANNEL), kAutoAnswerReleaseDelay);
    }
}

void IncomingCall::accept()
{
    m_call->answer(sip::kOk);
    dispatchEvent(ringtone::event::Stop{});
    m_thisCall.dispatchEventDelayed(event::AcceptTimeout{}, kAcceptTimeout);
}

void IncomingCall::onAcceptTimeout()
{
    dispatchEvent(event::Rejected{});
    terminateCall();
    m_thisCall.dispatchEvent(pipeline::event::Cancelled{});
    dispatchEvent(ringtone::event::Stop{});
}

} // namespace ruv::incomingcall::state
