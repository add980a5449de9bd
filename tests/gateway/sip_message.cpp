#include "gateway/sip_message.h"

#include "chandle.h"
#include "gateway/crypto.h"
#include "utility.h"

#include <fmt/format.h>
#include <osipparser2/osip_parser.h>
#include <osipparser2/sdp_message.h>

namespace test::gateway {

namespace {

// Before any thread exists: a product in this process shares the parser's tables.
[[maybe_unused]] const int kParserInitialised = parser_init();

std::string textOf(const char* text)
{
    return text ? text : "";
}

int numberOf(const char* text)
{
    return kelo::Utility::scanNumber<int>(textOf(text)).value_or(0);
}

template <class Header>
std::string written(int (*toText)(const Header*, char**), const Header* header)
{
    char* text = nullptr;
    if (!header || toText(header, &text) != OSIP_SUCCESS)
        return {};
    std::string result = text;
    osip_free(text);
    return result;
}

template <class Element>
Element* elementOf(const osip_list_t& list, int position = 0)
{
    return static_cast<Element*>(osip_list_get(&list, position));
}

const char* parameterOf(osip_list_t& parameters, std::string name)
{
    osip_generic_param_t* parameter = nullptr;
    osip_generic_param_get_byname(&parameters, name.data(), &parameter);
    return parameter ? parameter->gvalue : nullptr;
}

std::map<std::string, std::string> credentialsOf(const osip_authorization_t& header)
{
    std::map<std::string, std::string> values = {
        {"username", textOf(header.username)}, {"realm", textOf(header.realm)},       {"nonce", textOf(header.nonce)},
        {"uri", textOf(header.uri)},           {"response", textOf(header.response)}, {"cnonce", textOf(header.cnonce)},
        {"qop", textOf(header.message_qop)},   {"nc", textOf(header.nonce_count)}};
    for (auto& [name, value] : values)
        std::erase(value, '"');
    return values;
}

std::string contentText(const Content& content)
{
    const std::string type = content.type.empty() ? "" : "Content-Type: " + content.type + "\r\n";
    return fmt::format("{}{}Content-Length: {}\r\n\r\n{}", content.headers, type, content.body.size(), content.body);
}

} // namespace

std::optional<SipMessage> SipMessage::parse(const std::string& text)
{
    osip_message_t* raw = nullptr;
    osip_message_init(&raw);
    const kelo::CHandle<osip_message_t, osip_message_free> sip(raw);
    if (osip_message_parse(raw, text.data(), text.size()) != OSIP_SUCCESS || !sip->cseq ||
        osip_list_size(&sip->vias) < 1)
        return std::nullopt;

    SipMessage message;
    message.text = text;
    message.method = textOf(sip->cseq->method);
    message.status = sip->status_code;
    message.uri = written(osip_uri_to_str, sip->req_uri);
    for (int i = 0; i < osip_list_size(&sip->vias); ++i)
        message.vias.push_back(written(osip_via_to_str, elementOf<osip_via_t>(sip->vias, i)));
    message.branch = textOf(parameterOf(elementOf<osip_via_t>(sip->vias)->via_params, "branch"));
    message.from = written(osip_from_to_str, sip->from);
    message.to = written(osip_to_to_str, sip->to);
    if (sip->to)
        message.toTag = textOf(parameterOf(sip->to->gen_params, "tag"));
    message.callId = written(osip_call_id_to_str, sip->call_id);
    message.sequence = numberOf(sip->cseq->number);

    if (osip_header_t* expires = nullptr; osip_message_get_expires(raw, 0, &expires) >= 0)
        message.expiresSeconds = numberOf(expires->hvalue);
    if (auto* contact = elementOf<osip_contact_t>(sip->contacts)) {
        message.contactUri = written(osip_uri_to_str, contact->url);
        if (const char* expires = parameterOf(contact->gen_params, "expires"))
            message.expiresSeconds = numberOf(expires);
    }
    if (const auto* authorization = elementOf<osip_authorization_t>(sip->authorizations))
        message.credentials = credentialsOf(*authorization);
    if (const auto* body = elementOf<osip_body_t>(sip->bodies))
        message.body.assign(body->body, body->length);
    return message;
}

std::optional<MediaPeers> MediaPeers::parse(const std::string& text)
{
    sdp_message_t* raw = nullptr;
    sdp_message_init(&raw);
    const kelo::CHandle<sdp_message_t, sdp_message_free> sdp(raw);
    if (text.empty() || sdp_message_parse(raw, text.c_str()) != OSIP_SUCCESS)
        return std::nullopt;

    MediaPeers peers;
    for (int i = 0; i < osip_list_size(&sdp->m_medias); ++i) {
        const Peer peer{textOf(sdp_message_c_addr_get(raw, -1, 0)), numberOf(sdp_message_m_port_get(raw, i))};
        if (const std::string media = textOf(sdp_message_m_media_get(raw, i)); media == "audio")
            peers.audio = peer;
        else if (media == "video")
            peers.video = peer;
    }
    return peers;
}

Content offerBesideIsup(const std::string& sdp)
{
    using namespace std::string_literals;
    const std::string isup = "\x01\x00\x49\x00\x00\x03\x02\x00\x07\x04\x10\x00\x33\x63\x21\x43\x00"s;
    return {.type = "multipart/mixed;boundary=isup",
            .body = fmt::format("--isup\r\nContent-Type: application/sdp\r\n\r\n{}\r\n--isup\r\n"
                                "Content-Type: application/ISUP;version=itu-t92+\r\n"
                                "Content-Disposition: signal;handling=optional\r\n\r\n{}\r\n--isup--\r\n",
                                sdp, isup)};
}

std::string uniqueToken()
{
    return toHex(randomBytes(8));
}

Addressing addressPanel(const std::string& panelUser, const std::string& ownUser, const std::string& display)
{
    const std::string uri = fmt::format("sip:{}@{}:{}", panelUser, kPanelAddress, kSipPort);
    const std::string name = display.empty() ? "" : '"' + display + "\" ";
    return {uri, fmt::format("{}<sip:{}@{}>;tag={}", name, ownUser, kGatewayAddress, uniqueToken()), "<" + uri + ">",
            uniqueToken()};
}

std::string requestText(const std::string& method, const Addressing& addressing, int sequence, const Content& content,
                        const std::string& branch, const std::string& viaHost)
{
    return fmt::format("{0} {1} SIP/2.0\r\nVia: SIP/2.0/UDP {2}:{3};branch={4}\r\nMax-Forwards: 70\r\n"
                       "From: {5}\r\nTo: {6}\r\nCall-ID: {7}\r\nCSeq: {8} {0}\r\n{9}",
                       method, addressing.uri, viaHost, kSipPort, branch.empty() ? "z9hG4bK" + uniqueToken() : branch,
                       addressing.from, addressing.to, addressing.callId, sequence, contentText(content));
}

std::string responseText(const SipMessage& request, int status, const std::string& tag, const Content& content)
{
    const bool needsTag = status > 100 && request.to.find(";tag=") == std::string::npos;
    return fmt::format("SIP/2.0 {} {}\r\nVia: {}\r\nFrom: {}\r\nTo: {}{}\r\nCall-ID: {}\r\nCSeq: {} {}\r\n{}", status,
                       textOf(osip_message_get_reason(status)), fmt::join(request.vias, "\r\nVia: "), request.from,
                       request.to, needsTag ? ";tag=" + tag : "", request.callId, request.sequence, request.method,
                       contentText(content));
}

} // namespace test::gateway
