#include "sip/sdp.h"

#include "sipagent/headers.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace ruv {

namespace {

constexpr std::size_t kMaxAnswerBytes = 4095;
constexpr std::size_t kMaxPayloadListBytes = 127;

constexpr const char* kPcmu = "a=rtpmap:0 PCMU/8000\r\n";
constexpr const char* kPcma = "a=rtpmap:8 PCMA/8000\r\n";

/// The answer to one stream of an offer, and a shorter one if it is refused.
struct StreamAnswer {
    std::string text;
    std::string shortText; ///< empty unless the stream is refused
};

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

bool isG711(std::string_view payload)
{
    return payload == "0" || payload == "8";
}

/// A stream at port 0 is one that the far end declines, or holds back for later: it stays declined.
bool isDeclined(const sdp_media_t& media)
{
    const std::string_view port = sip::view(media.m_port).substr(0, sip::view(media.m_port).find('/'));
    unsigned number = 1;
    const auto [end, fault] = std::from_chars(port.data(), port.data() + port.size(), number);
    return fault == std::errc() && end == port.data() + port.size() && number == 0;
}

std::optional<std::string> audioAnswer(const sdp_media_t& media)
{
    std::string payloads = spaced(media, isG711);
    if (payloads.empty() || payloads.size() > kMaxPayloadListBytes)
        return std::nullopt;
    payloads.pop_back(); // An m= line ends with its last format.

    const auto accepts = [&](char payload) { return payloads.find(payload) != std::string::npos; };
    return fmt::format("m={} {} RTP/AVP {}\r\n{}{}", media.m_media, kAudioPort, payloads, accepts('0') ? kPcmu : "",
                       accepts('8') ? kPcma : "");
}

/// Port 0 refuses the stream. An m= line needs a format: those offered, or 0 where the offer named none. Where all of
/// them would not fit, the first alone does.
StreamAnswer refusal(const sdp_media_t& media)
{
    std::string formats = spaced(media, [](std::string_view) { return true; });
    if (formats.empty())
        formats = "0 ";
    formats.pop_back();
    const auto line = [&](std::string_view listed) {
        return fmt::format("m={} 0 {} {}\r\n", sip::view(media.m_media), sip::view(media.m_proto), listed);
    };
    return {line(formats), line(formats.substr(0, formats.find(' ')))};
}

/// Nothing if the stream cannot be taken and makes the whole offer fail.
std::optional<StreamAnswer> mediaAnswer(const sdp_media_t& media)
{
    const std::string_view name = sip::view(media.m_media);
    const bool isAudio = sip::equalsIgnoringCase(name, "audio");
    if (isDeclined(media) || (!isAudio && !sip::equalsIgnoringCase(name, "video")))
        return refusal(media);
    if (!isAudio)
        return StreamAnswer{video(), {}};
    if (auto answer = audioAnswer(media))
        return StreamAnswer{std::move(*answer), {}};
    return std::nullopt;
}

/// The m= blocks, or nothing if no stream is taken, if an audio stream has neither PCMU nor PCMA, or if the answer
/// would not fit in `room` even with its refused lines at their shortest.
std::optional<std::string> mediaAnswers(const sdp_message& offer, std::size_t room)
{
    std::vector<StreamAnswer> answers;
    std::size_t size = 0;
    std::size_t shortSize = 0;
    for (const auto* media : sip::elements<sdp_media_t>(offer.m_medias)) {
        auto answer = mediaAnswer(*media);
        if (!answer)
            return std::nullopt;
        size += answer->text.size();
        shortSize += answer->shortText.empty() ? answer->text.size() : answer->shortText.size();
        answers.push_back(std::move(*answer));
    }
    const bool takesAny = std::ranges::any_of(answers, [](const StreamAnswer& each) { return each.shortText.empty(); });
    if (!takesAny || shortSize > room)
        return std::nullopt;

    std::string text;
    for (const StreamAnswer& answer : answers)
        text += size <= room || answer.shortText.empty() ? answer.text : answer.shortText;
    return text;
}

/// oSIP keeps no body that comes without its type, but its length tells.
bool announcesBody(const osip_message& message)
{
    const std::string_view length = sip::view(message.content_length ? message.content_length->value : nullptr);
    return length.find_first_not_of('0') != std::string_view::npos;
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
    const std::string text = head("josua", "conversation", localIp);
    const auto media =
        text.size() <= kMaxAnswerBytes ? mediaAnswers(offer, kMaxAnswerBytes - text.size()) : std::nullopt;
    return media ? std::optional(text + *media) : std::nullopt;
}

std::optional<int> offerRefusal(const osip_message& invite)
{
    if (!sip::bodyOf(invite) && !announcesBody(invite))
        return std::nullopt;
    if (!invite.content_type)
        return sip::kBadRequest;
    if (!sip::isSdp(invite.content_type))
        return sip::kUnsupportedMediaType;
    const sip::Sdp offer = sip::sdpOf(invite);
    if (!offer)
        return sip::kBadRequest;
    // The answer's length depends on the address that it names.
    return sdpAnswer(*offer, "255.255.255.255") ? std::nullopt : std::optional<int>(sip::kNotAcceptableHere);
}

bool answersOffer(const sdp_message& answer)
{
    for (const auto* media : sip::elements<sdp_media_t>(answer.m_medias)) {
        if (sip::equalsIgnoringCase(sip::view(media->m_media), "audio"))
            return !isDeclined(*media) && !spaced(*media, isG711).empty();
    }
    return false;
}

} // namespace ruv
