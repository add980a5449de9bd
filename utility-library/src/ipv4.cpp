#include "ipv4.h"

#include "chandle.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <array>
#include <cstdint>
#include <utility>

namespace kelo {

std::optional<sockaddr_in> toSocketAddress(const std::string& address, int port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    if (!std::in_range<std::uint16_t>(port) || address.find('\0') != std::string::npos ||
        inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1)
        return std::nullopt;
    return result;
}

std::string dottedAddress(const sockaddr_in& address)
{
    std::array<char, INET_ADDRSTRLEN> text{};
    inet_ntop(AF_INET, &address.sin_addr, text.data(), text.size());
    return text.data();
}

std::string firstInterfaceAddress()
{
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0)
        return kLoopbackAddress;
    const CHandle<ifaddrs, freeifaddrs> interfaces(first);
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET &&
            (entry->ifa_flags & (IFF_UP | IFF_LOOPBACK)) == IFF_UP)
            return dottedAddress(*reinterpret_cast<const sockaddr_in*>(entry->ifa_addr));
    }
    return kLoopbackAddress;
}

} // namespace kelo
