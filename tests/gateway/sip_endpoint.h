#pragma once

#include "gateway/faults.h"

#include <random>
#include <unordered_set>

namespace test::gateway {

/// The gateway's SIP port: transactions over UDP, the faults of the wire, and the log.
class SipEndpoint {
public:
    using Handler = std::function<void(const SipMessage&)>;

    /// `onRequest` gets each request once, ACKs excepted: it gets all of those.
    SipEndpoint(EventLoop& loop, const Network& network, const Faults& faults, Handler onRequest);

    /// Sends a request to the panel until it is answered, and returns its branch. `onResponse` gets the responses up
    /// to the first final one, or a 408 made here, and every repeated 2xx to an INVITE. Failed INVITEs are
    /// acknowledged.
    std::string request(const std::string& text, Handler onResponse = {});
    /// Stops repeating a request and ignores its responses.
    void abandon(const std::string& branch, const std::string& method);

    /// A final response to an INVITE is repeated until its ACK.
    void respond(const SipMessage& request, int status, const Content& content = {},
                 const std::string& tag = uniqueToken());

    /// One datagram to the panel, outside any transaction.
    void send(const std::string& text);

    void reseed() { m_random.seed(m_faults.seed); }
    void forgetTransactions();

    /// What was sent and what arrived, whether or not the faults then lost it.
    const std::vector<SipMessage>& log() const { return m_log; }

private:
    using Key = std::pair<std::string, std::string>;       ///< branch and method
    using DialogKey = std::pair<std::string, std::string>; ///< call id and To tag, as a fork's answers differ

    struct Outgoing {
        SipMessage request;
        Handler onResponse;
        int status = 0;
    };

    void receive();
    void handleRequest(const SipMessage& request);
    void handleResponse(const SipMessage& response);
    void repeatWhile(std::string text, std::function<bool()> isNeeded, std::chrono::milliseconds interval,
                     Clock::time_point deadline);
    bool logAndPass(SipMessage& message);
    bool happens(double probability);

    EventLoop& m_loop;
    const Faults& m_faults;
    UdpSocket m_socket;
    Handler m_onRequest;
    std::map<Key, Outgoing> m_outgoing;
    std::map<Key, std::string> m_lastResponses; ///< empty until there is one
    std::map<DialogKey, int> m_awaitedAcks;     ///< sequence number by dialog
    std::vector<SipMessage> m_log;
    std::unordered_set<std::size_t> m_loggedHashes;
    std::mt19937 m_random;
};

} // namespace test::gateway
