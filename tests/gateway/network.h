#pragma once

#include "uniquefd.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace test::gateway {

inline constexpr const char* kGatewayAddress = "192.0.2.1";
inline constexpr const char* kPanelAddress = "192.0.2.2";
/// A neighbour on the same wire that is not the gateway.
inline constexpr const char* kOtherHostAddress = "192.0.2.3";
/// The gateway's second address, which a stream's description may name for its media alone, as a relay's or a phone's
/// with one address for signalling and another for media does.
inline constexpr const char* kGatewayMediaAddress = "192.0.2.4";

struct Peer {
    std::string address;
    int port = 0;
};

struct Datagram {
    std::string bytes;
    Peer source;
    /// When the kernel took it in, so that a busy gateway thread does not move it later.
    std::chrono::steady_clock::time_point arrival;
};

/// Never blocks.
class UdpSocket {
public:
    /// Opens it in the calling thread's network namespace.
    explicit UdpSocket(const Peer& local);

    int fd() const { return m_fd.get(); }
    /// What cannot leave is lost, as on a wire.
    void send(std::string_view bytes, const Peer& destination) const;
    std::optional<Datagram> receive() const;

private:
    kelo::UniqueFd m_fd;
};

/// The building's side of the wire: a network namespace joined to the test's own by a veth pair. The test's end has
/// the panel's address and the default route. One at a time, and only in an isolated test.
class Network {
public:
    Network();
    ~Network();

    UdpSocket openUdp(const Peer& local) const;
    kelo::UniqueFd listenTcp(const Peer& local) const;

    /// Pulls or plugs the cable. The panel keeps its address.
    void setLinkUp(bool up) const;

private:
    void inside(const std::function<void()>& function) const;

    kelo::UniqueFd m_namespace;
};

} // namespace test::gateway
