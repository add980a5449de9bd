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

std::string sdpOffer(const std::string& user, const std::string& localIp);

/// Every stream that the offer declines at port 0 stays declined. Nothing if an audio stream offers neither PCMU nor
/// PCMA, if no stream is taken, or if the answer would be unreasonably long.
std::optional<std::string> sdpAnswer(const sdp_message& offer, const std::string& localIp);

/// The status with which an INVITE is refused for its body, before anything rings: 415 for another type than SDP, 400
/// for a description that cannot be read, 488 for one that `sdpAnswer` cannot answer. Nothing for one that it can, and
/// for an INVITE without a body, which leaves the offer to us.
std::optional<int> offerRefusal(const osip_message& invite);

/// Whether an answer to our offer lets the call talk: its audio takes PCMU or PCMA at a port.
bool answersOffer(const sdp_message& answer);

} // namespace ruv
