#pragma once

#include "gateway/sip_message.h"

#include <functional>
#include <optional>

namespace test::gateway {

/// How the wire and the gateway misbehave; by default not at all. `gateway.setFaults({.loss = 0.1});`
struct Faults {
    /// The share of SIP datagrams lost in each direction, and of the RTP packets sent.
    double loss = 0;
    /// The share of SIP datagrams that are sent twice.
    double repetition = 0;
    unsigned seed = 1;
    /// Of each SIP datagram sent.
    std::chrono::milliseconds delay{};
    /// Of the 200 to a MESSAGE alone, which the channel's next body then overtakes.
    std::chrono::milliseconds messageAnswerDelay{};
    /// Of each response to a BYE alone, as from a far end that is slow to end its session. Repeated BYEs hear nothing
    /// until then.
    std::chrono::milliseconds byeAnswerDelay{};
    /// Nothing is sent, and nothing that arrives is acted on, be it SIP, RTP or HTTP. SIP is still logged.
    bool silent = false;
    /// Loses the SIP datagrams, of either direction, for which it holds. Runs under the gateway's lock.
    std::function<bool(const SipMessage&)> drop{};
    /// Each SIP datagram sent begins with an empty line, which its receiver is to skip.
    bool leadingLineEnd = false;

    /// The status with which every REGISTER is refused, such as 403.
    int registrationRefusal = 0;
    /// The shortest binding granted: a REGISTER that asks for less hears 423 Interval Too Brief, which names it as
    /// Min-Expires unless `minimumExpiryUnnamed`.
    int minimumExpiry = 0;
    bool minimumExpiryUnnamed = false;
    /// MESSAGE and INVITE need credentials too.
    bool challengesEverything = false;
    /// Challenges offer no quality of protection.
    bool plainDigest = false;

    /// So many of the next actions and commands are answered with a failure, and not carried out.
    int refusals = 0;
    /// The next get of that list with that parameter (the key of a favourite key, else 1) is answered with no more than
    /// `recordsFirst` of its records, and then not at all, so that the panel's attempt runs out. Once.
    struct SilentGet {
        int list;
        int parameter = 1;
        std::size_t recordsFirst = 0;
    };
    std::optional<SilentGet> silentGet{};
    /// Sent ahead of the records of every list.
    std::vector<std::string> strayRecords{};
};

} // namespace test::gateway
