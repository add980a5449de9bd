#pragma once

#include "uniquefd.h"

#include <optional>
#include <string>
#include <string_view>

namespace sip {

inline constexpr int kDefaultPort = 5060;

struct Endpoint {
    std::string address; ///< Dotted IPv4. Names are never resolved: a look-up could stall every call.
    int port = kDefaultPort;
};

struct Datagram {
    std::string bytes;
    Endpoint source;
};

bool isIpv4Address(const std::string& text);

/// The address of the default route, else of the first interface that is up, else the loopback address.
std::string guessLocalIp();
/// The address from which a datagram to `peer` would leave now; a guess if there is no route.
std::string localIpTowards(const std::string& peer);

/// A non-blocking socket on all local addresses. Throws `std::system_error`.
kelo::UniqueFd openUdpPort(int port);
int localPort(int socket);

/// Nothing if no datagram waits. One that is cut short comes back empty.
std::optional<Datagram> receiveDatagram(int socket);
/// A failure counts as a lost datagram: the network may be back for the retransmission.
void sendDatagram(int socket, std::string_view bytes, const Endpoint& destination);

} // namespace sip
