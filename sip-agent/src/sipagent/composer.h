#pragma once

#include "sipagent/headers.h"

#include <string>

namespace sip {

/// Sixteen hexadecimal digits that nobody can guess: for tags, branches, Call-IDs and nonces.
std::string randomToken();

/// Builds the agent's messages. Via and Contact name the local address of the moment, which may change at any time.
class Composer {
public:
    Composer(std::string userAgent, int port) : m_userAgent(std::move(userAgent)), m_port(port) {}

    /// A request outside any dialog, sent to `target` or else to the URI of `to`. Null if a text is not an address.
    Message request(const char* method, const std::string& from, const std::string& to,
                    const std::string& target = {}) const;
    /// A request within the dialog. `destination` is used where the dialog names no address, and tells the next hop.
    Message request(const char* method, const osip_dialog_t& dialog, int cseq, Endpoint& destination) const;
    Message cancel(const osip_message& invite) const;
    /// The request as a new transaction: another branch, and the given sequence number.
    Message renewed(const osip_message& request, int cseq) const;

    /// `tag` completes a To header that has none.
    Message response(const osip_message& request, int status, const std::string& tag) const;
    /// Answers a request that is refused before it has a transaction, with whatever it has of the headers that
    /// identify it. Null if it has no Via to answer.
    Message refusal(const osip_message& request, const Refusal& refusal) const;

private:
    Message begin() const;
    /// With what the request has of Via, From, To, Call-ID and CSeq.
    Message beginResponse(const osip_message& request, int status) const;
    Message beginRequest(const char* method, const osip_uri_t* target, int cseq) const;
    void addRouteBack(osip_message& request, const std::string& peer) const;
    void addContact(osip_message& message, const osip_from_t& self, const std::string& localIp) const;

    std::string m_userAgent;
    int m_port;
};

} // namespace sip
