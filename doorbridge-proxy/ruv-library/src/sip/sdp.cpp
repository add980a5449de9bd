#include "sip/sdp.h"

#include "sipagent/headers.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace ruv {

namespace {

constexpr std::size_t kMaxAnswerBytes = 4095;

constexpr const char* kH264Parameters = "packetization-mode=1; sprop-parameter-sets=Z0IAHqtAUB7I,aM44gA==";
constexpr const char* kTransport = "RTP/AVP";

/// A format of the panel's offers.
struct OfferedFormat {
    const char* encoding;
    unsigned clockRate;
    unsigned payloadType; ///< the panel's own, which its first offer gives it
    bool isStatic;
    const char* parameters; ///< of its fmtp line; none if null
};

constexpr OfferedFormat kTelephoneEvents{"telephone-event", 8000, 101, false, "0-11"};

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

/// RFC 3264: a payload type keeps the format that the session gave it in its stream. A format takes a number that the
/// session gives it, or else the panel's own where the session leaves that free, or else a free one; a static format
/// keeps its own first.
std::optional<unsigned> numberFor(const OfferedFormat& format, const sdp::SessionPayloadTypes& session,
                                  std::size_t stream, const std::vector<unsigned>& taken)
{
    const auto isFree = [&](unsigned number) { return std::ranges::find(taken, number) == taken.end(); };
    const bool ownFits =
        isFree(format.payloadType) && session.mayName(stream, format.payloadType, format.encoding, format.clockRate);
    if (format.isStatic && ownFits)
        return format.payloadType;
    for (const unsigned number : session.numbersOf(stream, format.encoding, format.clockRate)) {
        if (isFree(number))
            return number;
    }
    return ownFits ? std::optional(format.payloadType) : session.freeNumber(stream, taken);
}

/// The panel's formats of one kind at its port, as the stream of the session at `index`; telephone events go beside
/// the sound. Empty where no format of the table is left a number.
std::string streamOffer(MediaFormat::Kind kind, const sdp::SessionPayloadTypes& session, std::size_t index)
{
    std::vector<unsigned> numbers;
    std::string lines;
    const auto offer = [&](const OfferedFormat& format) {
        const std::optional<unsigned> number = numberFor(format, session, index, numbers);
        if (!number)
            return;
        numbers.push_back(*number);
        lines += fmt::format("a=rtpmap:{} {}/{}\r\n", *number, format.encoding, format.clockRate);
        if (format.parameters)
            lines += fmt::format("a=fmtp:{} {}\r\n", *number, format.parameters);
    };
    for (const MediaFormat* known : kMediaFormats) {
        if (known->kind == kind)
            offer({known->encoding, known->clockRate, known->payloadType, known->isStatic,
                   known == &kH264 ? kH264Parameters : nullptr});
    }
    if (numbers.empty())
        return "";
    const bool audio = kind == MediaFormat::Kind::Audio;
    if (audio)
        offer(kTelephoneEvents);
    return fmt::format("m={} {} {} {}\r\n{}", audio ? "audio" : "video", audio ? kAudioPort : kVideoPort, kTransport,
                       fmt::join(numbers, " "), lines);
}

} // namespace

std::string sdpOffer(const std::string& user, const std::string& localIp, const RemoteDescription* session)
{
    // Every format of the table, so that whatever an answer takes, it has offered.
    const std::string streams = session ? session->offeredStreams() : std::string();
    return head(user, "A conversation", localIp) + (streams.empty() ? streamOffer(MediaFormat::Kind::Audio, {}, 0) +
                                                                          streamOffer(MediaFormat::Kind::Video, {}, 1)
                                                                    : streams);
}

RemoteDescription RemoteDescription::fromRequest(const osip_message& request)
{
    RemoteDescription offer;
    const std::optional<std::string> body = sip::bodyOf(request);
    if (!body && !announcesBody(request))
        return offer;
    if (!request.content_type)
        offer.m_refusal = OfferRefusal{sip::kBadRequest, "a body without a type"};
    else if (!sip::isSdp(request.content_type))
        offer.m_refusal = OfferRefusal{sip::kUnsupportedMediaType, "a body that is no description"};
    else
        offer = RemoteDescription::fromOffer(body ? sip::parseSdp(*body) : nullptr);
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
    taken.m_payloadTypes.learn(taken.m_description);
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
    const sdp::Description offer = sdp::read(*ours);
    taken.m_decision = sdp::decide(offer, taken.m_description);
    taken.m_refusal = taken.m_decision.refusal;
    taken.m_payloadTypes.learn(offer);
    taken.m_payloadTypes.learn(taken.m_description);
    return taken;
}

std::string RemoteDescription::answer(const std::string& localIp) const
{
    return m_sdp && !m_refusal ? answerTo(m_description, m_decision, localIp).value_or("") : "";
}

/// RFC 3264: a later offer has every stream of the session, in its order and of its type, and may take up a stream
/// that was declined. RFC 3261: it offers whatever the panel takes.
std::string RemoteDescription::offeredStreams() const
{
    if (!m_sdp || m_refusal)
        return "";
    const auto& streams = m_description.streams;
    const auto takenOrFirst = [&](std::optional<std::size_t> taken, std::string_view media) {
        for (std::size_t index = 0; !taken && index < streams.size(); ++index) {
            if (sip::equalsIgnoringCase(streams[index].media, media) &&
                sip::equalsIgnoringCase(streams[index].transport, kTransport))
                taken = index;
        }
        return taken;
    };
    const std::optional<std::size_t> audio = takenOrFirst(m_decision.audio, "audio");
    const std::optional<std::size_t> video = takenOrFirst(m_decision.video, "video");
    std::string text;
    for (std::size_t index = 0; index < streams.size(); ++index) {
        const std::string offered = index == audio   ? streamOffer(MediaFormat::Kind::Audio, m_payloadTypes, index)
                                    : index == video ? streamOffer(MediaFormat::Kind::Video, m_payloadTypes, index)
                                                     : std::string();
        text += offered.empty() ? declined(streams[index]).shortText : offered;
    }
    return text;
}

void RemoteDescription::keepPayloadTypesOf(const RemoteDescription& earlier)
{
    sdp::SessionPayloadTypes session = earlier.m_payloadTypes;
    session.learn(m_payloadTypes);
    m_payloadTypes = std::move(session);
}

} // namespace ruv
