#pragma once

#include "sip/media_formats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sdp_message;

// The offer and answer of RFC 3264, decided in one place. A description is read once into its streams, and one
// decision says, stream by stream, what the panel takes of it, whether the call can talk at all, and what the media
// engine then sends and plays. The answer that the panel sends, its refusal of an offer, its check of an answer to its
// own offer and the media all come from that decision. Any thread.

namespace ruv {

// The Warning codes of RFC 3261 that say why a 488 refuses an offer.
inline constexpr int kIncompatibleNetworkAddressFormats = 301;
inline constexpr int kIncompatibleMediaFormat = 305;

/// Why a description is refused, or takes nothing.
struct OfferRefusal {
    int status;         ///< 415 for another type than SDP, 400 for a description that cannot be read, 488 for one
                        ///< that takes nothing that the panel plays, for an answer that does not fit its offer, and
                        ///< for an offer whose answer would be too long
    std::string reason; ///< for the log
    /// Of a 488: `kIncompatibleNetworkAddressFormats` where addresses stand in the way of what the panel plays.
    int warning = kIncompatibleMediaFormat;
};

} // namespace ruv

namespace ruv::sdp {

/// Which way a stream's media flow, as the side that describes it sees them.
enum class Direction : std::uint8_t { SendRecv, SendOnly, RecvOnly, Inactive };

/// One format of a stream, as its m= line lists it.
struct Format {
    static constexpr int kNoPayloadType = -1;

    std::string_view text;
    int payloadType = kNoPayloadType; ///< of an RTP stream, where it is written as a plain number
    std::string_view encoding;        ///< what its rtpmap line names; empty without one
    unsigned clockRate = 0;
    unsigned channels = 1; ///< what its rtpmap line names; one without
};

/// One m= section. Its texts belong to the description that it was read from.
struct Stream {
    std::string_view media;
    std::string_view transport;
    unsigned port = 0;
    std::string_view address;  ///< its own c=, else the session's, else the origin's; empty if there is none
    bool isUnicastIp4 = false; ///< `address` is a unicast IPv4 address, written as one, of a line that says IP4
    Direction direction = Direction::SendRecv; ///< its own, else the session's
    std::vector<Format> formats;               ///< each payload type once
    bool mapsDynamicTypes = false;             ///< an rtpmap line names a dynamic payload type of `formats`
};

struct Description {
    std::vector<Stream> streams;
    std::string fault; ///< why the description cannot be read, if it cannot; then it has no streams
};

/// In time linear in the description's size.
Description read(const sdp_message& sdp);

/// What the panel takes of one stream.
struct Choice {
    AgreedFormats formats;                     ///< empty if the stream is declined
    Direction direction = Direction::SendRecv; ///< the panel's own on the stream

    bool isTaken() const { return !formats.empty(); }
};

/// Stream by stream, the two that the call's media use, and what they send and play.
struct Decision {
    std::vector<Choice> streams; ///< in the order of the description's
    std::optional<std::size_t> audio;
    std::optional<std::size_t> video;
    MediaAgreement media; ///< of the two streams; nothing is taken of a description that is refused
    /// Why the call cannot talk: a description that cannot be read, or one of which the panel takes no sound, nor the
    /// picture alone where it asks for none; an answer also where it does not fit the offer that it answers.
    std::optional<OfferRefusal> refusal;
};

/// Stream by stream, the payload types that the descriptions of a session have listed, and the formats that they
/// named: RFC 3264 keeps a number's format in its stream for the whole session. A format is named as the decision reads
/// it, so the gateway's H.264 without rtpmap is H.264.
class SessionPayloadTypes {
public:
    void learn(const Description& description);
    /// Those of a later part of the session.
    void learn(const SessionPayloadTypes& later);

    /// Whether every description that lists the number in the stream names it as this format; also where none does.
    bool mayName(std::size_t stream, unsigned payloadType, std::string_view encoding, unsigned clockRate) const;
    /// The numbers that the session gives the format in the stream and no other, the first learnt first.
    std::vector<unsigned> numbersOf(std::size_t stream, std::string_view encoding, unsigned clockRate) const;
    /// The lowest dynamic payload type that the session has not listed in the stream, and that is none of `taken`.
    std::optional<unsigned> freeNumber(std::size_t stream, const std::vector<unsigned>& taken) const;

private:
    /// Of one payload type in one stream: at most one for each, however many descriptions the session has.
    struct Use {
        unsigned payloadType;
        std::string encoding; ///< empty where a description does not say
        unsigned clockRate;
        unsigned channels;
        bool isMixed = false; ///< descriptions name it as different formats, or one does not say

        bool names(std::string_view otherEncoding, unsigned otherClockRate) const;
    };
    void add(std::size_t stream, const Use& use);
    const Use* find(std::size_t stream, unsigned payloadType) const;

    std::vector<std::vector<Use>> m_streams;
};

/// Of an offer of the far end's. It takes the first audio and the first video stream that carry a format of the table
/// over RTP/AVP at a port and at a unicast IPv4 address, or at no address at all, and declines every other stream.
Decision decide(const Description& offer);

/// Of the far end's answer to the panel's `offer`, which is taken as an offer would be once it fits: RFC 3264 has it
/// answer each stream of the offer, in its order and of its type, and keep a declined stream declined. Of each stream
/// it takes only formats of that stream of the offer; others that it names, which RFC 3264 allows, are not sent.
Decision decide(const Description& offer, const Description& answer);

} // namespace ruv::sdp
