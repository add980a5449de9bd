#include "sipagent/headers.h"

#include "utility.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace sip {

namespace {

/// An INVITE with an offer of 300 lines has about 350. As many lines as this would fill the largest message that we
/// read with lines of 16 bytes, shorter than any real ones; oSIP reads so many elements in about two milliseconds.
constexpr std::size_t kMaxElements = 1024;
/// Beyond this only the head of a message is read, to refuse it: a real offer of any size comes in far less.
constexpr std::size_t kMaxMessageBytes = 16384;

/// oSIP takes a message that is cut off between two headers for a whole one.
bool hasEndOfHeaders(std::string_view bytes)
{
    return bytes.find("\n\r\n") != bytes.npos || bytes.find("\n\n") != bytes.npos;
}

/// Calls `each` with every line of the text, without its end, as oSIP reads them: a CR LF ends a line, and so does a
/// lone CR or LF. Stops at the first line for which it returns true, and says whether there was one.
template <class Each>
bool anyLine(std::string_view text, Each each)
{
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (each(text.substr(start, end - start)))
            return true;
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    return false;
}

/// Each line is an element, and so is each part beyond the first of those into which `dividers` counts it divided.
template <class Dividers>
bool exceedsElements(std::string_view text, Dividers dividers)
{
    std::size_t count = 0;
    return anyLine(text, [&](std::string_view line) {
        return (count += 1 + static_cast<std::size_t>(dividers(line))) > kMaxElements;
    });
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

constexpr std::string_view kMultipart = "multipart";

/// Where the word begins, in any case, from `from` on; npos if nowhere.
std::size_t findMultipart(std::string_view text, std::size_t from)
{
    const auto sameLetter = [](char c, char lower) { return std::tolower(static_cast<unsigned char>(c)) == lower; };
    const auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                                   kMultipart.begin(), kMultipart.end(), sameLetter);
    return found == text.end() ? text.npos : static_cast<std::size_t>(found - text.begin());
}

/// oSIP leaks memory on the headers of a malformed body part, which any host could repeat until none is left. With
/// every "multipart" made "_ultipart", a message reads as oSIP reads it, its lines, folds and all, and never reaches
/// that parser; its type then tells whether its body is multipart.
std::string disarmed(std::string_view bytes)
{
    std::string text(bytes);
    for (std::size_t at = findMultipart(text, 0); at != text.npos; at = findMultipart(text, at + 1))
        text[at] = '_';
    return text;
}

bool isDisarmedMultipart(const osip_message& message)
{
    return message.content_type && equalsIgnoringCase(view(message.content_type->type), "_ultipart");
}

/// The headers from which a response is built.
bool identifiesRequest(std::string_view line)
{
    return isNamed(line, "Via", "v") || isNamed(line, "From", "f") || isNamed(line, "To", "t") ||
           isNamed(line, "Call-ID", "i") || isNamed(line, "CSeq", "CSeq");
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

/// Enough of a request to refuse it: its first line, and its headers without those of the body or else only those that
/// identify it. Null if even they hold too many elements, or too many bytes.
Message parseHead(std::string_view bytes, bool onlyIdentifying)
{
    std::string head;
    for (const std::string_view line : headerLines(bytes.substr(0, bodyStart(bytes)))) {
        const bool isOfBody = isNamed(line, "Content-Length", "l") || isNamed(line, "Content-Type", "c");
        if (head.empty() || trimmed(line).empty() || (onlyIdentifying ? identifiesRequest(line) : !isOfBody))
            head += line;
    }
    return head.size() > kMaxMessageBytes || hasTooManyElements(head) ? nullptr : parseMessage(disarmed(head));
}

/// The whole message, but of one whose body is multipart only the head, which `refusal` then refuses. Null if oSIP
/// cannot read it.
Message parseWhole(std::string_view bytes, std::optional<Refusal>& refusal)
{
    if (findMultipart(bytes, 0) == bytes.npos)
        return parseMessage(bytes);
    Message message = parseMessage(disarmed(bytes));
    if (!message || !isDisarmedMultipart(*message))
        return message ? parseMessage(bytes) : nullptr;
    refusal = Refusal{kUnsupportedMediaType, "its body is multipart", {}};
    return message;
}

/// Why a request is refused before oSIP reads all of it.
std::optional<Refusal> refusalOfBytes(std::string_view bytes)
{
    if (bytes.size() > kMaxMessageBytes || hasTooManyElements(bytes))
        return Refusal{kMessageTooLarge, "it is larger than any message that we read", {}};
    if (std::optional<std::string> fault = contentLengthFault(bytes))
        return Refusal{kBadRequest, std::move(*fault), {}};
    return std::nullopt;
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
    const std::string_view method = request.sip_method;
    if (method == "ACK" || method == "CANCEL")
        return std::nullopt;
    if (std::string unsupported = unsupportedExtensions(request); !unsupported.empty())
        return Refusal{kBadExtension, "it requires an extension that we lack", std::move(unsupported)};
    const auto offer = method == "INVITE" && isSdp(request.content_type) ? bodyOf(request) : std::nullopt;
    if (offer && hasTooManyElementsOfDescription(*offer))
        return Refusal{kMessageTooLarge, "its offer is larger than any that we read", {}};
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

Received readDatagram(std::string_view datagram, const Endpoint& source)
{
    // oSIP skips every CR and LF before the start line, so the guards read the message from there, as it will.
    const std::string_view bytes = datagram.substr(std::min(datagram.find_first_not_of("\r\n"), datagram.size()));
    if (!hasEndOfHeaders(bytes))
        return {};
    std::optional<Refusal> refusal = refusalOfBytes(bytes);
    Message message = refusal ? parseHead(bytes, refusal->status == kMessageTooLarge) : parseWhole(bytes, refusal);
    if (!message || !message->sip_method)
        return {.message = message && !refusal && isComplete(*message) ? std::move(message) : nullptr};

    markSource(*message, source);
    if (!refusal)
        refusal = refusalOf(*message);
    if (refusal)
        return {.refused = std::move(message), .refusal = std::move(refusal)};
    return {.message = std::move(message)};
}

Message parseDatagram(std::string_view bytes, const Endpoint& source)
{
    return readDatagram(bytes, source).message;
}

bool hasTooManyElements(std::string_view message)
{
    return exceedsElements(message, [](std::string_view line) {
        return std::ranges::count_if(line, [](char c) { return c == ',' || c == ';' || c == '&'; });
    });
}

bool hasTooManyElementsOfDescription(std::string_view description)
{
    return exceedsElements(
        description, [](std::string_view line) { return line.starts_with("a=") ? 0 : std::ranges::count(line, ' '); });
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
