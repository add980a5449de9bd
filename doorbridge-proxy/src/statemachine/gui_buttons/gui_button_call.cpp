#include "statemachine/gui_buttons/gui_button_call.h"

#include "statemachine/incomingcall/incomingcall_events.h"
#include "statemachine/outgoingcall/outgoingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "tracing.h"
#include "zubchannels/datapoints.h"

#include <algorithm>
#include <limits>

namespace ruv::guiButton::state {

using namespace std::chrono_literals;
using kelo::plex::EventImpl;
using kelo::plex::StateImpl;

struct IncomingCall : StateImpl<IncomingCall> {};
struct AcceptCall : StateImpl<AcceptCall> {};
struct Check4Recall : StateImpl<Check4Recall> {};
struct WaitForRecall : StateImpl<WaitForRecall> {};
struct StartingRecall : StateImpl<StartingRecall> {};
struct OnRecall : StateImpl<OnRecall> {};
struct OutgoingCall : StateImpl<OutgoingCall> {};
struct ClosingOutgoingCall : StateImpl<ClosingOutgoingCall> {};
struct RecallHandling : StateImpl<RecallHandling> {};

struct TriggerAction : EventImpl<TriggerAction> {};
struct GoToIdle : EventImpl<GoToIdle> {};
struct GoToReCall : EventImpl<GoToReCall> {};

namespace {

constexpr int kIdleIcon = 10;
constexpr Icons kAcceptIcons{11, 12};
constexpr Icons kHangUpIcons{13, 14};
constexpr Icons kRecallIcons{15, 16};

constexpr auto kIncomingCallDelay = 500ms;
constexpr std::chrono::milliseconds kShortestRecallTimeout{std::numeric_limits<std::int32_t>::min()};
constexpr std::chrono::milliseconds kLongestRecallTimeout{std::numeric_limits<std::int32_t>::max()};

} // namespace

GuiButtonCall::GuiButtonCall() : StateMachineImpl(CALL_BUTTON_CHANNEL, kIdleIcon)
{
    setIcons({kIdleIcon, kIdleIcon});
}

GuiButtonCall::~GuiButtonCall()
{
    m_recallTimer.reset();
    kelo::TimeHelper::instance().awaitRunningCallback();
}

void GuiButtonCall::setup()
{
    using M = GuiButtonCall;
    using namespace call::event;
    using guimenu::event::SetRecallTimeout;
    using pipeline::event::Released;
    namespace in = incomingcall::event;
    namespace out = outgoingcall::event;

    GuiButton::setup();
    addInitialState(ButtonLogic{});
    addInitialState(RecallHandling{});

    // clang-format off
    addTransition(ButtonLogic{}, in::CallReady{},          IncomingCall{}, action(&M::enableForIncomingCall));
    addTransition(ButtonLogic{}, DoorStationCall{},        StartingOtherCall{});
    addTransition(ButtonLogic{}, HomeStationCall{},        StartingOtherCall{});
    // After a call that ended before it was ready, the display waits for a window that will not open.
    addTransition(ButtonLogic{}, event::RestRecallTimer{}, ButtonLogic{},  action(&M::postRecallEnd));

    addTransition(IncomingCall{},   event::EnableDue{}, IncomingCall{},   action(&M::postEnable));
    addTransition(IncomingCall{},   HangUp{},           ButtonLogic{},    action(&M::goIdle));
    addTransition(IncomingCall{},   TriggerAction{},    IncomingCall{},   action(&M::acceptCall));
    addTransition(IncomingCall{},   in::Accepted{},     AcceptCall{},     action(&M::callAccepted));
    addTransition(IncomingCall{},   Released{},         Check4Recall{},   action(&M::checkForRecall));
    addTransition(AcceptCall{},     HangUp{},           ButtonLogic{},    action(&M::goIdle));
    addTransition(AcceptCall{},     TriggerAction{},    WaitForRelease{}, action(&M::hangUp));
    addTransition(AcceptCall{},     Released{},         Check4Recall{},   action(&M::checkForRecall));
    addTransition(WaitForRelease{}, Released{},         Check4Recall{},   action(&M::checkForRecall));

    addTransition(Check4Recall{},  GoToIdle{},               ButtonLogic{},    action(&M::endRecall));
    addTransition(Check4Recall{},  GoToReCall{},             WaitForRecall{},  action(&M::openRecallWindow));
    addTransition(WaitForRecall{}, in::CallReady{},          IncomingCall{},   action(&M::enableForIncomingCall));
    addTransition(WaitForRecall{}, event::RecallEnd{},       ButtonLogic{},    action(&M::endRecall));
    addTransition(WaitForRecall{}, TriggerAction{},          StartingRecall{}, action(&M::startRecall));
    addTransition(WaitForRecall{}, DoorStationCall{},        StartingOtherCall{});
    addTransition(WaitForRecall{}, HomeStationCall{},        StartingOtherCall{});
    addTransition(WaitForRecall{}, event::RestRecallTimer{}, WaitForRecall{},  action(&M::resetRecallTimer));

    addTransition(StartingRecall{}, in::CallReady{},  IncomingCall{},   action(&M::doneAndEnableForIncomingCall));
    addTransition(StartingRecall{}, out::CallReady{}, OnRecall{},       action(&M::recallReady));
    addTransition(StartingRecall{}, out::Rejected{},  ButtonLogic{},    action(&M::endRecall));
    addTransition(StartingRecall{}, out::Ringing{},   OutgoingCall{},   action(&M::outgoingCallActive));
    addTransition(StartingRecall{}, Released{},       Check4Recall{},   action(&M::checkForRecall));
    addTransition(StartingRecall{}, TriggerAction{},  StartingRecall{}, action(&M::postDone));
    addTransition(OnRecall{},       Released{},       Check4Recall{},   action(&M::checkForRecall));
    addTransition(OnRecall{},       TriggerAction{},  OnRecall{},       action(&M::hangUp));

    addTransition(StartingOtherCall{},   out::CallReady{}, OutgoingCall{},        action(&M::outgoingCallActive));
    addTransition(StartingOtherCall{},   out::Ringing{},   OutgoingCall{},        action(&M::outgoingCallActive));
    addTransition(StartingOtherCall{},   out::Rejected{},  ButtonLogic{},         action(&M::endRecall));
    addTransition(StartingOtherCall{},   Released{},       ButtonLogic{},         action(&M::endRecall));
    addTransition(StartingOtherCall{},   TriggerAction{},  StartingOtherCall{},   action(&M::postDone));
    addTransition(OutgoingCall{},        TriggerAction{},  ClosingOutgoingCall{}, action(&M::hangUp));
    addTransition(OutgoingCall{},        Released{},       Check4Recall{},        action(&M::checkForRecall));
    addTransition(ClosingOutgoingCall{}, Released{},       Check4Recall{},        action(&M::checkForRecall));

    addTransition(RecallHandling{}, SetRecallTimeout{}, RecallHandling{}, action(&M::setRecallTimeout));
    addTransition(RecallHandling{}, in::Accepted{},     RecallHandling{}, action(&M::markCallAccepted));
    addTransition(RecallHandling{}, out::Accepted{},    RecallHandling{}, action(&M::markCallAccepted));
    addTransition(RecallHandling{}, ReCall{},           RecallHandling{}, action(&M::markForeignRecall));
    // clang-format on
}

void GuiButtonCall::doAction()
{
    localEvent(TriggerAction{});
}

void GuiButtonCall::enableForIncomingCall()
{
    m_recallTimer.reset();
    dispatchEventDelayed(event::EnableDue{}, kIncomingCallDelay);
    setIcons(kAcceptIcons);
}

void GuiButtonCall::doneAndEnableForIncomingCall()
{
    postDone();
    enableForIncomingCall();
}

void GuiButtonCall::acceptCall()
{
    dispatchEvent(incomingcall::event::AcceptCall{});
    setNormalIcon(kHangUpIcons.normal);
}

void GuiButtonCall::callAccepted()
{
    postDone();
    setPressedIcon(kHangUpIcons.pressed);
}

void GuiButtonCall::hangUp()
{
    dispatchEvent(call::event::HangUp{});
    setNormalIcon(kRecallIcons.normal);
}

void GuiButtonCall::outgoingCallActive()
{
    setIcons(kHangUpIcons);
    postEnable();
}

void GuiButtonCall::goIdle()
{
    setIcons({kIdleIcon, kHangUpIcons.normal});
    dispatchEvent(event::Disable(getChannelId()));
}

void GuiButtonCall::checkForRecall()
{
    if (!m_callAccepted) {
        localEvent(GoToIdle{});
        return;
    }
    m_callAccepted = false;
    if (m_foreignRecall) {
        m_foreignRecall = false;
        localEvent(GoToIdle{});
    } else {
        localEvent(GoToReCall{});
    }
}

void GuiButtonCall::openRecallWindow()
{
    setIcons(kRecallIcons);
    postDone();
    resetRecallTimer();
}

void GuiButtonCall::resetRecallTimer()
{
    m_recallTimer = kelo::TimeHelper::instance().addDelay(m_recallTimeoutMs, [this] { postRecallEnd(); });
}

void GuiButtonCall::startRecall()
{
    dispatchEvent(call::event::ReCall(true));
    setNormalIcon(kHangUpIcons.normal);
    postDone();
}

void GuiButtonCall::recallReady()
{
    postDone();
    setIcons(kHangUpIcons);
}

void GuiButtonCall::endRecall()
{
    goIdle();
    postRecallEnd();
    m_callAccepted = false;
}

void GuiButtonCall::setRecallTimeout(const guimenu::event::SetRecallTimeout& timeout)
{
    m_recallTimeoutMs = std::clamp<std::chrono::milliseconds>(std::chrono::seconds(timeout.seconds),
                                                              kShortestRecallTimeout, kLongestRecallTimeout);
    TRACE(Info) << "set recall" << Trace::Value("m_recallTimeoutMs", m_recallTimeoutMs.count());
}

void GuiButtonCall::markCallAccepted()
{
    m_callAccepted = true;
}

void GuiButtonCall::markForeignRecall(const call::event::ReCall& recall)
{
    if (!recall.fromButton)
        m_foreignRecall = true;
}

void GuiButtonCall::postEnable()
{
    dispatchEvent(event::Enable(getChannelId()));
}

void GuiButtonCall::postRecallEnd()
{
    dispatchEvent(event::RecallEnd{});
}

} // namespace ruv::guiButton::state
