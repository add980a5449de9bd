#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

namespace kelo {

inline constexpr const char* kLoopbackAddress = "127.0.0.1";
inline constexpr const char* kAnyAddress = "0.0.0.0";

/// Nothing unless `address` is dotted IPv4 and the port is in range. Names are not resolved.
std::optional<sockaddr_in> toSocketAddress(const std::string& address, int port);

std::string dottedAddress(const sockaddr_in& address);

/// The address of the first interface that is up and not a loopback; else the loopback address.
std::string firstInterfaceAddress();

} // namespace kelo
