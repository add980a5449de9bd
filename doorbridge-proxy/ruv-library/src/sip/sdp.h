#pragma once

#include "sip/offer_answer.h"
#include "sipagent/message.h"

#include <optional>
#include <string>

// The panel's session descriptions. The gateway knows them byte for byte, so they are sent as built here and never as
// oSIP would write them; every line also reads as the SDP grammar has it, for the phones and relays on the way.

namespace ruv {

// The RTP ports that they announce.
inline constexpr int kAudioPort = 10500;
inline constexpr int kVideoPort = 11500;

inline constexpr const char* kSdpType = "application/sdp";

/// Every format of `kMediaFormats` under the panel's own number, and telephone events: audio, then video. An offer in
/// an existing dialog keeps the session's streams, which `session` describes, in their order and of their types: one
/// audio and one video stream offered so again at the panel's ports, every other stream declined as it was.
std::string sdpOffer(const std::string& user, const std::string& localIp, const sdp_message* session = nullptr);

/// An offer of the far end's, read and decided once: the panel's answer or why it refuses the offer, and what the
/// media then send and play.
class Offer {
public:
    /// None.
    Offer() = default;
    /// Of a request's body. A request without one makes no offer, which leaves the offer to us.
    explicit Offer(const osip_message& request);
    explicit Offer(sip::Sdp offer);

    /// The request carries a body.
    bool isMade() const { return m_sdp || m_refusal; }
    std::optional<OfferRefusal> refusal() const { return m_refusal; }
    /// Null unless an offer is made and not refused.
    const sip::Sdp& sdp() const { return m_sdp; }
    const MediaAgreement& media() const { return m_decision.media; }

    /// What the decision takes, at the media engine's ports, and every other stream declined at port 0; a stream that
    /// the offer declines stays declined. Empty unless an offer is made and not refused.
    std::string answer(const std::string& localIp) const;

private:
    sip::Sdp m_sdp;
    sdp::Description m_description; ///< its texts are those of `m_sdp`
    sdp::Decision m_decision;
    std::optional<OfferRefusal> m_refusal;
};

} // namespace ruv
