#pragma once

#include <optional>
#include <string>

struct sdp_message;

// The panel's session descriptions. The gateway knows them byte for byte, so they are sent as built here and never as
// oSIP would write them; every line also reads as the SDP grammar has it, for the phones and relays on the way.

namespace ruv {

// The RTP ports that they announce.
inline constexpr int kAudioPort = 10500;
inline constexpr int kVideoPort = 11500;

inline constexpr const char* kSdpType = "application/sdp";

std::string sdpOffer(const std::string& user, const std::string& localIp);

/// Nothing if an audio stream offers neither PCMU nor PCMA, or if the answer would be unreasonably long.
std::optional<std::string> sdpAnswer(const sdp_message& offer, const std::string& localIp);

} // namespace ruv
