#pragma once

#include "sipagent/event.h"

#include <optional>
#include <string>

namespace ruv {

inline constexpr int SIP_RULE_ANY = sip::kReservedIds[0];
/// An id above 0; for the type and the classes, any value.
inline constexpr int SIP_RULE_ANY_POSITIVE = sip::kReservedIds[1];

/// A filter over SIP events. Name only what matters: `{.type = sip::kMessageNew, .source = gatewayIp}`.
struct SipEventRule {
    int type = SIP_RULE_ANY;
    int tid = SIP_RULE_ANY;
    int did = SIP_RULE_ANY;
    int rid = SIP_RULE_ANY;
    int cid = SIP_RULE_ANY;
    int sid = SIP_RULE_ANY;
    int nid = SIP_RULE_ANY;
    int msgClass = SIP_RULE_ANY; ///< the first hexadecimal pair of the request's body
    int msgSub = SIP_RULE_ANY;   ///< the second
    /// If set, only what was received from this IPv4 address matches. A class then counts only in a received request.
    std::optional<std::string> source = std::nullopt;
    std::string name = "empty"; ///< for trace lines only

    bool matches(const sip::Event& event) const;

    /// The name takes no part.
    bool operator==(const SipEventRule& other) const;
};

} // namespace ruv
