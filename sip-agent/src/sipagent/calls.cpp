#include "sipagent/calls.h"

#include "tracing.h"

#include <utility>

namespace sip {

using namespace std::chrono_literals;

namespace {

/// Beyond this many, callers hear "busy".
constexpr std::size_t kMaxCalls = 64;
/// A host that keeps calling must not make the line busy for the others.
constexpr std::ptrdiff_t kMaxCallsPerHost = 16;
/// An INVITE to which the application never reacts is refused after this time.
constexpr auto kUnattendedTime = 180s;

Event received(EventType type, int tid, const osip_message& request, const Endpoint& source)
{
    return {.type = type, .tid = tid, .request = clone(&request), .source = source.address};
}

EventType failureType(int status)
{
    if (status == 0)
        return kCallNoAnswer;
    if (status < kBadRequest)
        return kCallRedirected;
    return status < kServerInternalError ? kCallRequestFailure
           : status < kBusyEverywhere    ? kCallServerFailure
                                         : kCallGlobalFailure;
}

} // namespace

Calls::Calls(const Composer& composer, Transactions& transactions, std::deque<Event>& events)
    : m_composer(composer), m_transactions(transactions), m_events(events), m_invitations(composer, transactions)
{
}

Calls::~Calls()
{
    for (auto& [cid, call] : m_calls) {
        if (call.dialog)
            m_transactions.stopRepeating(*call.dialog);
    }
}

template <class Predicate>
Calls::Call* Calls::find(Predicate predicate)
{
    for (auto& [cid, call] : m_calls) {
        if (predicate(call))
            return &call;
    }
    return nullptr;
}

int Calls::invite(Message request)
{
    const auto peer = request ? endpointOf(request->req_uri) : std::nullopt;
    if (!peer)
        return OSIP_UNKNOWN_HOST;

    Call& call = create(Phase::Dialling, *peer);
    const int cid = call.cid;
    const int tid =
        m_transactions.send(std::move(request), peer, [this, cid](const Reply& reply) { onInviteReply(cid, reply); });
    if (tid < 0) {
        m_calls.erase(cid);
        return tid;
    }
    call.inviteTid = tid;
    if (const osip_message* sent = m_transactions.pendingRequest(tid))
        m_invitations.hold(cid, *sent, *peer);
    return cid;
}

int Calls::answer(int tid, Message response)
{
    Call* call = find([tid](const Call& entry) { return entry.dialog && entry.inviteTid == tid; });
    if (!call || tid == 0 || !response)
        return OSIP_NOTFOUND;

    const int status = response->status_code;
    // A re-INVITE that has crossed the ACK of our 2xx leaves that ACK awaited.
    if (call->phase != Phase::Answering)
        call->deadline = kNever;
    if (status >= kOk)
        call->inviteTid = 0;
    if (isSuccess(status)) {
        m_transactions.stopRepeating(*call->dialog);
        call->phase = Phase::Answering;
        call->inviteCseq = cseqOf(*response);
        call->deadline = Clock::now() + m_transactions.timeout();
        m_transactions.repeatUntilAck(*call->dialog, *response);
    }
    const int result = m_transactions.respond(tid, std::move(response));
    if (status >= kMultipleChoices && call->phase == Phase::Offered)
        end(*call, {.type = kCallClosed, .tid = tid});
    return result;
}

int Calls::acknowledge(int did)
{
    Call* call = findByDid(did);
    if (!call || !call->ack)
        return OSIP_NOTFOUND;
    sendAck(*call);
    return OSIP_SUCCESS;
}

int Calls::terminate(int cid)
{
    Call* call = find([cid](const Call& entry) { return entry.cid == cid; });
    if (!call)
        return OSIP_NOTFOUND;
    if (std::exchange(call->terminating, true))
        return OSIP_SUCCESS;

    // A CANCEL must wait for a provisional response, and a BYE for the ACK.
    if (call->phase == Phase::Offered)
        return answer(call->inviteTid, m_transactions.buildResponse(call->inviteTid, kDecline));
    if (call->phase == Phase::Proceeding)
        sendCancel(*call);
    else if (call->phase == Phase::Established)
        sendBye(*call);
    return OSIP_SUCCESS;
}

int Calls::sendInDialog(int did, const char* method, const Headers& headers)
{
    Call* call = findByDid(did);
    return call && call->dialog ? sendRequest(*call, method, headers, nullptr) : OSIP_NOTFOUND;
}

void Calls::onInvite(int tid, const osip_message& invite, const Endpoint& source)
{
    const auto isSameCall = [callId = callIdOf(invite), tag = tagOf(*invite.from)](const Call& call) {
        return call.dialog && callId == call.dialog->call_id && tag == view(call.dialog->remote_tag);
    };
    const auto isSameHost = [&](const auto& entry) { return entry.second.peer.address == source.address; };
    const bool busy = m_calls.size() >= kMaxCalls || std::ranges::count_if(m_calls, isSameHost) >= kMaxCallsPerHost;
    if (const bool merged = find(isSameCall); merged || busy) {
        m_transactions.respond(tid, merged ? kLoopDetected : kBusyHere);
        return;
    }

    osip_dialog_t* dialog = nullptr;
    const Message ringing = m_transactions.buildResponse(tid, kRinging);
    if (!ringing ||
        osip_dialog_init_as_uas(&dialog, const_cast<osip_message*>(&invite), ringing.get()) != OSIP_SUCCESS) {
        m_transactions.respond(tid, kBadRequest);
        return;
    }
    dialog->local_cseq = 0; // oSIP would count on from the caller's number, which may be the largest.

    Call& call = create(Phase::Offered, source);
    call.dialog.reset(dialog);
    call.inviteTid = tid;
    call.deadline = Clock::now() + kUnattendedTime;
    m_transactions.respond(tid, kTrying);
    report(call, received(kCallInvite, tid, invite, source));
}

void Calls::onCancel(int tid, const osip_message& cancel, const Endpoint& source)
{
    const int inviteTid = m_transactions.cancelledBy(cancel);
    m_transactions.respond(tid, inviteTid != 0 ? kOk : kCallDoesNotExist);
    Call* call = find([inviteTid](const Call& entry) { return entry.inviteTid == inviteTid; });
    if (inviteTid == 0 || !call)
        return;

    if (call->phase == Phase::Offered)
        end(*call, received(kCallCancelled, inviteTid, cancel, source));
    else
        answer(inviteTid, m_transactions.buildResponse(inviteTid, kRequestTerminated));
}

bool Calls::onRequestInDialog(int tid, const osip_message& request, const Endpoint& source)
{
    Call* call = findByDialog(request);
    if (!call)
        return false;
    if (cseqOf(request) < call->dialog->remote_cseq) {
        m_transactions.respond(tid, kServerInternalError);
        return true;
    }
    call->dialog->remote_cseq = cseqOf(request);

    const std::string_view method = methodOf(request);
    if (method == "INVITE") {
        onReinvite(*call, tid, request, source);
    } else if (method == "BYE") {
        m_transactions.respond(tid, kOk);
        end(*call, received(kCallClosed, tid, request, source));
    } else if (method == "MESSAGE" || method == "INFO") {
        m_transactions.respond(tid, kOk);
        report(*call, received(kCallMessageNew, tid, request, source));
    } else {
        m_transactions.respond(tid, method == "OPTIONS" ? kOk : kMethodNotAllowed);
    }
    return true;
}

void Calls::onAck(const osip_message& ack, const Endpoint& source)
{
    Call* call = findByDialog(ack);
    if (!call || call->phase != Phase::Answering || cseqOf(ack) != call->inviteCseq)
        return;
    m_transactions.stopRepeating(*call->dialog);
    call->phase = Phase::Established;
    call->deadline = call->inviteTid != 0 ? Clock::now() + m_transactions.timeout() : kNever;
    if (call->terminating)
        sendBye(*call);
    else
        report(*call, received(kCallAck, 0, ack, source));
}

void Calls::onStrayResponse(const osip_message& response)
{
    if (!isSuccess(response.status_code))
        return;
    if (Call* call = findByInvite(response); call && tagOf(*response.to) == view(call->dialog->remote_tag)) {
        if (call->ackSent)
            sendAck(*call);
        return;
    }
    // A forking proxy passes on the 2xx of every branch that answers, each in a dialog of its own.
    m_invitations.onAnswer(response);
}

void Calls::runTimers()
{
    while (Call* call = find([](const Call& entry) { return entry.deadline <= Clock::now(); }))
        onDeadline(*call);
    m_invitations.runTimers();
}

Clock::time_point Calls::nextTimer() const
{
    Clock::time_point next = m_invitations.nextTimer();
    for (const auto& [cid, call] : m_calls)
        next = std::min(next, call.deadline);
    return next;
}

Calls::Call& Calls::create(Phase phase, const Endpoint& peer)
{
    const int cid = m_ids.next();
    Call& call = m_calls[cid];
    call.cid = cid;
    call.did = m_ids.next();
    call.phase = phase;
    call.peer = peer;
    return call;
}

Calls::Call* Calls::findByDid(int did)
{
    return find([did](const Call& call) { return call.did == did; });
}

Calls::Call* Calls::findByDialog(const osip_message& message)
{
    const bool isRequest = message.sip_method != nullptr;
    const std::string callId = callIdOf(message);
    const std::string localTag = tagOf(isRequest ? *message.to : *message.from);
    const std::string remoteTag = tagOf(isRequest ? *message.from : *message.to);
    return find([&](const Call& call) {
        return call.dialog && callId == call.dialog->call_id && localTag == view(call.dialog->local_tag) &&
               remoteTag == view(call.dialog->remote_tag);
    });
}

Calls::Call* Calls::findByInvite(const osip_message& response)
{
    const int cid = m_invitations.callOf(response);
    Call* call = find([cid](const Call& entry) { return entry.cid == cid; });
    return call && call->ack ? call : nullptr;
}

void Calls::onInviteReply(int cid, const Reply& reply)
{
    Call* call = find([cid](const Call& entry) { return entry.cid == cid; });
    if (!call)
        return;

    if (reply.repeated) {
        call->phase = Phase::Dialling;
        if (const osip_message* renewed = m_transactions.pendingRequest(call->inviteTid))
            m_invitations.hold(cid, *renewed, call->peer);
    } else if (reply.isProvisional()) {
        const bool isFirst = std::exchange(call->phase, Phase::Proceeding) == Phase::Dialling;
        if (!call->terminating)
            report(*call, reply.toEvent(reply.status() >= kRinging ? kCallRinging : kCallProceeding));
        else if (isFirst)
            sendCancel(*call);
    } else if (isSuccess(reply.status())) {
        onAnswered(*call, reply);
    } else {
        end(*call, reply.toEvent(failureType(reply.status())));
    }
}

void Calls::onAnswered(Call& call, const Reply& reply)
{
    osip_dialog_t* dialog = nullptr;
    if (callIdOf(*reply.response) != callIdOf(reply.request) ||
        osip_dialog_init_as_uac(&dialog, const_cast<osip_message*>(reply.response)) != OSIP_SUCCESS) {
        end(call, reply.toEvent(kCallClosed));
        return;
    }
    dialog->local_cseq = cseqOf(reply.request);
    call.dialog.reset(dialog);
    call.phase = Phase::Established;
    call.inviteTid = 0;
    call.deadline = kNever;
    m_invitations.answered(call.cid);

    call.ackDestination = call.peer;
    call.ack = m_composer.request("ACK", *dialog, dialog->local_cseq, call.ackDestination);
    copyAuthorization(reply.request, *call.ack);
    if (call.terminating)
        sendBye(call); // The answer has crossed our CANCEL.
    else
        report(call, reply.toEvent(kCallAnswered));
}

void Calls::onReinvite(Call& call, int tid, const osip_message& invite, const Endpoint& source)
{
    if (call.inviteTid != 0 || call.terminating) {
        m_transactions.respond(tid, call.terminating ? kCallDoesNotExist : kServerInternalError);
        return;
    }
    // It shows that our last 2xx has arrived, but the ACK, which may answer an offer in that 2xx, may still come: the
    // 2xx is repeated until then, unless a 2xx to this re-INVITE replaces it.
    if (call.phase != Phase::Answering)
        call.deadline = Clock::now() + m_transactions.timeout();
    call.inviteTid = tid;
    osip_dialog_update_route_set_as_uas(call.dialog.get(), const_cast<osip_message*>(&invite));
    m_transactions.respond(tid, kTrying);
    report(call, received(kCallReinvite, tid, invite, source));
}

void Calls::onDeadline(Call& call)
{
    if (call.phase == Phase::Offered)
        m_transactions.respond(call.inviteTid, kTemporarilyUnavailable);
    else if (call.dialog)
        sendRequest(call, "BYE", {}, nullptr);
    else
        m_transactions.abandon(call.inviteTid);
    end(call, {.type = kCallClosed});
}

void Calls::sendCancel(Call& call)
{
    call.deadline = Clock::now() + m_transactions.timeout();
    if (const osip_message* invite = m_transactions.pendingRequest(call.inviteTid))
        m_transactions.send(m_composer.cancel(*invite), call.peer, nullptr);
}

void Calls::sendAck(Call& call)
{
    call.ackSent = true;
    m_transactions.sendOnce(*call.ack, call.ackDestination);
}

void Calls::sendBye(Call& call)
{
    if (call.ack && !call.ackSent)
        sendAck(call);
    m_transactions.respond(std::exchange(call.inviteTid, 0), kRequestTerminated);
    call.phase = Phase::Leaving;
    call.deadline = kNever;

    const int tid = sendRequest(call, "BYE", {}, [this, did = call.did](const Reply& reply) {
        if (Call* left = findByDid(did))
            end(*left, reply.toEvent(isSuccess(reply.status()) ? kCallMessageAnswered : kCallClosed));
    });
    if (tid < 0)
        end(call, {.type = kCallClosed});
}

int Calls::sendRequest(Call& call, const char* method, const Headers& headers, Transactions::ReplyHandler onFinal)
{
    Endpoint destination = call.peer;
    Message request = m_composer.request(method, *call.dialog, ++call.dialog->local_cseq, destination);
    addHeaders(*request, headers);
    return m_transactions.send(std::move(request), destination, [this, did = call.did, onFinal](const Reply& reply) {
        if (Call* sender = findByDid(did); sender && reply.repeated)
            ++sender->dialog->local_cseq;
        if (reply.isFinal() && onFinal)
            onFinal(reply);
    });
}

void Calls::report(const Call& call, Event event)
{
    event.cid = call.cid;
    event.did = call.dialog || event.type == kCallProceeding || event.type == kCallRinging ? call.did : -1;
    m_events.push_back(std::move(event));
}

void Calls::end(Call& call, Event event)
{
    if (call.dialog) {
        m_transactions.respond(call.inviteTid, kRequestTerminated);
        m_transactions.stopRepeating(*call.dialog);
    }
    report(call, std::move(event));
    report(call, {.type = kCallReleased});
    const int cid = call.cid;
    const std::string remoteTag = call.dialog ? std::string(view(call.dialog->remote_tag)) : std::string();
    m_invitations.release(cid, remoteTag, std::move(call.ack), call.ackDestination);
    m_calls.erase(cid);
}

} // namespace sip
