#include "sipagent/headers.h"

#include "utility.h"

#include <algorithm>
#include <cctype>

namespace sip {

namespace {

/// An INVITE with its offer has about a hundred.
constexpr int kMaxSeparators = 512;

/// oSIP takes a message that is cut off between two headers for a whole one.
bool hasEndOfHeaders(std::string_view bytes)
{
    return bytes.find("\n\r\n") != bytes.npos || bytes.find("\n\n") != bytes.npos;
}

/// oSIP leaks memory on the headers of a malformed body part, which any host could repeat until none is left.
bool announcesMultipart(std::string_view bytes)
{
    constexpr std::string_view kType = "multipart";
    for (std::size_t colon = bytes.find(':'); colon != bytes.npos; colon = bytes.find(':', colon + 1)) {
        const std::size_t value = bytes.find_first_not_of(" \t\r\n", colon + 1);
        if (value != bytes.npos && equalsIgnoringCase(bytes.substr(value, kType.size()), kType))
            return true;
    }
    return false;
}

bool isComplete(const osip_message& message)
{
    const auto* via = static_cast<const osip_via_t*>(osip_list_get(&message.vias, 0));
    if (!via || !via->host || !via->protocol || !message.from || !message.from->url || !message.to ||
        !message.to->url || !message.call_id || !message.call_id->number || !message.cseq || !message.cseq->method ||
        cseqOf(message) < 0)
        return false;
    if (!message.sip_method)
        return message.status_code >= kTrying && message.status_code <= kLastStatus;
    return message.req_uri && methodOf(message) == message.sip_method;
}

} // namespace

Message parseDatagram(std::string_view bytes, const Endpoint& source)
{
    osip_message_t* parsed = nullptr;
    if (!hasEndOfHeaders(bytes) || announcesMultipart(bytes) || hasTooManyElements(bytes, ",;&\r\n") ||
        osip_message_init(&parsed) != OSIP_SUCCESS)
        return nullptr;
    Message message(parsed);
    if (osip_message_parse(parsed, bytes.data(), bytes.size()) != OSIP_SUCCESS || !isComplete(*message))
        return nullptr;

    if (message->sip_method) {
        // With these a sender could turn our answers on a third host.
        removeParameter(topVia(*message).via_params, "maddr");
        removeParameter(topVia(*message).via_params, "received");
        osip_message_fix_last_via_header(parsed, source.address.c_str(), source.port);
    }
    return message;
}

bool hasTooManyElements(std::string_view text, std::string_view separators)
{
    return std::ranges::count_if(text, [&](char c) { return separators.find(c) != separators.npos; }) > kMaxSeparators;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    return std::ranges::equal(a, b, {}, lower, lower);
}

std::string parameter(const osip_list_t& parameters, std::string_view name)
{
    for (const auto* entry : elements<osip_generic_param_t>(parameters)) {
        if (equalsIgnoringCase(view(entry->gname), name))
            return std::string(view(entry->gvalue));
    }
    return {};
}

void removeParameter(osip_list_t& parameters, std::string_view name)
{
    int position = 0;
    for (auto* entry : elements<osip_generic_param_t>(parameters)) {
        if (equalsIgnoringCase(view(entry->gname), name)) {
            osip_list_remove(&parameters, position);
            osip_generic_param_free(entry);
        } else {
            ++position;
        }
    }
}

std::string headerValue(const osip_message& message, const char* name)
{
    osip_header_t* header = nullptr;
    osip_message_header_get_byname(&message, name, 0, &header);
    return std::string(header ? view(header->hvalue) : "");
}

std::string_view methodOf(const osip_message& message)
{
    return message.cseq->method;
}

int cseqOf(const osip_message& message)
{
    return kelo::Utility::parseNumber<int>(view(message.cseq->number)).value_or(-1);
}

std::string callIdOf(const osip_message& message)
{
    return written(osip_call_id_to_str, message.call_id);
}

std::string tagOf(const osip_from_t& address)
{
    return parameter(address.gen_params, "tag");
}

osip_via_t& topVia(const osip_message& message)
{
    return *static_cast<osip_via_t*>(osip_list_get(&message.vias, 0));
}

std::optional<Endpoint> endpointOf(const osip_uri_t* uri)
{
    if (!uri || !uri->host || !isIpv4Address(uri->host))
        return std::nullopt;
    return Endpoint{uri->host, kelo::Utility::parseNumber<int>(view(uri->port)).value_or(kDefaultPort)};
}

} // namespace sip
