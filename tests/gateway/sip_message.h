#pragma once

#include "gateway/event_loop.h"
#include "gateway/network.h"

#include <vector>

namespace test::gateway {

inline constexpr int kSipPort = 5060;

/// What the gateway reads of a SIP datagram, and its entry in the log.
struct SipMessage {
    static std::optional<SipMessage> parse(const std::string& text);

    bool isRequest(std::string_view wanted) const { return status == 0 && method == wanted; }

    std::string text;
    std::string method; ///< of a response: that of its request
    int status = 0;     ///< 0: a request
    std::string uri;
    std::vector<std::string> vias;
    std::string branch;
    std::string from;
    std::string to;
    std::string toTag; ///< empty without one
    std::string callId;
    int sequence = 0;
    std::string contactUri;
    std::optional<int> expiresSeconds;
    std::map<std::string, std::string> credentials; ///< the Authorization header's values, unquoted
    std::string body;

    Peer peer;
    bool fromPanel = false;
    bool repeated = false;  ///< the same datagram has been logged before
    Clock::time_point time; ///< when it was sent, or when it arrived
};

/// Where a session description wants its media; port 0 for what it lacks.
struct MediaPeers {
    static std::optional<MediaPeers> parse(const std::string& sdp);

    Peer audio;
    Peer video;
};

/// What all requests of one dialog, or one request outside any, have in common.
struct Addressing {
    std::string uri;
    std::string from;
    std::string to;
    std::string callId;
};

/// What follows the mandatory headers.
struct Content {
    std::string headers{}; ///< each ended by CR LF
    std::string type{};
    std::string body{};
};

/// The description in a body of two parts, beside an ISUP message, as a gateway to the telephone network offers.
Content offerBesideIsup(const std::string& sdp);

/// For tags, branches and call ids.
std::string uniqueToken();

/// Outside any dialog, from the gateway's user of that name to the panel's.
Addressing addressPanel(const std::string& panelUser, const std::string& ownUser, const std::string& display = "");

/// A new branch unless one is given.
std::string requestText(const std::string& method, const Addressing& addressing, int sequence,
                        const Content& content = {}, const std::string& branch = "",
                        const std::string& viaHost = kGatewayAddress);
/// `tag` is added to a To header that has none.
std::string responseText(const SipMessage& request, int status, const std::string& tag, const Content& content = {});

} // namespace test::gateway
