#include "sipagent/composer.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <cstdint>
#include <system_error>

namespace sip {

namespace {

constexpr const char* kAllowedMethods = "INVITE, ACK, CANCEL, BYE, OPTIONS, MESSAGE, INFO";

/// Copies those that it has.
void copyParties(const osip_message& from, osip_message& to)
{
    osip_from_clone(from.from, &to.from);
    osip_to_clone(from.to, &to.to);
    osip_call_id_clone(from.call_id, &to.call_id);
}

void setTag(osip_from_t& address, const std::string& tag)
{
    removeParameter(address.gen_params, "tag");
    osip_from_set_tag(&address, duplicate(tag));
}

} // namespace

std::string randomToken()
{
    std::uint64_t bits = 0;
    while (getrandom(&bits, sizeof bits, 0) != sizeof bits) {
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    return fmt::format("{:016x}", bits);
}

Message Composer::request(const char* method, const std::string& from, const std::string& to,
                          const std::string& target) const
{
    Address fromAddress = parseAddress(from);
    Address toAddress = parseAddress(to);
    const Address targetAddress = parseAddress(target.empty() ? to : target);
    if (!fromAddress || !toAddress || !targetAddress)
        return nullptr;

    Message message = beginRequest(method, targetAddress->url, 1);
    setTag(*fromAddress, randomToken());
    message->from = fromAddress.release();
    message->to = toAddress.release();
    osip_message_set_call_id(message.get(), (randomToken() + randomToken()).c_str());
    addRouteBack(*message, targetAddress->url->host);
    return message;
}

Message Composer::request(const char* method, const osip_dialog_t& dialog, int cseq, Endpoint& destination) const
{
    const osip_contact_t* contact = dialog.remote_contact_uri;
    const osip_uri_t* target = contact && contact->url ? contact->url : dialog.remote_uri->url;
    if (const auto routes = elements<osip_route_t>(dialog.route_set); !routes.empty())
        destination = endpointOf(routes.front()->url).value_or(destination);
    else if (contact)
        destination = endpointOf(contact->url).value_or(destination);

    Message message = beginRequest(method, target, cseq);
    osip_from_clone(dialog.local_uri, &message->from);
    osip_to_clone(dialog.remote_uri, &message->to);
    osip_message_set_call_id(message.get(), dialog.call_id);
    copyElements(dialog.route_set, message->routes, osip_from_clone);
    addRouteBack(*message, destination.address);
    return message;
}

Message Composer::cancel(const osip_message& invite) const
{
    Message message = beginRequest("CANCEL", invite.req_uri, cseqOf(invite));
    copyParties(invite, *message);
    copyElements(invite.vias, message->vias, osip_via_clone);
    return message;
}

Message Composer::renewed(const osip_message& request, int cseq) const
{
    Message message = clone(&request);
    if (!message)
        return nullptr;
    const std::string peer(view(request.req_uri->host));
    clearElements(message->vias, osip_via_free);
    clearElements(message->contacts, osip_contact_free);
    addRouteBack(*message, peer);

    freeText(message->cseq->number);
    message->cseq->number = duplicate(std::to_string(cseq));
    osip_message_force_update(message.get());
    return message;
}

Message Composer::response(const osip_message& request, int status, const std::string& tag) const
{
    Message message = beginResponse(request, status);
    if (!message->from || !message->to || !message->call_id || !message->cseq || osip_list_size(&message->vias) < 1)
        return nullptr;
    if (status != kTrying && tagOf(*request.to).empty())
        setTag(*message->to, tag);

    if (methodOf(request) == "INVITE" && status > kTrying && status < kMultipleChoices) {
        const std::string received = parameter(topVia(request).via_params, "received");
        copyElements(request.record_routes, message->record_routes, osip_from_clone);
        addContact(*message, *request.to, localIpTowards(received.empty() ? topVia(request).host : received));
    }
    if (methodOf(request) == "OPTIONS" || status == kMethodNotAllowed)
        addHeader(*message, "Allow", kAllowedMethods);
    return message;
}

Message Composer::refusal(const osip_message& request, const Refusal& refusal) const
{
    const auto* via = static_cast<const osip_via_t*>(osip_list_get(&request.vias, 0));
    if (!via || !via->host)
        return nullptr;
    Message message = beginResponse(request, refusal.status);
    if (message->to && tagOf(*message->to).empty())
        setTag(*message->to, randomToken());
    if (!refusal.unsupported.empty())
        addHeader(*message, "Unsupported", refusal.unsupported);
    // The only bodies that the panel reads: the offers of calls, and the text of messages.
    if (refusal.status == kUnsupportedMediaType)
        addHeader(*message, "Accept", view(request.sip_method) == "MESSAGE" ? "text/plain" : "application/sdp");
    return message;
}

Message Composer::begin() const
{
    osip_message_t* created = nullptr;
    if (osip_message_init(&created) != OSIP_SUCCESS)
        throw std::bad_alloc();
    Message message(created);
    osip_message_set_version(created, duplicate("SIP/2.0"));
    addHeader(*message, "User-Agent", m_userAgent);
    return message;
}

Message Composer::beginResponse(const osip_message& request, int status) const
{
    Message message = begin();
    const char* reason = osip_message_get_reason(status);
    osip_message_set_status_code(message.get(), status);
    osip_message_set_reason_phrase(message.get(), duplicate(reason ? reason : "Unknown"));
    copyElements(request.vias, message->vias, osip_via_clone);
    copyParties(request, *message);
    osip_cseq_clone(request.cseq, &message->cseq);
    return message;
}

Message Composer::beginRequest(const char* method, const osip_uri_t* target, int cseq) const
{
    Message message = begin();
    osip_message_set_method(message.get(), duplicate(method));
    osip_uri_clone(target, &message->req_uri);
    osip_message_set_cseq(message.get(), fmt::format("{} {}", cseq, method).c_str());
    addHeader(*message, "Max-Forwards", "70");
    return message;
}

void Composer::addRouteBack(osip_message& request, const std::string& peer) const
{
    const std::string localIp = localIpTowards(peer);
    const std::string via = fmt::format("SIP/2.0/UDP {}:{};rport;branch=z9hG4bK{}", localIp, m_port, randomToken());
    osip_message_set_via(&request, via.c_str());
    if (const auto method = methodOf(request); method == "INVITE" || method == "REGISTER" || method == "SUBSCRIBE")
        addContact(request, *request.from, localIp);
}

void Composer::addContact(osip_message& message, const osip_from_t& self, const std::string& localIp) const
{
    Address contact = parseAddress(fmt::format("<sip:{}:{}>", localIp, m_port));
    osip_uri_set_username(contact->url, osip_strdup(self.url->username));
    osip_list_add(&message.contacts, contact.release(), -1);
}

} // namespace sip
