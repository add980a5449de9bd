#pragma once

#include "ipv4.h"
#include "sip/offer_answer.h"
#include "sip/sdp.h"
#include "sipagent/message.h"

namespace fuzz {

/// Does all that the panel does with the far end's description, as an offer, as an answer to the panel's offer and as
/// the session's in a later offer, and returns the answer to it.
inline std::optional<std::string> useRemoteSdp(const sip::Sdp& sdp)
{
    if (!sdp)
        return std::nullopt;
    sip::toText(*sdp);
    static const sip::Sdp ours = sip::parseSdp(ruv::sdpOffer("panel1", kelo::kLoopbackAddress));
    const ruv::RemoteDescription answer = ruv::RemoteDescription::fromAnswer(ours, sdp);
    ruv::sdpOffer("panel1", kelo::kLoopbackAddress, &answer);
    const ruv::RemoteDescription offer = ruv::RemoteDescription::fromOffer(sdp);
    ruv::sdpOffer("panel1", kelo::kLoopbackAddress, &offer);
    return offer.refusal() ? std::nullopt : std::optional(offer.answer(kelo::kLoopbackAddress));
}

} // namespace fuzz
