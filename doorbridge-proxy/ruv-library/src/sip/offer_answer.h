#pragma once

#include "sip/media_formats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sdp_message;

// The offer and answer of RFC 3264, decided in one place. A description is read once into its streams, and one
// decision says, stream by stream, what the panel takes of it. The answer that the panel sends and the media that it
// then sends and plays both come from that decision, for an offer of the far end's as for an answer to the panel's
// own offer. Any thread.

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
};

/// One m= section. Its texts belong to the description that it was read from.
struct Stream {
    std::string_view media;
    std::string_view transport;
    unsigned port = 0;
    std::string_view address; ///< its own c=, else the session's, else the origin's; empty if there is none
    Direction direction = Direction::SendRecv; ///< its own, else the session's
    std::vector<Format> formats;               ///< each payload type once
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

/// Stream by stream, and the two that the call's media use.
struct Decision {
    std::vector<Choice> streams; ///< in the order of the description's
    std::optional<std::size_t> audio;
    std::optional<std::size_t> video;
};

/// The same for an offer and for an answer to the panel's offer, which names every format of `kMediaFormats` under
/// its own number: whatever the panel takes of an answer, it has offered. It takes the first audio and the first video
/// stream that carry a format of the table over RTP/AVP at a port, and declines every other stream.
Decision decide(const Description& description);

bool sends(Direction panel);
bool plays(Direction panel);

/// What the media engine sends and plays. Nothing, with one trace line, if the description cannot be read.
std::optional<MediaAgreement> agreementOf(const sdp_message& sdp);

} // namespace ruv::sdp
