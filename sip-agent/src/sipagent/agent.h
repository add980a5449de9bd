#pragma once

#include "sipagent/event.h"
#include "sipagent/udp.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sip {

/// A SIP user agent on one UDP port. It has no thread: it receives, retransmits and refreshes while one thread is in
/// `waitForEvent`, and sleeps there when nothing is due.
///
/// Any thread may call the other operations. They send before they return, and give an id or 0, or a negative oSIP
/// error.
class Agent {
public:
    struct Settings {
        int port = kDefaultPort; ///< 0: any free one
        std::string userAgent = "sip-agent";
        /// How long a request waits for its final response, and a 2xx for its ACK.
        std::chrono::milliseconds timeout = std::chrono::seconds(32);
    };

    /// Throws `std::system_error` if the port cannot be opened.
    explicit Agent(const Settings& settings);
    ~Agent();

    int port() const;

    /// Nothing after `patience` or an `interrupt`.
    std::optional<Event> waitForEvent(std::optional<std::chrono::milliseconds> patience = std::nullopt);
    /// Ends the current wait, or else the next that finds no event.
    void interrupt();
    /// Takes a datagram as if it had come to the port.
    void receive(std::string_view datagram, const Endpoint& source);
    /// How many transactions, calls, registrations and remembered INVITEs it holds.
    std::size_t load();

    /// From now on an INVITE, SUBSCRIBE or REFER outside our dialogs from any other host than those of `hosts`, dotted
    /// IPv4 addresses, gets 403 and starts nothing, whatever its port; other requests are taken as before. Requests
    /// within our dialogs, CANCEL, ACK and responses still come from anywhere. Nothing: any host. A text that is no
    /// IPv4 address admits no host; an empty list admits none.
    void takeNewRequestsOnlyFrom(const std::optional<std::vector<std::string>>& hosts);

    /// From now on digest challenges are answered, a bounded number of times for each request.
    void setCredentials(const std::string& user, const std::string& password);
    void removeCredentials(const std::string& user);

    /// Returns the rid; sends nothing yet. Each REGISTER will carry the headers.
    int addRegistration(const std::string& from, const std::string& registrar, const Headers& headers = {});
    /// Replaces any other REGISTER under way for the same address. Once granted, the binding is refreshed until an
    /// expiry of 0 removes it. Once a registrar has named its shortest binding in a 423, every other expiry is raised
    /// to that.
    int sendRegister(int rid, std::chrono::seconds expires);
    /// Forgets the registration, once a REGISTER under way has ended.
    void releaseRegistration(int rid);

    /// A request outside any dialog, to the URI of `to`. Null if a text is not an address.
    Message buildRequest(const char* method, const std::string& from, const std::string& to) const;
    /// Returns the tid of the `kMessageAnswered` or `kMessageFailure` that follows.
    int sendMessage(Message request);
    /// Answers the request of a `kMessageNew` or `kSubscriptionNew`, each of which must be answered once.
    int answerRequest(int tid, int status);

    /// Returns the cid. `onCallId` gets the result before any event of the call can be taken, and must not call the
    /// agent.
    int sendInvite(Message invite, const std::function<void(int)>& onCallId = {});
    /// Null unless that INVITE awaits its final response.
    Message buildCallAnswer(int tid, int status);
    int sendCallAnswer(int tid, Message answer);
    /// Acknowledges the 2xx to our INVITE; its retransmissions are then acknowledged by themselves.
    int sendAck(int did);
    /// Sends CANCEL, BYE or 603 as soon as the call's state allows it.
    int terminateCall(int cid);
    /// Returns the tid. The response is not reported.
    int sendInDialog(int did, const char* method, const Headers& headers);

private:
    struct Core;

    /// Runs `operation` under the lock, and has the waiting thread look at what it has started.
    template <class Operation>
    auto change(Operation operation);

    std::mutex m_mutex;
    const std::unique_ptr<Core> m_core;
};

} // namespace sip
