#include "basecall.h"

#include "sip/sdp.h"
#include "sipagent/headers.h"
#include "sipagent/osip.h"
#include "tracing.h"

namespace ruv {

using namespace std::chrono_literals;

namespace {

/// The gateway keeps a longer call alive by restarting it.
constexpr std::chrono::milliseconds kMaxTimeout = 140s;

} // namespace

std::shared_ptr<BaseCall> BaseCall::outgoing(std::string user, std::string from, std::string to, int cameraId,
                                             Hooks hooks)
{
    std::shared_ptr<BaseCall> call(
        new BaseCall(true, std::move(user), std::move(from), std::move(to), std::move(hooks)));
    call->m_callerInfo.cameraId = cameraId;
    call->m_callerInfo.hasCamera = cameraId != 0;
    return call;
}

std::shared_ptr<BaseCall> BaseCall::incoming(const sip::Event& invite, const CallerInfo& caller,
                                             RemoteDescription offer, std::string user, Hooks hooks)
{
    std::shared_ptr<BaseCall> call(new BaseCall(false, std::move(user), {}, {}, std::move(hooks)));
    call->m_callerInfo = caller;
    call->m_offer = std::move(offer);
    call->onCallEvent(invite);
    return call;
}

CallerInfo BaseCall::callerOf(const sip::Event& invite)
{
    CallerInfo caller;
    if (!invite.request || !invite.request->from)
        return caller;
    const std::string display(sip::view(invite.request->from->displayname));
    TRACE(Debug) << "request" << Trace::Value("from_str", display);
    if (!parseFrom(display, caller))
        TRACE(Warn) << "failed to parse from line" << Trace::Value("event", &invite);
    return caller;
}

BaseCall::BaseCall(bool outgoing, std::string user, std::string from, std::string to, Hooks hooks)
    : m_outgoing(outgoing), m_user(std::move(user)), m_from(std::move(from)), m_to(std::move(to)),
      m_hooks(std::move(hooks)), m_localIp(getLocalIp())
{
}

BaseCall::~BaseCall()
{
    TRACE(Debug) << "close call" << Trace::Value("m_callId", m_callId.load());
    if (BaseCall::isActive())
        BaseCall::terminate();
}

int BaseCall::answer(int statusCode)
{
    if (!isActive())
        return 0;
    TRACE(Debug) << "send a answer call" << Trace::Value("statusCode", statusCode);
    const int tid = m_transmitId;
    if (sip::Message response = buildCallAnswer(tid, statusCode)) {
        // The 180 is not sent reliably, so the answer to the offer must come again with the 2xx. An INVITE without an
        // offer hears ours there.
        if (sip::isSuccess(statusCode) && m_offersLate)
            addSdpOffer(*response);
        else if (sip::isSuccess(statusCode))
            addSdpAnswer(*response);
        return sendCallAnswer(tid, statusCode, std::move(response));
    }

    TRACE(Warn) << "call answer could not created, send a bad request" << Trace::Value("statusCode", sip::kBadRequest)
                << Trace::Value("m_transmitId", tid);
    return sendCallAnswer(tid, sip::kBadRequest, nullptr);
}

int BaseCall::terminate()
{
    m_terminateRequested = true;
    TRACE(Debug) << "terminate call" << Trace::Value("m_callId", m_callId.load())
                 << Trace::Value("m_dialogId", m_dialogId.load());
    return terminateCall(m_callId, m_dialogId);
}

void BaseCall::setMelody(int melody)
{
    const std::lock_guard lock(m_mutex);
    m_callerInfo.melody = melody;
}

void BaseCall::setButtonName(const std::string& name)
{
    const std::lock_guard lock(m_mutex);
    m_callerInfo.buttonName = name;
}

int BaseCall::getCameraIndex()
{
    const CallerInfo caller = callerInfo();
    return caller.hasCamera && m_hooks.cameraIndexMapper ? m_hooks.cameraIndexMapper(caller.cameraId) : 0;
}

sip::Sdp BaseCall::getLocalSdp()
{
    const std::lock_guard lock(m_mutex);
    return m_localSdp;
}

sip::Sdp BaseCall::getRemoteSdp()
{
    const std::lock_guard lock(m_mutex);
    return m_remote.sdp();
}

std::optional<MediaAgreement> BaseCall::getRemoteMedia()
{
    const std::lock_guard lock(m_mutex);
    return m_remote.sdp() ? std::optional(m_remote.media()) : std::nullopt;
}

void BaseCall::setStateCallback(StateCallback callback)
{
    const std::lock_guard lock(m_stateMutex);
    m_stateCallback = callback;
    if (callback)
        callback(m_state, this);
}

void BaseCall::setRemoteMediaCallback(RemoteMediaCallback callback)
{
    const std::lock_guard lock(m_mutex);
    m_remoteMediaCallback = std::move(callback);
}

void BaseCall::ringing()
{
    sip::Message response = m_outgoing ? nullptr : buildCallAnswer(m_transmitId, sip::kRinging);
    if (!response)
        return;
    // Without an offer from the caller, ours goes out with the 2xx, which is sent reliably and answered in the ACK.
    if (!m_offersLate)
        addSdpAnswer(*response);
    keepSdp(m_localSdp, response.get());
    sendCallAnswer(m_transmitId, sip::kRinging, std::move(response));
}

int BaseCall::sendAck()
{
    return SipBaseEventHandler::sendAck(m_dialogId);
}

void BaseCall::requestKeyframe()
{
    if (m_hooks.keyframeCallback)
        m_hooks.keyframeCallback();
}

int BaseCall::dial()
{
    // A call that was closed undialled would never hang up what it began now.
    if (m_callId != 0 || !isActive())
        return -1;

    sip::Sdp offer;
    const int result = createCall(m_user, m_from, m_to, m_localIp, offer, [&](int callId) {
        follow(callId);
        TRACE(Debug) << "dialing..." << Trace::Value("m_callId", callId);
        const std::lock_guard lock(m_mutex);
        m_localSdp = offer;
        // Whatever we answer later in the dialog keeps the origin of this offer.
        if (offer)
            m_versions.stamp(sip::toText(*offer));
    });
    // A time-out on another thread may have come too early to find a call id.
    if (result > 0 && m_terminateRequested)
        terminate();
    return result;
}

void BaseCall::releaseReference()
{
    const std::lock_guard lock(m_mutex);
    m_timeoutHandle.reset();
}

void BaseCall::setTimeout(std::chrono::milliseconds timeout)
{
    const std::lock_guard lock(m_mutex);
    m_timeout = std::min(timeout, kMaxTimeout);
    armTimeout();
}

void BaseCall::resetTimeout()
{
    const std::lock_guard lock(m_mutex);
    if (m_timeout != 0ms && m_timeoutHandle)
        armTimeout();
}

void BaseCall::follow(int callId)
{
    m_callId = callId;
    registerForEvent({.cid = callId}, [weak = weak_from_this()](const sip::Event& event) {
        if (const auto call = weak.lock())
            call->onCallEvent(event);
    });
}

void BaseCall::onCallEvent(const sip::Event& event)
{
    TRACE(Debug) << "handle call event" << Trace::Value("event->type", event.type);
    switch (event.type) {
    case sip::kCallInvite:
        return onInvite(event);
    case sip::kCallReinvite:
        return onReinvite(event);
    case sip::kCallProceeding:
        m_transmitId = event.tid;
        m_dialogId = event.did;
        TRACE(Info) << "get transmit and dialog id" << Trace::Value("m_transmitId", event.tid)
                    << Trace::Value("m_dialogId", event.did);
        keepAnswerSdp(event);
        break;
    case sip::kCallRinging:
        TRACE(Debug) << Trace::Value("event->response->message", event.response ? sip::toText(*event.response) : "");
        keepAnswerSdp(event);
        setState(RINGING);
        break;
    case sip::kCallAnswered:
        m_dialogId = event.did;
        if (!keepAnswerSdp(event))
            return hangUpOnForeignAnswer();
        // A phone that picks up at once, or a gateway whose 180 was lost, answers without ringing first.
        if (m_state == CREATE)
            setState(RINGING);
        sendAck();
        setState(ACCEPTED);
        break;
    case sip::kCallRequestFailure:
    case sip::kCallServerFailure:
    case sip::kCallGlobalFailure:
        return onFailure();
    case sip::kCallAck:
        return onAck(event);
    case sip::kCallCancelled:
        return endWith("call cancelled", CANCELLED);
    case sip::kCallMessageAnswered:
        if (m_terminateRequested)
            return endWith("call termination accepted", CLOSED);
        TRACE(Warn) << "this state isn't supported yet";
        break;
    case sip::kCallClosed:
        return endWith("call closed", CLOSED);
    case sip::kCallReleased:
        TRACE(Error) << "this event should not handled here";
        break;
    default:
        if (event.did < 0)
            endWith("call dialog closed", CLOSED);
    }
}

void BaseCall::onInvite(const sip::Event& event)
{
    m_transmitId = event.tid;
    m_dialogId = event.did;
    follow(event.cid);

    if (event.request) {
        // The session has refused every body that we cannot answer, except that of a floor call, which nobody answers:
        // its call is released unanswered.
        m_offersLate = !m_offer.isMade();
        m_state = INVITE;
        setTimeout(kMaxTimeout);
    } else {
        TRACE(Error) << "request on event not set" << Trace::Value("event", &event);
    }

    TRACE(Debug) << "done" << Trace::Value("event->type", event.type);
    if (!m_offer.refusal() && m_offer.sdp())
        keepRemoteSdp(m_offer);
    if (const sip::Sdp offer = getRemoteSdp())
        TRACE(Debug) << Trace::Value("request sdp message", sip::toText(*offer));
}

/// RFC 3264: a re-INVITE is refused as a new INVITE would be, and the call, its media and the descriptions agreed
/// before stay as they were. One without an offer hears ours, made from the session's, and its ACK brings the answer.
/// What the 2xx brings is taken up once it has gone: one that cannot go, its re-INVITE cancelled meanwhile, leaves the
/// call with the descriptions and versions that the far end knows.
void BaseCall::onReinvite(const sip::Event& event)
{
    if (!event.request)
        return;
    // RFC 3264: no second offer while ours in a 2xx awaits its answer, neither the far end's in this re-INVITE nor ours
    // in its 2xx. The ACK that is still to come brings that answer, and it still counts.
    if (awaitsAnswerInAck()) {
        TRACE(Info) << "re-INVITE while our offer awaits its answer" << Trace::Value("CallId", m_callId.load());
        resetTimeout(); // The far end still keeps the call.
        sendCallAnswer(event.tid, sip::kRequestPending, nullptr);
        return;
    }
    const RemoteDescription offer = RemoteDescription::fromRequest(*event.request);
    if (offer.refusal()) {
        refuseOffer(event.tid, *offer.refusal());
        return;
    }
    resetTimeout();
    sip::Message response = buildCallAnswer(event.tid, sip::kOk);
    if (!response)
        return;
    const bool reoffered = !offer.isMade();
    const RemoteDescription session = remote();
    sip::setBody(*response, kSdpType, reoffered ? sdpOffer(m_user, m_localIp, &session) : offer.answer(m_localIp));
    SdpVersions versions = sdpVersions();
    stampSdp(*response, versions);
    sip::Sdp sent = sip::sdpOf(*response);
    if (sendCallAnswer(event.tid, sip::kOk, std::move(response)) != OSIP_SUCCESS) {
        TRACE(Info) << "re-INVITE ended before its 2xx could go" << Trace::Value("CallId", m_callId.load());
        return;
    }
    keepLocalSdp(std::move(versions), std::move(sent));
    m_reoffered = reoffered;
    if (!reoffered && keepRemoteSdp(offer))
        tellRemoteMedia(offer);
}

/// After a 2xx with our offer the ACK brings the answer: to an INVITE without an offer, or to a re-INVITE without one.
void BaseCall::onAck(const sip::Event& event)
{
    const bool answers = awaitsAnswerInAck();
    const bool reoffered = m_reoffered.exchange(false);
    if (answers) {
        const RemoteDescription answer = answerInAck(event);
        // The session ends as the BYE goes, as a hang-up does: the media and the display need not wait for its answer.
        if (answer.refusal()) {
            terminate();
            return finish(CLOSED);
        }
        // The first answer reaches the media with the call's acceptance.
        if (keepRemoteSdp(answer) && reoffered)
            tellRemoteMedia(answer);
    }
    TRACE(Info) << "invite accepted" << Trace::Value("CallId", m_callId.load());
    setState(ACCEPTED);
}

bool BaseCall::awaitsAnswerInAck()
{
    return m_reoffered || (m_offersLate && !getRemoteSdp());
}

/// Takes nothing, with a trace line, without an answer or with one that takes none of our offer: the media would have
/// nobody to talk to.
RemoteDescription BaseCall::answerInAck(const sip::Event& ack)
{
    sip::Sdp sdp = ack.request ? sip::sdpOf(*ack.request) : nullptr;
    const bool given = sdp != nullptr;
    if (!given)
        TRACE(Warn) << "ACK without an answer to our offer" << Trace::Value("CallId", m_callId.load());
    RemoteDescription answer = answerTo(std::move(sdp));
    if (given && answer.refusal())
        TRACE(Warn) << "ACK whose answer takes none of our offer" << Trace::Value("CallId", m_callId.load());
    return answer;
}

/// The one decision on a description that answers our latest offer.
RemoteDescription BaseCall::answerTo(sip::Sdp answer)
{
    const bool given = answer != nullptr;
    RemoteDescription taken = RemoteDescription::fromAnswer(getLocalSdp(), std::move(answer));
    if (given && taken.refusal())
        TRACE(Info) << "answer takes nothing" << Trace::Value("reason", taken.refusal()->reason)
                    << Trace::Value("CallId", m_callId.load());
    return taken;
}

/// The far end has picked up, but nobody would hear anything. The call ends as one that nobody answers, and the
/// media never learn that description.
void BaseCall::hangUpOnForeignAnswer()
{
    TRACE(Warn) << "200 whose answer takes none of our offer" << Trace::Value("CallId", m_callId.load());
    sendAck();
    terminate();
    finish(REJECTED);
}

void BaseCall::onFailure()
{
    if (m_terminateRequested)
        return endWith("call closed", CLOSED);
    TRACE(Warn) << "call request failed" << Trace::Value("CallId", m_callId.load());
    finish(REJECTED);
}

void BaseCall::endWith(const char* reason, STATE state)
{
    TRACE(Info) << reason << Trace::Value("CallId", m_callId.load());
    finish(state);
}

bool BaseCall::setState(STATE newState)
{
    const std::lock_guard lock(m_stateMutex);
    if (!isActive())
        return false;
    if (newState == m_state)
        return true;

    TRACE(Debug) << "state change" << Trace::Value("newState", newState) << Trace::Value("m_state", m_state.load())
                 << Trace::Value("m_callId", m_callId.load());
    m_state = newState;
    // A copy, since the callback may replace itself.
    if (const StateCallback callback = m_stateCallback)
        callback(newState, this);
    return true;
}

void BaseCall::finish(STATE finalState)
{
    if (!setState(finalState))
        return;
    releaseReference();
    unregisterForEvent({.cid = m_callId});
    if (m_hooks.onClosed)
        m_hooks.onClosed();
}

void BaseCall::armTimeout()
{
    m_timeoutHandle = kelo::TimeHelper::instance().addDelay(m_timeout, [weak = weak_from_this()] {
        const auto call = weak.lock();
        if (!call || !call->isActive())
            return;
        TRACE(Debug) << "Call timeout! Closing call.";
        call->terminate();
        call->close();
    });
}

/// The answer to the INVITE's offer, which the session has taken.
void BaseCall::addSdpAnswer(osip_message& response)
{
    if (repeatSentSdp(response))
        return;
    const std::string answer = m_offer.answer(m_localIp);
    if (answer.empty()) {
        if (m_offer.isMade())
            TRACE(Info) << "no answer to an offer that is refused" << Trace::Value("CallId", m_callId.load());
        else
            osip_trace(__FILE__, __LINE__, TRACE_LEVEL3, nullptr, "No remote SDP body found for call\n");
        return;
    }
    sip::setBody(response, kSdpType, answer);
    stampSdp(response);
    keepSentSdp(response);
}

/// The offer of our own calls.
void BaseCall::addSdpOffer(osip_message& response)
{
    if (repeatSentSdp(response))
        return;
    sip::setBody(response, kSdpType, sdpOffer(m_user, m_localIp));
    stampSdp(response);
    keepSentSdp(response);
}

/// Every description of the dialog under its first one's origin.
void BaseCall::stampSdp(osip_message& message)
{
    const std::lock_guard lock(m_mutex);
    stampSdp(message, m_versions);
}

void BaseCall::stampSdp(osip_message& message, SdpVersions& versions)
{
    if (const auto body = sip::bodyOf(message))
        sip::replaceBody(message, versions.stamp(*body));
}

SdpVersions BaseCall::sdpVersions()
{
    const std::lock_guard lock(m_mutex);
    return m_versions;
}

void BaseCall::keepLocalSdp(SdpVersions versions, sip::Sdp sent)
{
    const std::lock_guard lock(m_mutex);
    m_versions = std::move(versions);
    if (sent)
        m_localSdp = std::move(sent);
}

/// False if no description has gone out yet; else the response carries it again.
bool BaseCall::repeatSentSdp(osip_message& response)
{
    const std::lock_guard lock(m_mutex);
    if (!m_sentSdp.empty())
        sip::setBody(response, kSdpType, m_sentSdp);
    return !m_sentSdp.empty();
}

void BaseCall::keepSentSdp(const osip_message& response)
{
    keepSdp(m_localSdp, &response);
    const std::lock_guard lock(m_mutex);
    m_sentSdp = sip::bodyOf(response).value_or("");
}

/// Until the call is answered, the far end is the first description that came from any early dialog and lets the call
/// talk, which plays the early media. A forking proxy passes on the responses of several early dialogs, told apart by
/// the far end's To tag, and only the one that answers becomes the call: the description in its 2xx, or else the first
/// one of its own dialog, replaces the early one. A 2xx that finds neither leaves the call with what it has. False for
/// a 2xx whose answer takes none of our offer, which the call keeps away from the media.
bool BaseCall::keepAnswerSdp(const sip::Event& event)
{
    if (!m_outgoing || !event.response)
        return true;
    const osip_message& response = *event.response;
    sip::Sdp sdp = sip::sdpOf(response);
    const std::string tag = response.to ? sip::tagOf(*response.to) : std::string();
    RemoteDescription taken = sdp ? answerTo(std::move(sdp)) : RemoteDescription();

    const std::lock_guard lock(m_mutex);
    if (sip::isSuccess(response.status_code)) {
        const auto early = m_earlySdps.find(tag);
        RemoteDescription answer = taken.sdp()                  ? std::move(taken)
                                   : early != m_earlySdps.end() ? early->second
                                                                : m_remote;
        // Only early descriptions that take none of our offer are left to follow.
        if (!answer.sdp() && !m_earlySdps.empty())
            answer = m_earlySdps.begin()->second;
        if (!answer.sdp())
            return true;
        if (answer.refusal())
            return false;
        m_remote = std::move(answer);
        return true;
    }
    if (!taken.sdp())
        return true;
    m_earlySdps.try_emplace(tag, taken);
    if (!m_remote.sdp() && !taken.refusal())
        m_remote = std::move(taken);
    return true;
}

void BaseCall::keepSdp(sip::Sdp& kept, const osip_message* message)
{
    if (sip::Sdp sdp = message ? sip::sdpOf(*message) : nullptr) {
        const std::lock_guard lock(m_mutex);
        kept = std::move(sdp);
    }
}

bool BaseCall::keepRemoteSdp(const RemoteDescription& remote)
{
    const std::lock_guard lock(m_mutex);
    const bool changed = !m_remote.sdp() || m_remote.media() != remote.media();
    RemoteDescription earlier = std::exchange(m_remote, remote);
    m_remote.keepPayloadTypesOf(earlier);
    return changed;
}

void BaseCall::tellRemoteMedia(const RemoteDescription& remote)
{
    std::unique_lock lock(m_mutex);
    const RemoteMediaCallback callback = m_remoteMediaCallback;
    lock.unlock();
    if (callback)
        callback(remote.media());
}

RemoteDescription BaseCall::remote()
{
    const std::lock_guard lock(m_mutex);
    return m_remote;
}

CallerInfo BaseCall::callerInfo()
{
    const std::lock_guard lock(m_mutex);
    return m_callerInfo;
}

} // namespace ruv
