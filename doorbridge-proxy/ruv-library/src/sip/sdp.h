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

/// A description of the far end's, read once, and the one decision on it: what the panel takes of it, and so what the
/// media send and play, what the panel answers to it or why it refuses it, and which streams a later offer keeps.
/// A copy shares the description.
class RemoteDescription {
public:
    /// None.
    RemoteDescription() = default;
    /// The far end's offer in a request's body. A request without one makes no offer, which leaves the offer to us.
    static RemoteDescription fromRequest(const osip_message& request);
    static RemoteDescription fromOffer(sip::Sdp offer);
    /// The far end's answer to `ours`, the panel's latest offer: one that does not fit it takes nothing.
    static RemoteDescription fromAnswer(const sip::Sdp& ours, sip::Sdp answer);

    /// There is a body, or an answer, be it refused or not.
    bool isMade() const { return m_sdp || m_refusal; }
    /// Why it takes nothing, if it does not.
    std::optional<OfferRefusal> refusal() const { return m_refusal; }
    /// Null unless a description was read.
    const sip::Sdp& sdp() const { return m_sdp; }
    /// Nothing of one that is refused.
    MediaAgreement media() const { return m_refusal ? MediaAgreement{} : m_decision.media; }

    /// Of an offer: what the decision takes, at the media engine's ports, and every other stream declined at port 0;
    /// a stream that the offer declines stays declined. Empty if it is refused.
    std::string answer(const std::string& localIp) const;

    /// Of a description that is not refused: its streams as a later offer of the panel's has them, in their order and
    /// of their types. The audio stream that the call talks on and the video stream that it shows, or else the first
    /// of each over RTP/AVP, are offered with every format of the table at the panel's ports, also where an answer
    /// declined them; every other stream stays declined, with its first format. A payload type keeps the format that
    /// the session gave it in its stream, so the panel's formats take the session's numbers for them, or free ones.
    std::string offeredStreams() const;

    /// The payload types of the session before this description go on with it.
    void keepPayloadTypesOf(const RemoteDescription& earlier);

private:
    sip::Sdp m_sdp;
    sdp::Description m_description; ///< its texts are those of `m_sdp`
    sdp::Decision m_decision;
    std::optional<OfferRefusal> m_refusal;
    /// Of this description, of the panel's offer that it answers, and of those that it keeps.
    sdp::SessionPayloadTypes m_payloadTypes;
};

/// Every format of `kMediaFormats` that finds a number, and telephone events beside the sound. Without `session`, the
/// first offer of a dialog: audio, then video, each format under the panel's own number. With it, the far end's
/// description that the call took, a later offer in the dialog: the session's streams, under the numbers that the
/// session gave their formats, as `offeredStreams` says; as the first where the session has none to keep.
std::string sdpOffer(const std::string& user, const std::string& localIp, const RemoteDescription* session = nullptr);

} // namespace ruv
