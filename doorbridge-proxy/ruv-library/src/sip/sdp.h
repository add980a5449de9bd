#pragma once

#include <optional>
#include <string>

struct osip_message;
struct sdp_message;

// The panel's session descriptions. The gateway knows them byte for byte, so they are sent as built here and never as
// oSIP would write them; every line also reads as the SDP grammar has it, for the phones and relays on the way.

namespace ruv {

// The RTP ports that they announce.
inline constexpr int kAudioPort = 10500;
inline constexpr int kVideoPort = 11500;

inline constexpr const char* kSdpType = "application/sdp";

/// Every format of `kMediaFormats` under the panel's own number, and telephone events.
std::string sdpOffer(const std::string& user, const std::string& localIp);

/// Takes what `sdp::decide` takes, and declines every other stream at port 0; a stream that the offer declines stays
/// declined. Nothing if the offer cannot be read, if it asks for sound and no audio stream is taken, if nothing is
/// taken, or if the answer would be unreasonably long.
std::optional<std::string> sdpAnswer(const sdp_message& offer, const std::string& localIp);

/// Why a request is refused for its body.
struct OfferRefusal {
    int status;         ///< 415 for another type than SDP, 400 for a description that cannot be read, 488 for one
                        ///< that `sdpAnswer` cannot answer
    std::string reason; ///< for the log
};

/// Before anything changes. Nothing for a description that `sdpAnswer` answers, and for a request without a body,
/// which leaves the offer to us.
std::optional<OfferRefusal> offerRefusal(const osip_message& request);

/// Whether an answer to our offer lets the call go on, as `sdpAnswer` would answer it: it names a format of the offer
/// in its audio, or declines the audio and shows the picture. So does a camera.
bool answersOffer(const sdp_message& answer);

} // namespace ruv
