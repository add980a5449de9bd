#include "sip/offer_answer.h"

#include "sipagent/headers.h"
#include "tracing.h"
#include "utility.h"

#include <fmt/format.h>

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace ruv::sdp {

namespace {

using kelo::Utility;

constexpr const char* kTransport = "RTP/AVP";
constexpr unsigned kMaxPort = 65535;
constexpr int kMaxPayloadType = 127;
constexpr int kFirstDynamic = 96;
/// More than any phone offers; a list of RTP formats cannot be longer without naming a payload type twice.
constexpr std::size_t kMaxStreams = 16;
constexpr std::size_t kMaxFormats = 128;

std::string quoted(std::string_view text)
{
    return fmt::format("'{}'", text);
}

std::optional<Direction> directionOf(const osip_list_t& attributes)
{
    constexpr std::array<std::pair<const char*, Direction>, 4> kNames{{
        {"sendrecv", Direction::SendRecv},
        {"sendonly", Direction::SendOnly},
        {"recvonly", Direction::RecvOnly},
        {"inactive", Direction::Inactive},
    }};
    for (const auto* attribute : sip::elements<sdp_attribute_t>(attributes)) {
        for (const auto& [name, direction] : kNames) {
            if (sip::equalsIgnoringCase(sip::view(attribute->a_att_field), name))
                return direction;
        }
    }
    return std::nullopt;
}

/// As a c= or o= line names it.
struct Address {
    std::string_view text;
    bool isUnicastIp4 = false;
};

/// The panel joins no group, and an answer to a group would have to name the group. The limited broadcast address and
/// the reserved addresses above the groups are no one's either.
Address addressOf(std::string_view type, std::string_view text, bool namesGroup = false)
{
    in_addr parsed{};
    const bool isIp4 =
        sip::equalsIgnoringCase(type, "IP4") && inet_pton(AF_INET, std::string(text).c_str(), &parsed) == 1;
    const in_addr_t host = ntohl(parsed.s_addr);
    return {text, isIp4 && !namesGroup && !IN_MULTICAST(host) && !IN_BADCLASS(host)};
}

Address addressOf(const sdp_connection_t* connection)
{
    if (!connection)
        return {};
    return addressOf(sip::view(connection->c_addrtype), sip::view(connection->c_addr),
                     connection->c_addr_multicast_ttl || connection->c_addr_multicast_int);
}

bool isRtp(std::string_view transport)
{
    const std::string lower = Utility::lowerCase(std::string(transport));
    return lower.starts_with("rtp/") || lower.find("/rtp/") != std::string::npos;
}

/// "<payload type> <encoding>/<clock rate>[/<channels>]". Nothing unless it is one, with a clock rate above 0. Channels
/// that are no number are none.
std::optional<Format> parseRtpmap(std::string_view value)
{
    value.remove_suffix(value.size() - std::min(value.find_last_not_of(" \t") + 1, value.size()));
    const std::size_t space = value.find(' ');
    const auto payloadType = Utility::parseNumber<int>(value.substr(0, space));
    if (space == std::string_view::npos || !payloadType || *payloadType < 0 || *payloadType > kMaxPayloadType)
        return std::nullopt;
    std::string_view mapping = value.substr(space + 1);
    mapping.remove_prefix(std::min(mapping.find_first_not_of(' '), mapping.size()));
    const std::size_t slash = mapping.find('/');
    if (slash == 0 || slash == std::string_view::npos)
        return std::nullopt;
    const std::size_t channelsSlash = mapping.find('/', slash + 1);
    const auto clockRate = Utility::parseNumber<unsigned>(mapping.substr(slash + 1, channelsSlash - slash - 1));
    if (!clockRate || *clockRate == 0)
        return std::nullopt;
    const unsigned channels = channelsSlash == std::string_view::npos
                                  ? 1
                                  : Utility::parseNumber<unsigned>(mapping.substr(channelsSlash + 1)).value_or(0);
    return Format{{}, *payloadType, mapping.substr(0, slash), *clockRate, channels};
}

/// The fault of the stream, if it has one.
std::optional<std::string> readFormats(const sdp_media_t& media, Stream& stream)
{
    const std::vector<char*> payloads = sip::elements<char>(media.m_payloads);
    if (payloads.size() > kMaxFormats)
        return fmt::format("a stream of more than {} formats", kMaxFormats);
    const bool rtp = isRtp(stream.transport);
    std::array<int, kMaxPayloadType + 1> listed{}; // the index of each payload type's format, plus one
    for (const std::string_view text : payloads) {
        Format format;
        format.text = text;
        if (rtp) {
            const auto payloadType = Utility::parseNumber<int>(text);
            if (!payloadType || *payloadType < 0 || *payloadType > kMaxPayloadType)
                return "no RTP payload type: " + quoted(text);
            if (listed[*payloadType] != 0)
                continue;
            // Only a plain number can be answered as it was offered.
            if (std::to_string(*payloadType) == text)
                format.payloadType = *payloadType;
            listed[*payloadType] = static_cast<int>(stream.formats.size()) + 1;
        }
        stream.formats.push_back(format);
    }

    for (const auto* attribute : sip::elements<sdp_attribute_t>(media.a_attributes)) {
        const std::string_view field = sip::view(attribute->a_att_field);
        const bool isRtpmap = sip::equalsIgnoringCase(field, "rtpmap");
        if (!isRtpmap && !sip::equalsIgnoringCase(field, "fmtp"))
            continue;
        const std::string_view value = sip::view(attribute->a_att_value);
        if (value.empty())
            return fmt::format("an {} line without a value", field);
        if (!isRtpmap)
            continue;
        const std::optional<Format> mapped = parseRtpmap(value);
        if (!mapped)
            return "an rtpmap line without a payload type, an encoding and a clock rate: " + quoted(value);
        // The first line of a format holds; one of a format that is not listed says nothing.
        if (const int index = rtp ? listed[mapped->payloadType] : 0; index != 0) {
            Format& format = stream.formats[index - 1];
            if (format.encoding.empty()) {
                format.encoding = mapped->encoding;
                format.clockRate = mapped->clockRate;
                format.channels = mapped->channels;
                stream.mapsDynamicTypes |= format.payloadType >= kFirstDynamic;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> readStream(const sdp_media_t& media, Address sessionAddress, Direction sessionDirection,
                                      Stream& stream)
{
    stream.media = sip::view(media.m_media);
    stream.transport = sip::view(media.m_proto);
    const std::string_view port = sip::view(media.m_port);
    const auto number = Utility::parseNumber<unsigned>(port);
    if (!number || *number > kMaxPort)
        return "no port: " + quoted(port);
    stream.port = *number;

    Address address = sessionAddress;
    for (const auto* connection : sip::elements<sdp_connection_t>(media.c_connections)) {
        if (!addressOf(connection).text.empty()) {
            address = addressOf(connection);
            break;
        }
    }
    stream.address = address.text;
    stream.isUnicastIp4 = address.isUnicastIp4;
    stream.direction = directionOf(media.a_attributes).value_or(sessionDirection);
    return readFormats(media, stream);
}

std::optional<MediaFormat::Kind> kindOf(const Stream& stream)
{
    if (sip::equalsIgnoringCase(stream.media, "audio"))
        return MediaFormat::Kind::Audio;
    if (sip::equalsIgnoringCase(stream.media, "video"))
        return MediaFormat::Kind::Video;
    return std::nullopt;
}

/// A format as its rtpmap names it. Without one, a static payload type of the table is named by its number, and a
/// dynamic one of a video stream that maps none of its dynamic types at all is H.264, as the gateway writes it, in an
/// offer and in an answer alike. Any other stays unnamed.
Format named(Format format, const Stream& stream)
{
    if (!format.encoding.empty() || format.payloadType == Format::kNoPayloadType)
        return format;
    const MediaFormat* known = nullptr;
    if (format.payloadType < kFirstDynamic) {
        const auto byNumber = std::ranges::find_if(kMediaFormats, [&](const MediaFormat* each) {
            return each->isStatic && each->payloadType == format.payloadType;
        });
        known = byNumber == kMediaFormats.end() ? nullptr : *byNumber;
    } else if (kindOf(stream) == MediaFormat::Kind::Video && !stream.mapsDynamicTypes) {
        known = &kH264;
    }
    if (known) {
        format.encoding = known->encoding;
        format.clockRate = known->clockRate;
    }
    return format;
}

/// The format of the table that a named one is, if any: the table's formats have one channel.
const MediaFormat* match(const Format& format, MediaFormat::Kind kind)
{
    for (const MediaFormat* known : kMediaFormats) {
        if (known->kind == kind && sip::equalsIgnoringCase(format.encoding, known->encoding) &&
            format.clockRate == known->clockRate && format.channels == 1)
            return known;
    }
    return nullptr;
}

/// One H.264 format is enough, and is all that the answer's fmtp line can describe.
AgreedFormats take(const Stream& stream, MediaFormat::Kind kind)
{
    const std::size_t most = kind == MediaFormat::Kind::Video ? 1 : AgreedFormats::kMax;
    AgreedFormats taken;
    std::size_t count = 0;
    for (const Format& format : stream.formats) {
        if (count == most || format.payloadType == Format::kNoPayloadType)
            continue;
        if (const MediaFormat* known = match(named(format, stream), kind))
            count += taken.add(static_cast<std::uint8_t>(format.payloadType), *known) ? 1 : 0;
    }
    return taken;
}

/// RFC 3264: the answer to a stream that one side only sends is one that the other only receives.
Direction mirrored(Direction direction)
{
    switch (direction) {
    case Direction::SendOnly:
        return Direction::RecvOnly;
    case Direction::RecvOnly:
        return Direction::SendOnly;
    default:
        return direction;
    }
}

/// A far end sends under the numbers of the offer that it answers: under the panel's own, when the panel offered, and
/// a gateway sends H.264 under the panel's number whatever its offer names. So each agreed format also plays under the
/// panel's own number, unless the stream gives that number to another format.
void alsoUnderOwnNumbers(AgreedFormats& formats, const Stream& stream)
{
    for (const MediaFormat* known : kMediaFormats) {
        const bool agreed = std::ranges::any_of(formats.payloadTypes, [&](unsigned type) {
            return type != AgreedFormats::kNone && formats.find(type) == known;
        });
        const bool mapsOwnNumberElsewhere = std::ranges::any_of(stream.formats, [&](const Format& format) {
            return format.payloadType == known->payloadType && !format.encoding.empty() &&
                   match(format, known->kind) != known;
        });
        if (agreed && !mapsOwnNumberElsewhere)
            formats.add(known->payloadType, *known);
    }
}

bool sends(Direction panel)
{
    return panel == Direction::SendRecv || panel == Direction::SendOnly;
}

bool plays(Direction panel)
{
    return panel == Direction::SendRecv || panel == Direction::RecvOnly;
}

/// Older phones hold a call by naming no address at all, as RFC 2543 had it. The panel has no camera. `written` is the
/// stream as it came, which may have more formats.
void agree(AgreedStream& agreed, const Stream& stream, const Stream& written, const Choice& choice,
           MediaFormat::Kind kind)
{
    agreed.port = static_cast<std::int32_t>(stream.port);
    agreed.setAddress(stream.address);
    agreed.formats = choice.formats;
    alsoUnderOwnNumbers(agreed.formats, written);
    agreed.sends = kind == MediaFormat::Kind::Audio && sends(choice.direction) && stream.address != "0.0.0.0";
    agreed.plays = plays(choice.direction);
}

/// A call that talks, or one that only shows where the description asks for no sound.
bool talks(const Description& description, const Decision& decision)
{
    const bool asksForSound = std::ranges::any_of(description.streams, [](const Stream& stream) {
        return stream.port != 0 && sip::equalsIgnoringCase(stream.media, "audio");
    });
    return decision.audio || (decision.video && !asksForSound);
}

/// The format of the offered stream that a named format of the answer is, named, if any: one of the same name, under
/// any number, or of the same number where either is unnamed.
std::optional<Format> offeredAs(const Format& answered, const Stream& offered)
{
    for (const Format& each : offered.formats) {
        const Format format = named(each, offered);
        const bool same = !answered.encoding.empty() && !format.encoding.empty()
                              ? sip::equalsIgnoringCase(answered.encoding, format.encoding) &&
                                    answered.clockRate == format.clockRate && answered.channels == format.channels
                          : answered.payloadType != Format::kNoPayloadType ? answered.payloadType == format.payloadType
                                                                           : answered.text == format.text;
        if (same)
            return format;
    }
    return std::nullopt;
}

/// Why an answer is not one to the offer, if it is not. The formats are left to `offeredOf`.
std::optional<std::string> misfit(const Description& offer, const Description& answer)
{
    if (answer.streams.size() != offer.streams.size())
        return fmt::format("{} streams for an offer of {}", answer.streams.size(), offer.streams.size());
    for (std::size_t index = 0; index < offer.streams.size(); ++index) {
        const Stream& offered = offer.streams[index];
        const Stream& answered = answer.streams[index];
        if (!sip::equalsIgnoringCase(answered.media, offered.media))
            return fmt::format("stream {} of {} for {}", index + 1, quoted(answered.media), quoted(offered.media));
        if (answered.port == 0)
            continue;
        if (offered.port == 0)
            return fmt::format("stream {} taken, which the offer declines", index + 1);
    }
    return std::nullopt;
}

/// The answer with only those formats of each stream that its offer names, each named as the offer names it.
Description offeredOf(const Description& offer, Description answer)
{
    for (std::size_t index = 0; index < answer.streams.size(); ++index) {
        Stream& answered = answer.streams[index];
        std::vector<Format> formats;
        for (const Format& each : answered.formats) {
            Format format = named(each, answered);
            const std::optional<Format> offered = offeredAs(format, offer.streams[index]);
            if (!offered)
                continue;
            if (format.encoding.empty()) {
                format.encoding = offered->encoding;
                format.clockRate = offered->clockRate;
                format.channels = offered->channels;
            }
            formats.push_back(format);
        }
        answered.formats = std::move(formats);
    }
    return answer;
}

/// A far end sends under the numbers of the offer that it answers, which a later offer may have given other formats
/// than the panel's own numbers.
void alsoUnderOfferedNumbers(AgreedFormats& formats, const Stream& offered, MediaFormat::Kind kind)
{
    for (const Format& each : offered.formats) {
        const MediaFormat* known = match(named(each, offered), kind);
        const bool agreed = known && std::ranges::any_of(formats.payloadTypes, [&](unsigned type) {
                                return type != AgreedFormats::kNone && formats.find(type) == known;
                            });
        if (agreed && each.payloadType != Format::kNoPayloadType)
            formats.add(static_cast<std::uint8_t>(each.payloadType), *known);
    }
}

Decision refused(std::size_t streams, OfferRefusal refusal)
{
    Decision decision;
    decision.streams.resize(streams);
    decision.refusal = std::move(refusal);
    return decision;
}

} // namespace

Description read(const sdp_message& sdp)
{
    Description description;
    const auto medias = sip::elements<sdp_media_t>(sdp.m_medias);
    if (medias.size() > kMaxStreams) {
        description.fault = fmt::format("more than {} streams", kMaxStreams);
        return description;
    }
    const Address session = addressOf(sdp.c_connection);
    const Address sessionAddress =
        session.text.empty() ? addressOf(sip::view(sdp.o_addrtype), sip::view(sdp.o_addr)) : session;
    const Direction sessionDirection = directionOf(sdp.a_attributes).value_or(Direction::SendRecv);
    for (const auto* media : medias) {
        Stream& stream = description.streams.emplace_back();
        if (auto fault = readStream(*media, sessionAddress, sessionDirection, stream)) {
            description.fault = std::move(*fault);
            description.streams.clear();
            break;
        }
    }
    return description;
}

namespace {

/// The panel speaks IPv4 with its gateway, and resolves no names. A stream without any address is still taken: the
/// media engine keeps the address that it had. `written` is the description as it came, of which `offer` may hold
/// fewer formats: a number that it gives another format plays nothing else.
Decision decideOf(const Description& offer, const Description& written)
{
    if (!offer.fault.empty())
        return refused(0, {sip::kBadRequest, offer.fault});
    Decision decision;
    bool playsElsewhere = false; // a stream that the panel would take, at an address that it does not speak to
    for (const Stream& stream : offer.streams) {
        Choice& choice = decision.streams.emplace_back();
        choice.direction = mirrored(stream.direction);
        const std::optional<MediaFormat::Kind> kind = kindOf(stream);
        if (!kind || stream.port == 0 || !sip::equalsIgnoringCase(stream.transport, kTransport))
            continue;
        std::optional<std::size_t>& used = *kind == MediaFormat::Kind::Audio ? decision.audio : decision.video;
        if (used)
            continue;
        const AgreedFormats formats = take(stream, *kind);
        if (!stream.address.empty() && !stream.isUnicastIp4) {
            if (!formats.empty()) {
                playsElsewhere = true;
                TRACE(Warn) << "stream not taken: the panel cannot use its address"
                            << Trace::Value("media", stream.media) << Trace::Value("address", stream.address);
            }
            continue;
        }
        choice.formats = formats;
        if (choice.isTaken())
            used = decision.streams.size() - 1;
    }
    if (!talks(offer, decision)) {
        return refused(offer.streams.size(),
                       playsElsewhere ? OfferRefusal{sip::kNotAcceptableHere,
                                                     "nothing that the panel plays at a unicast IPv4 address",
                                                     kIncompatibleNetworkAddressFormats}
                                      : OfferRefusal{sip::kNotAcceptableHere, "no format that the panel plays"});
    }

    if (decision.audio) {
        const std::size_t audio = *decision.audio;
        agree(decision.media.audio, offer.streams[audio], written.streams[audio], decision.streams[audio],
              MediaFormat::Kind::Audio);
        if (offer.streams[audio].address.empty())
            TRACE(Warn) << "No remote ip address.";
    }
    if (decision.video) {
        const std::size_t video = *decision.video;
        agree(decision.media.video, offer.streams[video], written.streams[video], decision.streams[video],
              MediaFormat::Kind::Video);
    }
    return decision;
}

} // namespace

Decision decide(const Description& offer)
{
    return decideOf(offer, offer);
}

Decision decide(const Description& offer, const Description& answer)
{
    if (!answer.fault.empty())
        return refused(0, {sip::kBadRequest, answer.fault});
    if (const auto reason = misfit(offer, answer))
        return refused(answer.streams.size(), {sip::kNotAcceptableHere, "an answer that does not fit: " + *reason});
    Decision decision = decideOf(offeredOf(offer, answer), answer);
    if (decision.audio)
        alsoUnderOfferedNumbers(decision.media.audio.formats, offer.streams[*decision.audio], MediaFormat::Kind::Audio);
    if (decision.video)
        alsoUnderOfferedNumbers(decision.media.video.formats, offer.streams[*decision.video], MediaFormat::Kind::Video);
    return decision;
}

void SessionPayloadTypes::learn(const Description& description)
{
    for (std::size_t index = 0; index < description.streams.size(); ++index) {
        const Stream& stream = description.streams[index];
        for (const Format& each : stream.formats) {
            if (each.payloadType == Format::kNoPayloadType)
                continue;
            const Format format = named(each, stream);
            add(index, {static_cast<unsigned>(format.payloadType), std::string(format.encoding), format.clockRate,
                        format.channels, format.encoding.empty()});
        }
    }
}

void SessionPayloadTypes::learn(const SessionPayloadTypes& later)
{
    for (std::size_t index = 0; index < later.m_streams.size(); ++index) {
        for (const Use& use : later.m_streams[index])
            add(index, use);
    }
}

bool SessionPayloadTypes::mayName(std::size_t stream, unsigned payloadType, std::string_view encoding,
                                  unsigned clockRate) const
{
    const Use* use = find(stream, payloadType);
    return !use || use->names(encoding, clockRate);
}

std::vector<unsigned> SessionPayloadTypes::numbersOf(std::size_t stream, std::string_view encoding,
                                                     unsigned clockRate) const
{
    std::vector<unsigned> numbers;
    if (stream >= m_streams.size())
        return numbers;
    for (const Use& use : m_streams[stream]) {
        if (use.names(encoding, clockRate))
            numbers.push_back(use.payloadType);
    }
    return numbers;
}

std::optional<unsigned> SessionPayloadTypes::freeNumber(std::size_t stream, const std::vector<unsigned>& taken) const
{
    for (unsigned number = kFirstDynamic; number <= kMaxPayloadType; ++number) {
        if (!find(stream, number) && std::ranges::find(taken, number) == taken.end())
            return number;
    }
    return std::nullopt;
}

bool SessionPayloadTypes::Use::names(std::string_view otherEncoding, unsigned otherClockRate) const
{
    return !isMixed && sip::equalsIgnoringCase(encoding, otherEncoding) && clockRate == otherClockRate && channels == 1;
}

void SessionPayloadTypes::add(std::size_t stream, const Use& use)
{
    if (stream >= m_streams.size())
        m_streams.resize(stream + 1);
    std::vector<Use>& uses = m_streams[stream];
    const auto known = std::ranges::find(uses, use.payloadType, &Use::payloadType);
    if (known == uses.end()) {
        uses.push_back(use);
        return;
    }
    known->isMixed |= use.isMixed || !sip::equalsIgnoringCase(known->encoding, use.encoding) ||
                      known->clockRate != use.clockRate || known->channels != use.channels;
}

const SessionPayloadTypes::Use* SessionPayloadTypes::find(std::size_t stream, unsigned payloadType) const
{
    if (stream >= m_streams.size())
        return nullptr;
    const auto known = std::ranges::find(m_streams[stream], payloadType, &Use::payloadType);
    return known == m_streams[stream].end() ? nullptr : &*known;
}

} // namespace ruv::sdp
