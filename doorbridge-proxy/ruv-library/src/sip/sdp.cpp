#include "sip/sdp.h"

#include "sipagent/headers.h"

#include <fmt/format.h>

namespace ruv {

namespace {

constexpr std::size_t kMaxAnswerBytes = 4095;

constexpr const char* kH264Parameters = "packetization-mode=1; sprop-parameter-sets=Z0IAHqtAUB7I,aM44gA==";
constexpr const char* kTelephoneEvent = "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-11\r\n";
constexpr const char* kTelephoneEventType = "101";

/// The answer to one stream of an offer, and a shorter one if it is refused.
struct StreamAnswer {
    std::string text;
    std::string shortText; ///< empty unless the stream is refused
};

std::string head(std::string_view user, std::string_view subject, std::string_view localIp)
{
    return fmt::format("v=0\r\no={0} 0 0 IN IP4 {2}\r\ns={1}\r\nc=IN IP4 {2}\r\nt=0 0\r\n", user, subject, localIp);
}

/// The rtpmap lines of the formats, in the table's order, and H.264's parameters with it.
std::string mappings(const AgreedFormats& formats)
{
    std::string lines;
    for (const MediaFormat* known : kMediaFormats) {
        for (std::size_t index = 0; index < AgreedFormats::kMax; ++index) {
            const unsigned payloadType = formats.payloadTypes[index];
            if (formats.find(payloadType) != known)
                continue;
            lines += fmt::format("a=rtpmap:{} {}/{}\r\n", payloadType, known->encoding, known->clockRate);
            if (known == &kH264)
                lines += fmt::format("a=fmtp:{} {}\r\n", payloadType, kH264Parameters);
        }
    }
    return lines;
}

std::string payloadTypes(const AgreedFormats& formats)
{
    std::string list;
    for (const std::uint8_t payloadType : formats.payloadTypes) {
        if (payloadType != AgreedFormats::kNone)
            list += fmt::format("{}{}", list.empty() ? "" : " ", payloadType);
    }
    return list;
}

/// A stream that sends and receives says nothing of it.
std::string directionLine(sdp::Direction direction)
{
    switch (direction) {
    case sdp::Direction::SendOnly:
        return "a=sendonly\r\n";
    case sdp::Direction::RecvOnly:
        return "a=recvonly\r\n";
    case sdp::Direction::Inactive:
        return "a=inactive\r\n";
    default:
        return "";
    }
}

/// In the offer's words, at the port of the media engine.
std::string taken(const sdp::Stream& stream, const sdp::Choice& choice, int port)
{
    return fmt::format("m={} {} {} {}\r\n{}{}", stream.media, port, stream.transport, payloadTypes(choice.formats),
                       mappings(choice.formats), directionLine(choice.direction));
}

/// Port 0 refuses the stream. An m= line needs a format: those offered, or 0 where the offer named none. Where all of
/// them would not fit, the first alone does.
StreamAnswer declined(const sdp::Stream& stream)
{
    std::string formats;
    for (const sdp::Format& format : stream.formats)
        formats.append(formats.empty() ? "" : " ").append(format.text);
    if (formats.empty())
        formats = "0";
    const auto line = [&](std::string_view listed) {
        return fmt::format("m={} 0 {} {}\r\n", stream.media, stream.transport, listed);
    };
    return {line(formats), line(formats.substr(0, formats.find(' ')))};
}

/// The m= blocks, or nothing if the answer would not fit in `room` even with its refused lines at their shortest.
std::optional<std::string> mediaAnswers(const sdp::Description& offer, const sdp::Decision& decision, std::size_t room)
{
    std::vector<StreamAnswer> answers;
    std::size_t size = 0;
    std::size_t shortSize = 0;
    for (std::size_t index = 0; index < offer.streams.size(); ++index) {
        const sdp::Stream& stream = offer.streams[index];
        const int port = index == decision.audio ? kAudioPort : kVideoPort;
        StreamAnswer answer = index == decision.audio || index == decision.video
                                  ? StreamAnswer{taken(stream, decision.streams[index], port), {}}
                                  : declined(stream);
        size += answer.text.size();
        shortSize += answer.shortText.empty() ? answer.text.size() : answer.shortText.size();
        answers.push_back(std::move(answer));
    }
    if (shortSize > room)
        return std::nullopt;

    std::string text;
    for (const StreamAnswer& answer : answers)
        text += size <= room || answer.shortText.empty() ? answer.text : answer.shortText;
    return text;
}

std::optional<std::string> answerTo(const sdp::Description& offer, const sdp::Decision& decision,
                                    const std::string& localIp)
{
    const std::string text = head("josua", "conversation", localIp);
    const auto media =
        text.size() <= kMaxAnswerBytes ? mediaAnswers(offer, decision, kMaxAnswerBytes - text.size()) : std::nullopt;
    return media ? std::optional(text + *media) : std::nullopt;
}

/// oSIP keeps no body that comes without its type, but its length tells.
bool announcesBody(const osip_message& message)
{
    const std::string_view length = sip::view(message.content_length ? message.content_length->value : nullptr);
    return length.find_first_not_of('0') != std::string_view::npos;
}

/// The panel's own formats of one kind, each under its own number.
AgreedFormats ownFormats(MediaFormat::Kind kind)
{
    AgreedFormats formats;
    for (const MediaFormat* known : kMediaFormats) {
        if (known->kind == kind)
            formats.add(known->payloadType, *known);
    }
    return formats;
}

std::string audioOffer()
{
    const AgreedFormats audio = ownFormats(MediaFormat::Kind::Audio);
    return fmt::format("m=audio {} RTP/AVP {} {}\r\n{}{}", kAudioPort, payloadTypes(audio), kTelephoneEventType,
                       mappings(audio), kTelephoneEvent);
}

std::string videoOffer()
{
    const AgreedFormats video = ownFormats(MediaFormat::Kind::Video);
    return fmt::format("m=video {} RTP/AVP {}\r\n{}", kVideoPort, payloadTypes(video), mappings(video));
}

} // namespace

std::string sdpOffer(const std::string& user, const std::string& localIp, const RemoteDescription* session)
{
    // Every format of the table under the panel's own number, so that whatever an answer takes, it has offered.
    const std::string streams = session ? session->offeredStreams() : std::string();
    return head(user, "A conversation", localIp) + (streams.empty() ? audioOffer() + videoOffer() : streams);
}

RemoteDescription RemoteDescription::fromRequest(const osip_message& request)
{
    RemoteDescription offer;
    if (!sip::bodyOf(request) && !announcesBody(request))
        return offer;
    if (!request.content_type)
        offer.m_refusal = OfferRefusal{sip::kBadRequest, "a body without a type"};
    else if (!sip::isSdp(request.content_type))
        offer.m_refusal = OfferRefusal{sip::kUnsupportedMediaType, "a body that is no description"};
    else
        offer = RemoteDescription::fromOffer(sip::sdpOf(request));
    return offer;
}

RemoteDescription RemoteDescription::fromOffer(sip::Sdp offer)
{
    RemoteDescription taken;
    if (!offer) {
        taken.m_refusal = OfferRefusal{sip::kBadRequest, "a description that breaks its grammar"};
        return taken;
    }
    taken.m_sdp = std::move(offer);
    taken.m_description = sdp::read(*taken.m_sdp);
    taken.m_decision = sdp::decide(taken.m_description);
    taken.m_refusal = taken.m_decision.refusal;
    // The answer's length depends on the address that it names.
    if (!taken.m_refusal && !answerTo(taken.m_description, taken.m_decision, "255.255.255.255"))
        taken.m_refusal = OfferRefusal{sip::kNotAcceptableHere, "an answer too long to send"};
    return taken;
}

RemoteDescription RemoteDescription::fromAnswer(const sip::Sdp& ours, sip::Sdp answer)
{
    RemoteDescription taken;
    if (!answer || !ours) {
        taken.m_refusal = OfferRefusal{sip::kBadRequest, "no offer of ours to answer"};
        return taken;
    }
    taken.m_sdp = std::move(answer);
    taken.m_description = sdp::read(*taken.m_sdp);
    taken.m_decision = sdp::decide(sdp::read(*ours), taken.m_description);
    taken.m_refusal = taken.m_decision.refusal;
    return taken;
}

std::string RemoteDescription::answer(const std::string& localIp) const
{
    return m_sdp && !m_refusal ? answerTo(m_description, m_decision, localIp).value_or("") : "";
}

/// RFC 3264: a later offer has every stream of the session, in its order and of its type.
std::string RemoteDescription::offeredStreams() const
{
    if (!m_sdp || m_refusal)
        return "";
    std::string text;
    for (std::size_t index = 0; index < m_description.streams.size(); ++index) {
        if (index == m_decision.audio)
            text += audioOffer();
        else if (index == m_decision.video)
            text += videoOffer();
        else
            text += declined(m_description.streams[index]).shortText;
    }
    return text;
}

} // namespace ruv
