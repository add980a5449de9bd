#pragma once

#include "sipagent/transactions.h"

#include <map>
#include <vector>

namespace sip {

/// The INVITEs that the agent has sent, so that every 2xx to one of them is acknowledged. Behind a forking proxy each
/// phone that picks up answers in a dialog of its own, and may do so after the call has ended. A dialog that is not
/// the call's gets its ACK and at once a BYE; a repetition of its 2xx gets the same ACK again, and nothing more.
///
/// An INVITE is remembered while its call holds it, and after that until the agent's time-out has passed since it was
/// sent, first answered or ended. Used under the agent's lock.
class Invitations {
public:
    Invitations(const Composer& composer, Transactions& transactions);

    /// The INVITE of the call `cid`, or its repetition after a challenge, which takes its place.
    void hold(int cid, const osip_message& invite, const Endpoint& destination);
    /// The call's own dialog has its 2xx: the time-out begins again.
    void answered(int cid);
    /// The call has ended. `ack`, of the call's own dialog `remoteTag` if it had one, answers that dialog's 2xx from
    /// now on.
    void release(int cid, const std::string& remoteTag, Message ack, const Endpoint& ackDestination);
    /// A 2xx that no call takes as its own.
    void onAnswer(const osip_message& response);
    /// The cid whose INVITE, held or ended, the response answers; 0 for none.
    int callOf(const osip_message& response) const;

    void runTimers();
    Clock::time_point nextTimer() const;
    std::size_t size() const { return m_invitations.size(); }

private:
    /// A dialog that answered, and the ACK that it has had.
    struct Answer {
        std::string remoteTag{};
        Message ack{};
        Endpoint ackDestination{};
    };

    struct Invitation {
        Message invite{};
        Endpoint destination{};
        bool held = true;
        Clock::time_point forgetAt = kNever;
        std::vector<Answer> answers{};
    };

    Invitation* find(const osip_message& response);
    /// Acknowledges and hangs up the dialog that the 2xx opens. False, with nothing sent, if it opens none.
    bool hangUp(Invitation& invitation, const osip_message& response);
    void forgetTheOldestEnded();

    const Composer& m_composer;
    Transactions& m_transactions;
    std::map<int, Invitation> m_invitations; ///< by cid
};

} // namespace sip
