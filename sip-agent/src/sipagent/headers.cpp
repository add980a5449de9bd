#include "sipagent/headers.h"

#include "utility.h"

#include <algorithm>
#include <array>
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

/// The option tags that a request may require of us: those that our REGISTER names as supported.
constexpr std::array<std::string_view, 2> kSupportedExtensions = {"100rel", "path"};

/// Where the body begins, after the empty line that ends the headers; the end if there is none.
std::size_t bodyStart(std::string_view bytes)
{
    const std::size_t crlf = bytes.find("\n\r\n");
    const std::size_t lf = bytes.find("\n\n");
    return std::min({crlf == bytes.npos ? bytes.npos : crlf + 3, lf == bytes.npos ? bytes.npos : lf + 2, bytes.size()});
}

/// The header lines, each with its continuation lines.
std::vector<std::string_view> headerLines(std::string_view head)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < head.size();) {
        std::size_t end = head.find('\n', start);
        while (end != head.npos && end + 1 < head.size() && (head[end + 1] == ' ' || head[end + 1] == '\t'))
            end = head.find('\n', end + 1);
        end = std::min(end, head.size() - 1);
        lines.push_back(head.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start == text.npos ? std::string_view() : text.substr(start, text.find_last_not_of(" \t\r\n") + 1 - start);
}

bool isNamed(std::string_view line, std::string_view name, std::string_view compactName)
{
    const std::string_view found = trimmed(line.substr(0, line.find(':')));
    return line.find(':') != line.npos && (equalsIgnoringCase(found, name) || equalsIgnoringCase(found, compactName));
}

/// oSIP reads a Content-Length that is no number as none, and refuses a message whose body falls short of it.
std::optional<std::string> contentLengthFault(std::string_view bytes)
{
    const std::size_t start = bodyStart(bytes);
    for (const std::string_view line : headerLines(bytes.substr(0, start))) {
        if (!isNamed(line, "Content-Length", "l"))
            continue;
        const auto length = kelo::Utility::parseNumber<std::size_t>(trimmed(line.substr(line.find(':') + 1)));
        if (!length)
            return "Content-Length is no length";
        if (*length > bytes.size() - start)
            return "Content-Length is beyond the datagram";
    }
    return std::nullopt;
}

Message parseMessage(std::string_view bytes)
{
    osip_message_t* parsed = nullptr;
    if (osip_message_init(&parsed) != OSIP_SUCCESS)
        return nullptr;
    Message message(parsed);
    return osip_message_parse(parsed, bytes.data(), bytes.size()) == OSIP_SUCCESS ? std::move(message) : nullptr;
}

/// Enough of a request to refuse it: its headers without those of the body.
Message parseHead(std::string_view bytes)
{
    std::string head;
    for (const std::string_view line : headerLines(bytes.substr(0, bodyStart(bytes)))) {
        if (!isNamed(line, "Content-Length", "l") && !isNamed(line, "Content-Type", "c"))
            head += line;
    }
    return parseMessage(head);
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

/// The option tags of the Require headers that we do not support.
std::string unsupportedExtensions(const osip_message& request)
{
    std::string unsupported;
    osip_header_t* header = nullptr;
    for (int position = 0; (position = osip_message_header_get_byname(&request, "Require", position, &header)) >= 0;
         ++position) {
        for (std::string_view tags = view(header->hvalue); !tags.empty();) {
            const std::size_t comma = std::min(tags.find(','), tags.size());
            const std::string_view tag = trimmed(tags.substr(0, comma));
            tags.remove_prefix(std::min(comma + 1, tags.size()));
            if (!tag.empty() && std::ranges::find(kSupportedExtensions, tag) == kSupportedExtensions.end())
                unsupported.append(unsupported.empty() ? "" : ", ").append(tag);
        }
    }
    return unsupported;
}

std::optional<Refusal> refusalOf(const osip_message& request)
{
    if (!equalsIgnoringCase(view(request.sip_version), "SIP/2.0"))
        return Refusal{kVersionNotSupported, "the version is not SIP/2.0", {}};
    if (!isComplete(request))
        return Refusal{kBadRequest, "a header that identifies it is missing or malformed", {}};
    // Neither can be refused for what it requires.
    if (const std::string_view method = request.sip_method; method == "ACK" || method == "CANCEL")
        return std::nullopt;
    if (std::string unsupported = unsupportedExtensions(request); !unsupported.empty())
        return Refusal{kBadExtension, "it requires an extension that we lack", std::move(unsupported)};
    return std::nullopt;
}

void markSource(osip_message& request, const Endpoint& source)
{
    if (osip_list_size(&request.vias) < 1)
        return;
    // With these a sender could turn our answers on a third host.
    removeParameter(topVia(request).via_params, "maddr");
    removeParameter(topVia(request).via_params, "received");
    osip_message_fix_last_via_header(&request, source.address.c_str(), source.port);
}

} // namespace

Received readDatagram(std::string_view bytes, const Endpoint& source)
{
    if (!hasEndOfHeaders(bytes) || announcesMultipart(bytes) || hasTooManyElements(bytes, ",;&\r\n"))
        return {};
    const std::optional<std::string> lengthFault = contentLengthFault(bytes);
    Message message = lengthFault ? parseHead(bytes) : parseMessage(bytes);
    if (!message || !message->sip_method)
        return {.message = message && !lengthFault && isComplete(*message) ? std::move(message) : nullptr};

    markSource(*message, source);
    std::optional<Refusal> refusal = lengthFault ? Refusal{kBadRequest, *lengthFault, {}} : refusalOf(*message);
    if (refusal)
        return {.refused = std::move(message), .refusal = std::move(refusal)};
    return {.message = std::move(message)};
}

Message parseDatagram(std::string_view bytes, const Endpoint& source)
{
    return readDatagram(bytes, source).message;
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

Address parseAddress(const std::string& text)
{
    osip_from_t* parsed = nullptr;
    if (text.find_first_of("\r\n") != std::string::npos || osip_from_init(&parsed) != OSIP_SUCCESS)
        return nullptr;
    Address address(parsed);
    if (osip_from_parse(parsed, text.c_str()) != OSIP_SUCCESS || !parsed->url || !parsed->url->host)
        return nullptr;
    return address;
}

std::optional<Endpoint> endpointOf(const osip_uri_t* uri)
{
    if (!uri || !uri->host || !isIpv4Address(uri->host))
        return std::nullopt;
    return Endpoint{uri->host, kelo::Utility::parseNumber<int>(view(uri->port)).value_or(kDefaultPort)};
}

} // namespace sip
