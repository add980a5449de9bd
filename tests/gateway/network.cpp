#include "gateway/network.h"

#include "support/process.h"
#include "utility.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sched.h>
#include <sys/socket.h>

#include <cstring>
#include <future>

namespace test::gateway {

namespace {

constexpr std::size_t kMaxDatagramBytes = 65536;

int checked(int result, const char* what)
{
    if (result < 0)
        throw std::system_error(errno, std::generic_category(), std::string("simulated gateway: ") + what);
    return result;
}

sockaddr_in socketAddress(const Peer& peer)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(peer.port);
    inet_pton(AF_INET, peer.address.c_str(), &address.sin_addr);
    return address;
}

kelo::UniqueFd boundSocket(int type, const Peer& local)
{
    kelo::UniqueFd fd(checked(socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0), "socket"));
    if (type == SOCK_DGRAM) {
        const int on = 1;
        checked(setsockopt(fd.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)), "timestamp datagrams");
    }
    const sockaddr_in address = socketAddress(local);
    checked(bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), "bind");
    return fd;
}

/// Acts on the calling thread's namespace.
std::string ip(const std::string& arguments)
{
    return run(kelo::Utility::split("ip " + arguments, ' '));
}

void awaitCarrier(const std::string& device)
{
    if (!eventually([&] { return ip("link show " + device).find("state UP") != std::string::npos; }))
        throw std::runtime_error("simulated gateway: no carrier on " + device);
}

/// The kernel stamps a datagram by the wall clock; the age that it gives is moved to the steady clock.
std::chrono::steady_clock::time_point arrivalOf(msghdr& header)
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    for (cmsghdr* control = CMSG_FIRSTHDR(&header); control; control = CMSG_NXTHDR(&header, control)) {
        if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_TIMESTAMPNS)
            continue;
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(control), sizeof(stamp));
        const auto age = system_clock::now().time_since_epoch() - seconds(stamp.tv_sec) - nanoseconds(stamp.tv_nsec);
        return now - std::max(duration_cast<steady_clock::duration>(age), steady_clock::duration::zero());
    }
    return now;
}

} // namespace

UdpSocket::UdpSocket(const Peer& local) : m_fd(boundSocket(SOCK_DGRAM, local)) {}

void UdpSocket::send(std::string_view bytes, const Peer& destination) const
{
    const sockaddr_in address = socketAddress(destination);
    sendto(fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

std::optional<Datagram> UdpSocket::receive() const
{
    char bytes[kMaxDatagramBytes];
    iovec buffer{bytes, sizeof(bytes)};
    sockaddr_in source{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr header{.msg_name = &source,
                  .msg_namelen = sizeof(source),
                  .msg_iov = &buffer,
                  .msg_iovlen = 1,
                  .msg_control = control,
                  .msg_controllen = sizeof(control),
                  .msg_flags = 0};
    const ssize_t size = recvmsg(fd(), &header, 0);
    if (size < 0)
        return std::nullopt;

    char address[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &source.sin_addr, address, sizeof(address));
    return Datagram{std::string(bytes, size), {address, ntohs(source.sin_port)}, arrivalOf(header)};
}

Network::Network()
{
    std::async(std::launch::async, [this] {
        checked(unshare(CLONE_NEWNET), "unshare");
        m_namespace.reset(checked(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC), "open the namespace"));

        // With equal indexes on both ends the kernel takes up to a second to notice the carrier.
        ip(fmt::format("link add building index 20 type veth peer name eth0 index 21 netns {}", getpid()));
        for (const char* address : {kGatewayAddress, kOtherHostAddress, kGatewayMediaAddress})
            ip(fmt::format("address add {}/24 dev building", address));
    }).get();

    ip(fmt::format("address add {}/24 broadcast + dev eth0", kPanelAddress));
    ip("link set eth0 up");
    ip(fmt::format("route add default via {}", kGatewayAddress));
    setLinkUp(true);
}

Network::~Network()
{
    // The kernel would remove it with the namespace, but too late for a successor.
    Process({"ip", "link", "delete", "eth0"}).awaitExit();
}

UdpSocket Network::openUdp(const Peer& local) const
{
    std::optional<UdpSocket> socket;
    inside([&] { socket.emplace(local); });
    return std::move(*socket);
}

kelo::UniqueFd Network::listenTcp(const Peer& local) const
{
    kelo::UniqueFd fd;
    inside([&] { fd = boundSocket(SOCK_STREAM, local); });
    checked(listen(fd.get(), SOMAXCONN), "listen");
    return fd;
}

void Network::setLinkUp(bool up) const
{
    inside([up] {
        ip(up ? "link set building up" : "link set building down");
        if (up)
            awaitCarrier("building");
    });
    if (up)
        awaitCarrier("eth0");
}

void Network::inside(const std::function<void()>& function) const
{
    std::async(std::launch::async, [&] {
        checked(setns(m_namespace.get(), CLONE_NEWNET), "setns");
        function();
    }).get();
}

} // namespace test::gateway
