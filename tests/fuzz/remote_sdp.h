#pragma once

#include "ipv4.h"
#include "sip/offer_answer.h"
#include "sip/sdp.h"
#include "sipagent/message.h"

namespace fuzz {

/// Does all that the panel does with the far end's description, and returns the answer to it.
inline std::optional<std::string> useRemoteSdp(const sip::Sdp& sdp)
{
    if (!sdp)
        return std::nullopt;
    sip::toText(*sdp);
    const ruv::sdp::Description description = ruv::sdp::read(*sdp);
    ruv::sdp::decide(description);
    ruv::sdp::agreementOf(*sdp);
    ruv::answersOffer(*sdp);
    return ruv::sdpAnswer(*sdp, kelo::kLoopbackAddress);
}

} // namespace fuzz
