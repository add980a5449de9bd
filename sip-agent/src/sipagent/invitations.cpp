#include "sipagent/invitations.h"

#include "tracing.h"

#include <algorithm>

namespace sip {

namespace {

/// A forking proxy rings a handful of phones. Forged answers, each with a tag of its own, must not make the memory and
/// the BYEs grow without bound.
constexpr std::size_t kMaxAnswers = 32;
/// The panel places few calls; beyond this many INVITEs of ended calls, the oldest is forgotten first.
constexpr std::size_t kMaxEnded = 64;

} // namespace

Invitations::Invitations(const Composer& composer, Transactions& transactions)
    : m_composer(composer), m_transactions(transactions)
{
}

void Invitations::hold(int cid, const osip_message& invite, const Endpoint& destination)
{
    Invitation& invitation = m_invitations[cid];
    invitation.invite = clone(&invite);
    invitation.destination = destination;
    invitation.forgetAt = Clock::now() + m_transactions.timeout();
}

void Invitations::answered(int cid)
{
    if (const auto found = m_invitations.find(cid); found != m_invitations.end())
        found->second.forgetAt = Clock::now() + m_transactions.timeout();
}

void Invitations::release(int cid, const std::string& remoteTag, Message ack, const Endpoint& ackDestination)
{
    const auto found = m_invitations.find(cid);
    if (found == m_invitations.end())
        return;
    Invitation& invitation = found->second;
    invitation.held = false;
    // A call that rang for longer may end by a CANCEL that crosses the 2xx of another branch.
    invitation.forgetAt = std::max(invitation.forgetAt, Clock::now() + m_transactions.timeout());
    if (ack && !remoteTag.empty())
        invitation.answers.push_back({remoteTag, std::move(ack), ackDestination});
    forgetTheOldestEnded();
}

void Invitations::onAnswer(const osip_message& response)
{
    Invitation* invitation = find(response);
    const std::string remoteTag = tagOf(*response.to);
    if (!invitation) {
        TRACE(Debug) << "answer to no invite of ours dropped" << Trace::Value("callId", callIdOf(response));
        return;
    }
    if (const auto known = std::ranges::find(invitation->answers, remoteTag, &Answer::remoteTag);
        known != invitation->answers.end())
        m_transactions.sendOnce(*known->ack, known->ackDestination);
    else if (invitation->answers.size() >= kMaxAnswers || !hangUp(*invitation, response))
        TRACE(Warn) << "answer of a further branch dropped" << Trace::Value("toTag", remoteTag);
}

void Invitations::runTimers()
{
    std::erase_if(m_invitations, [now = Clock::now()](const auto& entry) {
        return !entry.second.held && entry.second.forgetAt <= now;
    });
}

Clock::time_point Invitations::nextTimer() const
{
    Clock::time_point next = kNever;
    for (const auto& [cid, invitation] : m_invitations) {
        if (!invitation.held)
            next = std::min(next, invitation.forgetAt);
    }
    return next;
}

Invitations::Invitation* Invitations::find(const osip_message& response)
{
    const auto found = m_invitations.find(callOf(response));
    return found == m_invitations.end() ? nullptr : &found->second;
}

int Invitations::callOf(const osip_message& response) const
{
    if (methodOf(response) != "INVITE")
        return 0;
    const std::string callId = callIdOf(response);
    const std::string localTag = tagOf(*response.from);
    const int cseq = cseqOf(response);
    for (const auto& [cid, invitation] : m_invitations) {
        const osip_message* invite = invitation.invite.get();
        if (invite && callIdOf(*invite) == callId && tagOf(*invite->from) == localTag && cseqOf(*invite) == cseq)
            return cid;
    }
    return 0;
}

bool Invitations::hangUp(Invitation& invitation, const osip_message& response)
{
    const std::string remoteTag = tagOf(*response.to);
    osip_dialog_t* opened = nullptr;
    if (remoteTag.empty() || osip_dialog_init_as_uac(&opened, const_cast<osip_message*>(&response)) != OSIP_SUCCESS)
        return false;
    const kelo::CHandle<osip_dialog_t, osip_dialog_free> dialog(opened);

    const int cseq = cseqOf(*invitation.invite);
    Answer& answer = invitation.answers.emplace_back(Answer{remoteTag, nullptr, invitation.destination});
    answer.ack = m_composer.request("ACK", *dialog, cseq, answer.ackDestination);
    copyAuthorization(*invitation.invite, *answer.ack);
    m_transactions.sendOnce(*answer.ack, answer.ackDestination);

    Endpoint destination = invitation.destination;
    m_transactions.send(m_composer.request("BYE", *dialog, cseq + 1, destination), destination, nullptr);
    TRACE(Info) << "answer of a further branch acknowledged and hung up" << Trace::Value("toTag", remoteTag);
    return true;
}

void Invitations::forgetTheOldestEnded()
{
    const auto endedAt = [](const auto& entry) { return entry.second.held ? kNever : entry.second.forgetAt; };
    const auto isEnded = [](const auto& entry) { return !entry.second.held; };
    if (static_cast<std::size_t>(std::ranges::count_if(m_invitations, isEnded)) > kMaxEnded)
        m_invitations.erase(std::ranges::min_element(m_invitations, {}, endedAt));
}

} // namespace sip
