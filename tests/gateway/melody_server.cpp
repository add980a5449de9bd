#include "gateway/melody_server.h"

#include "gateway/crypto.h"
#include "utility.h"

#include <fmt/format.h>
#include <sys/socket.h>

namespace test::gateway {

namespace {

constexpr int kHttpPort = 80;
constexpr std::string_view kListTarget = "/melodie/melodie.md5";

} // namespace

MelodyServer::MelodyServer(EventLoop& loop, const Network& network, const Building& building, const Faults& faults)
    : m_loop(loop), m_building(building), m_faults(faults), m_listener(network.listenTcp({kGatewayAddress, kHttpPort}))
{
    m_loop.watch(m_listener.get(), [this] { accept(); });
}

void MelodyServer::setFaults(MelodyFaults faults)
{
    m_melodyFaults = std::move(faults);
    if (m_melodyFaults.holdsList)
        return;
    for (const auto& [number, target] : std::exchange(m_held, {})) {
        if (m_connections.contains(number))
            answer(number, target);
    }
}

void MelodyServer::accept()
{
    kelo::UniqueFd socket(accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!socket)
        return;
    // Replies are written in one go; a client that does not read must not hold up the gateway for good.
    const timeval limit{.tv_sec = 5, .tv_usec = 0};
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));

    const int number = ++m_connectionCount;
    m_loop.watch(socket.get(), [this, number] { read(number); });
    m_connections[number].socket = std::move(socket);
}

void MelodyServer::read(int number)
{
    auto& [socket, received] = m_connections.at(number);
    char bytes[4096];
    const ssize_t size = recv(socket.get(), bytes, sizeof(bytes), MSG_DONTWAIT);
    if (size < 0 && errno == EAGAIN)
        return;

    if (size > 0) {
        received.append(bytes, size);
        if (!received.ends_with("\r\n\r\n"))
            return;
        const auto words = kelo::Utility::split(received, ' ');
        m_log.push_back({words.size() > 1 ? words[1] : "", std::exchange(received, {}), number});
        const std::string& target = m_log.back().target;
        if (m_faults.silent)
            return;
        if (m_melodyFaults.holdsList && target == kListTarget)
            m_held.emplace_back(number, target);
        else
            answer(number, target);
        return;
    }
    close(number);
}

void MelodyServer::answer(int number, const std::string& target)
{
    const Reply sent = reply(target);
    send(m_connections.at(number).socket.get(), sent.bytes.data(), sent.bytes.size(), MSG_NOSIGNAL);
    if (sent.closes)
        close(number);
}

void MelodyServer::close(int number)
{
    const int socket = m_connections.at(number).socket.get();
    // A child that the test has forked may hold the descriptor too.
    shutdown(socket, SHUT_WR);
    m_loop.unwatch(socket);
    m_connections.erase(number);
}

MelodyServer::Reply MelodyServer::reply(const std::string& target)
{
    if (target == kListTarget) {
        if (m_melodyFaults.waits == 0)
            return wholeReply("200 OK", m_melodyFaults.list.value_or(sumList()));
        --m_melodyFaults.waits;
        return wholeReply("200 OK", "wait\n");
    }
    for (const auto& [number, wav] : m_building.melodies) {
        if (target == fmt::format("/melodie/{}.wav", number))
            return melodyReply(number);
    }
    return wholeReply("404 Not Found", "no such file\n");
}

MelodyServer::Reply MelodyServer::melodyReply(int number) const
{
    const std::string& wav = m_building.melodies.at(number);
    Reply reply = wholeReply("200 OK", wav);
    const auto fault = m_melodyFaults.downloads.find(number);
    if (fault == m_melodyFaults.downloads.end())
        return reply;

    switch (fault->second) {
    case Download::NotFound:
        return wholeReply("404 Not Found", "no such melody\n");
    case Download::WrongSum:
        reply.bytes.back() ^= 1;
        break;
    case Download::CutOff:
    case Download::Stalls:
        reply.bytes.resize(reply.bytes.size() - wav.size() / 2);
        reply.closes = fault->second == Download::CutOff;
        break;
    }
    return reply;
}

MelodyServer::Reply MelodyServer::wholeReply(std::string_view status, std::string_view body) const
{
    return {fmt::format("HTTP/1.0 {}\r\nContent-Length: {}\r\n\r\n{}", status, body.size(), body),
            !m_melodyFaults.keepsConnections};
}

std::string MelodyServer::sumList() const
{
    std::string list;
    for (const auto& [number, wav] : m_building.melodies)
        list += fmt::format("{}  {}.wav\n", md5(wav), number);
    return list;
}

} // namespace test::gateway
