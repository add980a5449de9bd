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

} // namespace ruv
