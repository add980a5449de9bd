#include "udpsocket.h"

#include "ipv4.h"

#include <sys/socket.h>

#include <cstdio>

namespace ruv {

namespace {

constexpr std::size_t kBufferBytes = 100;

} // namespace

Socket::~Socket()
{
    close();
}

bool Socket::create(int domain, int type, int protocol)
{
    m_fd.reset(socket(domain, type | SOCK_CLOEXEC, protocol));
    return static_cast<bool>(m_fd);
}

void Socket::close()
{
    if (m_fd)
        shutdown(m_fd.get(), SHUT_RDWR);
    m_fd.reset();
}

UdpSocket::UdpSocket()
{
    create(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
}

UdpSocket::~UdpSocket()
{
    if (!m_receiveThread.joinable())
        return;
    m_running = false;
    shutdown(getFd(), SHUT_RDWR);
    m_receiveThread.join();
}

bool UdpSocket::bind(const std::string& ip, int port)
{
    const auto local = kelo::toSocketAddress(ip, port);
    errno = EINVAL;
    if (local && ::bind(getFd(), reinterpret_cast<const sockaddr*>(&*local), sizeof *local) == 0)
        return true;
    std::perror("bind failed. Error");
    return false;
}

bool UdpSocket::setDestination(const std::string& ip, int port)
{
    const auto destination = kelo::toSocketAddress(ip, port);
    m_destination = destination.value_or(m_destination);
    return destination.has_value();
}

void UdpSocket::enableBroadcast(int port)
{
    setDestination("255.255.255.255", port);
    if (const int on = 1; setsockopt(getFd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        std::perror("socket option could not set");
}

void UdpSocket::send(const std::vector<char>& bytes)
{
    const auto* destination = reinterpret_cast<const sockaddr*>(&m_destination);
    if (sendto(getFd(), bytes.data(), bytes.size(), 0, destination, sizeof m_destination) != std::ssize(bytes))
        std::perror("sendto() sent a different number of bytes than expected");
}

void UdpSocket::receive(Receiver onData)
{
    if (m_receiveThread.joinable())
        return;
    m_running = true;
    m_receiveThread = std::thread(&UdpSocket::receiveLoop, this, std::move(onData));
}

void UdpSocket::receiveLoop(const Receiver& onData)
{
    while (m_running) {
        std::vector<char> bytes(kBufferBytes);
        const ssize_t size = recv(getFd(), bytes.data(), bytes.size(), 0);
        if (size < 0 && errno != EINTR)
            return;
        if (size >= 0 && m_running) {
            bytes.resize(size);
            onData(bytes);
        }
    }
}

} // namespace ruv
