#pragma once

#include "rtp/audio_codec.h"

#include <optional>
#include <string>

struct sdp_message;

namespace ruv {

/// Where the far end wants its audio.
struct RemoteAudio {
    int port = 0;
    std::optional<std::string> address;
    AudioCodecs codecs;
};

/// The port of the first audio medium, and the session's address or else the origin's. What is missing is traced.
/// The codecs are the medium's G.711 payload types in its order, as the panel's answer names them; µ-law alone when
/// it has none.
RemoteAudio readRemoteAudio(const sdp_message& sdp);

/// Where the far end sends its video from, at the address of its audio, and the payload type that it gives H.264.
struct RemoteVideo {
    static constexpr std::uint8_t kNone = 0xFF;

    int port = 0;
    std::uint8_t payloadType = kNone;
};

/// The port of the first video medium, and the first of its formats that it maps to H.264, if that is a dynamic one.
RemoteVideo readRemoteVideo(const sdp_message& sdp);

} // namespace ruv
