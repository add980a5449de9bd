#pragma once

#include "gateway/faults.h"

namespace test::gateway {

/// What the gateway says about itself: "Main gateway", 00:1A:2B:3C:4D:05, the flag set, its own address, then
/// 255.255.255.0, 192.0.2.254 and 192.0.2.253.
std::string discoveryReply();

/// Answers the panel's broadcast probe.
class Discovery {
public:
    Discovery(EventLoop& loop, const Network& network, const Faults& faults);

    /// The datagrams that answer each probe.
    void setReplies(std::vector<std::string> replies) { m_replies = std::move(replies); }

private:
    void receive();

    const Faults& m_faults;
    UdpSocket m_socket;
    std::vector<std::string> m_replies = {discoveryReply()};
};

} // namespace test::gateway
