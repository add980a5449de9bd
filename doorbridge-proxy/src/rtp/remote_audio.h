#pragma once

#include <optional>
#include <string>

struct sdp_message;

namespace ruv {

/// Where the far end wants its audio.
struct RemoteAudio {
    int port = 0;
    std::optional<std::string> address;
};

/// The port of the first audio medium, and the session's address or else the origin's. What is missing is traced.
RemoteAudio readRemoteAudio(const sdp_message& sdp);

} // namespace ruv
