#pragma once

#include "uniquefd.h"

#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ruv {

/// Owns a socket descriptor.
class Socket {
public:
    virtual ~Socket();

    bool create(int domain, int type, int protocol);
    int getFd() const { return m_fd.get(); }
    void close();

private:
    kelo::UniqueFd m_fd;
};

/// An IPv4 datagram socket with one destination and a receive thread. Failures are told on standard error.
class UdpSocket : public Socket {
public:
    using Receiver = std::function<void(std::vector<char>&)>;

    UdpSocket();
    ~UdpSocket() override;

    bool bind(const std::string& ip, int port);
    bool setDestination(const std::string& ip, int port);
    /// Makes the whole local network the destination.
    void enableBroadcast(int port);
    void send(const std::vector<char>& bytes);
    /// Starts the thread on which `onData` gets the first 100 bytes of each datagram; nothing if there is one.
    void receive(Receiver onData);

private:
    void receiveLoop(const Receiver& onData);

    sockaddr_in m_destination{};
    std::atomic<bool> m_running = false;
    std::thread m_receiveThread;
};

} // namespace ruv
