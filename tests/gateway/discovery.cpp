#include "gateway/discovery.h"

#include "gateway/crypto.h"

#include <arpa/inet.h>

namespace test::gateway {

namespace {

constexpr int kDiscoveryPort = 31337;

} // namespace

std::string discoveryReply()
{
    std::string reply = fromHex("F0000000000000") + fromHex("001A2B3C4D05") + '\1';
    for (const char* address : {kGatewayAddress, "255.255.255.0", "192.0.2.254", "192.0.2.253"}) {
        char bytes[4];
        inet_pton(AF_INET, address, bytes);
        reply.append(bytes, sizeof(bytes));
    }
    return reply + "Main gateway" + '\0';
}

Discovery::Discovery(EventLoop& loop, const Network& network, const Faults& faults)
    : m_faults(faults), m_socket(network.openUdp({"0.0.0.0", kDiscoveryPort}))
{
    loop.watch(m_socket.fd(), [this] { receive(); });
}

void Discovery::receive()
{
    const std::string probe = '\1' + std::string(59, '\0');
    while (const auto datagram = m_socket.receive()) {
        if (m_faults.silent || datagram->bytes != probe)
            continue;
        for (const std::string& reply : m_replies)
            m_socket.send(reply, datagram->source);
    }
}

} // namespace test::gateway
