#pragma once

#include "ipv4.h"
#include "rtp/remote_audio.h"
#include "sip/sdp.h"
#include "sipagent/message.h"

namespace fuzz {

/// Does all that the panel does with the far end's description, and returns the answer to it.
inline std::optional<std::string> useRemoteSdp(const sip::Sdp& sdp)
{
    if (!sdp)
        return std::nullopt;
    sip::toText(*sdp);
    ruv::readRemoteAudio(*sdp);
    ruv::readRemoteVideo(*sdp);
    return ruv::sdpAnswer(*sdp, kelo::kLoopbackAddress);
}

} // namespace fuzz
