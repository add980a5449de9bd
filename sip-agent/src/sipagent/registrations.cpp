#include "sipagent/registrations.h"

#include "utility.h"

#include <optional>
#include <utility>

namespace sip {

using namespace std::chrono_literals;

namespace {

/// The part of its time after which a binding is refreshed; the rest is for a challenge and retransmissions.
using RefreshShare = std::ratio<5, 6>;
/// The longest binding the agent asks for on a registrar's word.
constexpr std::chrono::seconds kLongestBinding = 24h;

std::chrono::seconds grantedTime(const Reply& reply, std::chrono::seconds asked)
{
    const auto contactUri = [](const osip_contact_t* contact) { return written(osip_uri_to_str, contact->url); };
    const std::string ours = contactUri(elements<osip_contact_t>(reply.request.contacts).front());

    auto granted = kelo::Utility::parseNumber<int>(headerValue(*reply.response, "expires"));
    for (const auto* contact : elements<osip_contact_t>(reply.response->contacts)) {
        const auto own = kelo::Utility::parseNumber<int>(parameter(contact->gen_params, "expires"));
        if (own && contactUri(contact) == ours)
            granted = own;
    }
    return granted && *granted > 0 ? std::min(std::chrono::seconds(*granted), asked) : asked;
}

/// The Min-Expires of a 423 to a binding of `asked`, where it is longer than that and not beyond reason.
std::optional<std::chrono::seconds> shortestBinding(const Reply& reply, std::chrono::seconds asked)
{
    if (reply.status() != kIntervalTooBrief || asked == 0s)
        return std::nullopt;
    const auto minimum = kelo::Utility::parseNumber<int>(headerValue(*reply.response, "min-expires"));
    if (!minimum || std::chrono::seconds(*minimum) <= asked || std::chrono::seconds(*minimum) > kLongestBinding)
        return std::nullopt;
    return std::chrono::seconds(*minimum);
}

} // namespace

Registrations::Registrations(const Composer& composer, Transactions& transactions, std::deque<Event>& events)
    : m_composer(composer), m_transactions(transactions), m_events(events)
{
}

int Registrations::add(const std::string& from, const std::string& registrar, const Headers& headers)
{
    Message pattern = m_composer.request("REGISTER", from, from, registrar);
    if (!pattern)
        return OSIP_SYNTAXERROR;
    addHeaders(*pattern, headers);

    const int rid = m_ids.next();
    m_registrations[rid].pattern = std::move(pattern);
    return rid;
}

int Registrations::send(int rid, std::chrono::seconds expires)
{
    const auto found = m_registrations.find(rid);
    if (found == m_registrations.end() || found->second.released)
        return OSIP_NOTFOUND;
    Registration& registration = found->second;
    // Starting over would put off the time-out with which an unanswered unregistration ends.
    if (registration.tid != 0 && registration.expires == 0s && expires == 0s)
        return OSIP_SUCCESS;
    if (expires > 0s)
        expires = std::max(expires, registration.shortest);
    const bool staysBound = registration.bound && expires > 0s;
    silenceAllLike(registration);

    Message request = m_composer.renewed(*registration.pattern, ++registration.cseq);
    if (!request)
        return OSIP_NOMEM;
    addHeader(*request, "Expires", std::to_string(expires.count()));
    const int tid = m_transactions.send(std::move(request), endpointOf(registration.pattern->req_uri),
                                        [this, rid](const Reply& reply) { onReply(rid, reply); });
    if (tid < 0)
        return tid;
    registration.tid = tid;
    registration.expires = expires;
    registration.lengthened = registration.challengeReported = false;
    registration.bound = staysBound;
    return OSIP_SUCCESS;
}

void Registrations::release(int rid)
{
    const auto found = m_registrations.find(rid);
    if (found == m_registrations.end())
        return;
    if (found->second.tid == 0)
        m_registrations.erase(found);
    else
        found->second.released = true;
}

void Registrations::runTimers()
{
    const auto isDue = [now = Clock::now()](const auto& entry) { return entry.second.refreshAt <= now; };
    for (auto due = std::ranges::find_if(m_registrations, isDue); due != m_registrations.end();
         due = std::ranges::find_if(m_registrations, isDue))
        send(due->first, due->second.expires);
}

Clock::time_point Registrations::nextTimer() const
{
    Clock::time_point next = kNever;
    for (const auto& [rid, registration] : m_registrations)
        next = std::min(next, registration.refreshAt);
    return next;
}

// Only the latest word on an address may reach the registrar: a retransmitted unregistration would undo its successor.
void Registrations::silenceAllLike(const Registration& registration)
{
    const auto address = [](const Registration& entry) { return written(osip_uri_to_str, entry.pattern->to->url); };
    const std::string ours = address(registration);
    for (auto& [rid, other] : m_registrations) {
        if (address(other) != ours)
            continue;
        m_transactions.abandon(std::exchange(other.tid, 0));
        other.bound = false;
        other.refreshAt = kNever;
    }
    std::erase_if(m_registrations, [](const auto& entry) { return entry.second.released && entry.second.tid == 0; });
}

void Registrations::onReply(int rid, const Reply& reply)
{
    const auto found = m_registrations.find(rid);
    if (found == m_registrations.end() || found->second.tid != reply.tid || reply.isProvisional())
        return;
    Registration& registration = found->second;
    if (lengthen(rid, reply))
        return;
    const bool granted = isSuccess(reply.status());
    // A challenge to a REGISTER that the agent has lengthened is answered as quietly as the 423 before it, once the
    // session has heard the first.
    if (!reply.repeated || !registration.challengeReported)
        m_events.emplace_back(reply.toEvent(granted ? kRegistrationSuccess : kRegistrationFailure)).rid = rid;
    if (reply.repeated) {
        ++registration.cseq;
        return;
    }

    registration.tid = 0;
    registration.bound |= granted && registration.expires > 0s;
    if (registration.released) {
        m_registrations.erase(found);
    } else if (registration.bound) {
        const std::chrono::milliseconds time =
            granted ? grantedTime(reply, registration.expires) : registration.expires;
        registration.refreshAt = Clock::now() + time * RefreshShare::num / RefreshShare::den;
    }
}

/// RFC 3261 10.2.8: a registrar that grants no binding as short as asked names its shortest, and the REGISTER goes
/// again with that. Once only: a 423 to that one is a refusal, as is one that names no longer binding.
bool Registrations::lengthen(int rid, const Reply& reply)
{
    Registration& registration = m_registrations.at(rid);
    const auto shortest = shortestBinding(reply, registration.expires);
    if (!shortest || registration.lengthened)
        return false;
    registration.shortest = *shortest;
    registration.tid = 0;
    if (send(rid, *shortest) != OSIP_SUCCESS)
        return false;
    registration.lengthened = true;
    registration.challengeReported =
        osip_list_size(&reply.request.authorizations) + osip_list_size(&reply.request.proxy_authorizations) > 0;
    return true;
}

} // namespace sip
