#pragma once

#include "sipagent/composer.h"
#include "sipagent/digest.h"
#include "sipagent/ids.h"

#include <chrono>
#include <functional>
#include <list>

namespace sip {

using Clock = std::chrono::steady_clock;
inline constexpr Clock::time_point kNever = Clock::time_point::max();

/// What became of a request of ours.
struct Reply {
    int tid;
    const osip_message& request;
    const osip_message* response; ///< null: none came in time
    std::string source;
    bool repeated; ///< the response is a challenge, and the request has gone out again with the next CSeq

    int status() const { return response ? response->status_code : 0; }
    bool isProvisional() const { return response && status() < kOk; }
    bool isFinal() const { return !isProvisional() && !repeated; }
    Event toEvent(EventType type) const;
};

/// Runs oSIP's transaction machines on one socket, and repeats challenged requests. Used under the agent's lock.
class Transactions {
public:
    /// Never called from within `send`. It may send, answer and abandon.
    using ReplyHandler = std::function<void(const Reply&)>;

    Transactions(int socket, const Composer& composer, std::chrono::milliseconds timeout);

    std::optional<Credentials>& credentials() { return m_credentials; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    /// Returns the tid, which stays the same over challenges, or a negative error.
    int send(Message request, const std::optional<Endpoint>& destination, ReplyHandler onReply);
    /// For the ACK of a 2xx, which has no transaction.
    void sendOnce(osip_message& request, const Endpoint& destination) const;
    /// Neither repeats the request any more nor reports on it.
    void abandon(int tid);
    /// False if it answers no transaction, as a 2xx to an INVITE that has had its final response does not.
    bool takeResponse(const osip_message& response, const std::string& source);

    /// The tid of the new transaction; 0 if the request is a retransmission or there is no room for it.
    int takeRequest(const osip_message& request);
    /// False unless it acknowledges a failure response.
    bool takeAck(const osip_message& ack);
    /// The tid of the INVITE that the request cancels, or 0.
    int cancelledBy(const osip_message& cancel);

    /// The request of a transaction of either side that has no final response yet; else null.
    const osip_message* pendingRequest(int tid);
    /// Null unless that received request awaits its final response.
    Message buildResponse(int tid, int status);
    int respond(int tid, Message response);
    int respond(int tid, int status) { return respond(tid, buildResponse(tid, status)); }

    /// Repeats the 2xx to an INVITE until `stopRepeating`, which must come before the dialog is freed.
    void repeatUntilAck(osip_dialog_t& dialog, osip_message& response);
    void stopRepeating(osip_dialog_t& dialog);

    /// Retransmits what is due, reports time-outs and frees what has ended.
    void runTimers();
    Clock::time_point nextTimer() const;
    std::size_t size() const { return m_transactions.size(); }

private:
    struct Transaction {
        int tid = 0;
        std::string key{};
        kelo::CHandle<osip_transaction_t, osip_transaction_free> machine{};
        bool answered = false;
        /// Of a request of ours.
        Endpoint destination{};
        ReplyHandler onReply{};
        int challenges = 0;
        /// Of a received request.
        std::string toTag{};
        /// oSIP ends an INVITE's transaction with the 2xx, but retransmissions may still come.
        std::optional<Clock::time_point> keepUntil{};

        bool isServer() const { return machine->ctx_type == IST || machine->ctx_type == NIST; }
        bool hasEnded() const;
        void execute(type_t type, Message message);
    };

    Transaction* create(osip_fsm_type_t type, osip_message& request, int tid);
    Transaction* start(Message request, const Endpoint& destination, ReplyHandler onReply, int tid);
    bool repeatChallenged(Transaction& transaction, const osip_message& response);
    bool makeRoom();
    Transaction* findByKey(const std::string& key);
    Transaction* findPending(int tid);

    const int m_socket;
    const Composer& m_composer;
    const std::chrono::milliseconds m_timeout;
    std::optional<Credentials> m_credentials;
    IdSource m_ids;
    kelo::CHandle<osip_t, osip_release> m_osip;
    std::list<Transaction> m_transactions; ///< oldest first
};

} // namespace sip
