#pragma once

#include "sipagent/invitations.h"

#include <deque>
#include <map>

namespace sip {

/// The agent's calls and their dialogs. A call's last two events tell how it ended and that it is released.
/// Used under the agent's lock; `Agent` describes the operations.
class Calls {
public:
    Calls(const Composer& composer, Transactions& transactions, std::deque<Event>& events);
    ~Calls();

    int invite(Message request);
    int answer(int tid, Message response);
    int acknowledge(int did);
    int terminate(int cid);
    int sendInDialog(int did, const char* method, const Headers& headers);

    // What arrives. The requests with a tid are new transactions, and are answered or reported.
    void onInvite(int tid, const osip_message& invite, const Endpoint& source);
    void onCancel(int tid, const osip_message& cancel, const Endpoint& source);
    /// False, with nothing done, if the request belongs to no dialog.
    bool onRequestInDialog(int tid, const osip_message& request, const Endpoint& source);
    void onAck(const osip_message& ack, const Endpoint& source);
    /// A response without a transaction: a 2xx to one of our INVITEs, again or from another branch of a fork.
    void onStrayResponse(const osip_message& response);

    void runTimers();
    Clock::time_point nextTimer() const;
    std::size_t size() const { return m_calls.size() + m_invitations.size(); }

private:
    enum class Phase {
        Dialling,   ///< our INVITE has had no response, and cannot be cancelled yet
        Proceeding, ///< it has had a provisional one
        Offered,    ///< their INVITE awaits our final response
        Answering,  ///< our 2xx awaits the ACK
        Established,
        Leaving, ///< our BYE is under way
    };

    struct Call {
        int cid = 0;
        int did = 0;
        Phase phase = Phase::Dialling;
        int inviteTid = 0;  ///< of the INVITE, ours or theirs, that has no final response yet
        int inviteCseq = 0; ///< of the last INVITE that we accepted
        bool terminating = false;
        Endpoint peer;
        kelo::CHandle<osip_dialog_t, osip_dialog_free> dialog;
        Message ack; ///< for the 2xx to our INVITE
        Endpoint ackDestination;
        bool ackSent = false;
        Clock::time_point deadline = kNever; ///< for whatever the call waits for
    };

    Call& create(Phase phase, const Endpoint& peer);
    template <class Predicate>
    Call* find(Predicate predicate);
    Call* findByDid(int did);
    Call* findByDialog(const osip_message& message);
    /// The call of ours that placed the INVITE which the response answers, whatever dialog it names.
    Call* findByInvite(const osip_message& response);

    void onInviteReply(int cid, const Reply& reply);
    void onAnswered(Call& call, const Reply& reply);
    void onReinvite(Call& call, int tid, const osip_message& invite, const Endpoint& source);
    void onDeadline(Call& call);

    void sendCancel(Call& call);
    void sendAck(Call& call);
    void sendBye(Call& call);
    int sendRequest(Call& call, const char* method, const Headers& headers, Transactions::ReplyHandler onFinal);

    void report(const Call& call, Event event);
    /// Reports the end and the release, and frees the call.
    void end(Call& call, Event event);

    const Composer& m_composer;
    Transactions& m_transactions;
    std::deque<Event>& m_events;
    IdSource m_ids;
    std::map<int, Call> m_calls;
    Invitations m_invitations;
};

} // namespace sip
