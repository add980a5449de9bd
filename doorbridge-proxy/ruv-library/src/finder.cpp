#include "finder.h"

#include "ipv4.h"
#include "tracing.h"

namespace ruv {

namespace {

constexpr int kDiscoveryPort = 31337;

struct DiscoveryProbe {
    static constexpr char kMark = 0x01;
    static constexpr std::size_t kBytes = 60;
};

} // namespace

Finder::Finder()
{
    m_socket.bind(kelo::kAnyAddress, kDiscoveryPort);
    m_socket.enableBroadcast(kDiscoveryPort);
    m_socket.receive([this](const std::vector<char>& bytes) { onReply(bytes); });
}

void Finder::scan(Callback onGatewayFound)
{
    TRACE(Info) << "start scanning";
    {
        const std::lock_guard lock(m_mutex);
        m_onGatewayFound.swap(onGatewayFound);
    }
    std::vector<char> probe(DiscoveryProbe::kBytes);
    probe.front() = DiscoveryProbe::kMark;
    m_socket.send(probe);
}

void Finder::onReply(const std::vector<char>& bytes)
{
    if (!Gateway::isReply(bytes))
        return;
    const auto gateway = std::make_shared<Gateway>(bytes);
    TRACE(Info) << "new gateway found" << Trace::Value("gw->getName()", gateway->getName());

    std::unique_lock lock(m_mutex);
    const Callback onGatewayFound = m_onGatewayFound;
    lock.unlock();
    if (onGatewayFound)
        onGatewayFound(gateway);
}

} // namespace ruv
