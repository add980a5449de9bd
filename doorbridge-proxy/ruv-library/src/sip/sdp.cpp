#include "sip/sdp.h"

#include "sipagent/headers.h"

#include <fmt/format.h>

namespace ruv {

namespace {

constexpr std::size_t kMaxAnswerBytes = 4095;
constexpr std::size_t kMaxPayloadListBytes = 127;

constexpr const char* kPcmu = "a=rtpmap:0 PCMU/8000\r\n";
constexpr const char* kPcma = "a=rtpmap:8 PCMA/8000\r\n";

std::string video()
{
    return fmt::format("m=video {} RTP/AVP 103\r\n"
                       "a=rtpmap:103 H264/90000\r\n"
                       "a=fmtp:103 packetization-mode=1; sprop-parameter-sets=Z0IAHqtAUB7I,aM44gA==\r\n",
                       kVideoPort);
}

std::string head(std::string_view user, std::string_view subject, std::string_view localIp)
{
    return fmt::format("v=0\r\no={0} 0 0 IN IP4 {2}\r\ns={1}\r\nc=IN IP4 {2}\r\nt=0 0\r\n", user, subject, localIp);
}

/// Each followed by a space, as they fill the list's buffer.
std::string spaced(const sdp_media_t& media, bool (*accepts)(std::string_view))
{
    std::string payloads;
    for (const std::string_view payload : sip::elements<char>(media.m_payloads)) {
        if (accepts(payload))
            payloads.append(payload).append(" ");
    }
    return payloads;
}

std::optional<std::string> audioAnswer(const sdp_media_t& media)
{
    std::string payloads = spaced(media, [](std::string_view payload) { return payload == "0" || payload == "8"; });
    if (payloads.empty() || payloads.size() > kMaxPayloadListBytes)
        return std::nullopt;
    payloads.pop_back(); // An m= line ends with its last format.

    const auto accepts = [&](char payload) { return payloads.find(payload) != std::string::npos; };
    return fmt::format("m={} {} RTP/AVP {}\r\n{}{}", media.m_media, kAudioPort, payloads, accepts('0') ? kPcmu : "",
                       accepts('8') ? kPcma : "");
}

/// Port 0 refuses the stream. An m= line needs a format: those offered, or 0 where the offer named none.
std::string refusal(const sdp_media_t& media)
{
    std::string formats = spaced(media, [](std::string_view) { return true; });
    if (formats.empty())
        formats = "0 ";
    formats.pop_back();
    return fmt::format("m={} 0 {} {}\r\n", sip::view(media.m_media), sip::view(media.m_proto), formats);
}

std::optional<std::string> mediaAnswer(const sdp_media_t& media)
{
    const std::string_view name = sip::view(media.m_media);
    if (sip::equalsIgnoringCase(name, "audio"))
        return audioAnswer(media);
    if (sip::equalsIgnoringCase(name, "video"))
        return video();
    return refusal(media);
}

} // namespace

std::string sdpOffer(const std::string& user, const std::string& localIp)
{
    return head(user, "A conversation", localIp) +
           fmt::format("m=audio {} RTP/AVP 0 8 101\r\n{}{}a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-11\r\n{}",
                       kAudioPort, kPcmu, kPcma, video());
}

std::optional<std::string> sdpAnswer(const sdp_message& offer, const std::string& localIp)
{
    std::string text = head("josua", "conversation", localIp);
    for (const auto* media : sip::elements<sdp_media_t>(offer.m_medias)) {
        const auto answer = mediaAnswer(*media);
        if (!answer || text.size() + answer->size() > kMaxAnswerBytes)
            return std::nullopt;
        text += *answer;
    }
    return text;
}

} // namespace ruv
