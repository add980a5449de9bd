#include "sipagent/udp.h"

#include "ipv4.h"
#include "tracing.h"

#include <array>
#include <cstdint>
#include <system_error>
#include <utility>

namespace sip {

namespace {

/// All that UDP carries, so that even a message too large to read can be answered.
constexpr std::size_t kMaxDatagramBytes = 65536;

/// Reserved for documentation, so only a default route leads there. Nothing is sent to it.
constexpr const char* kFarAddress = "203.0.113.1";

Endpoint toEndpoint(const sockaddr_in& address)
{
    return {kelo::dottedAddress(address), ntohs(address.sin_port)};
}

Endpoint localEndpoint(int socket)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
    return toEndpoint(address);
}

std::optional<std::string> routedSource(const std::string& peer)
{
    const auto address = kelo::toSocketAddress(peer, kDefaultPort);
    const kelo::UniqueFd probe(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!address || !probe || connect(probe.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return std::nullopt;
    return localEndpoint(probe.get()).address;
}

} // namespace

bool isIpv4Address(const std::string& text)
{
    return kelo::toSocketAddress(text, kDefaultPort).has_value();
}

std::string guessLocalIp()
{
    const auto routed = routedSource(kFarAddress);
    return routed ? *routed : kelo::firstInterfaceAddress();
}

std::string localIpTowards(const std::string& peer)
{
    const auto routed = routedSource(peer);
    return routed ? *routed : guessLocalIp();
}

kelo::UniqueFd openUdpPort(int port)
{
    const auto any = kelo::toSocketAddress(kelo::kAnyAddress, port);
    if (!any)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "SIP port");
    kelo::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || bind(fd.get(), reinterpret_cast<const sockaddr*>(&*any), sizeof *any) != 0)
        throw std::system_error(errno, std::generic_category(), "SIP port");
    return fd;
}

int localPort(int socket)
{
    return localEndpoint(socket).port;
}

std::optional<Datagram> receiveDatagram(int socket)
{
    std::array<char, kMaxDatagramBytes> buffer;
    sockaddr_in source{};
    socklen_t sourceSize = sizeof source;
    const ssize_t size =
        recvfrom(socket, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&source), &sourceSize);
    if (size < 0)
        return std::nullopt;
    return Datagram{std::string(buffer.data(), std::cmp_greater(size, buffer.size()) ? 0 : size), toEndpoint(source)};
}

void sendDatagram(int socket, std::string_view bytes, const Endpoint& destination)
{
    const auto to = kelo::toSocketAddress(destination.address, destination.port);
    if (!to || sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&*to), sizeof *to) < 0)
        TRACE(Debug) << "sip datagram not sent" << Trace::Value("to", destination.address);
}

} // namespace sip
