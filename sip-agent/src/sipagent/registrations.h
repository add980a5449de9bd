#pragma once

#include "sipagent/transactions.h"

#include <deque>
#include <map>

namespace sip {

/// The agent's bindings at registrars. Used under the agent's lock; `Agent` describes the operations.
class Registrations {
public:
    Registrations(const Composer& composer, Transactions& transactions, std::deque<Event>& events);

    int add(const std::string& from, const std::string& registrar, const Headers& headers);
    int send(int rid, std::chrono::seconds expires);
    void release(int rid);

    void runTimers();
    Clock::time_point nextTimer() const;
    std::size_t size() const { return m_registrations.size(); }

private:
    struct Registration {
        Message pattern; ///< every REGISTER is a renewed copy of it
        int cseq = 0;
        int tid = 0; ///< of the REGISTER under way
        std::chrono::seconds expires{};
        /// The registrar's, once it has refused a shorter binding; every later REGISTER asks no less.
        std::chrono::seconds shortest{};
        bool lengthened = false;        ///< the REGISTER under way follows the registrar's shortest binding
        bool challengeReported = false; ///< and the one that drew the 423 was challenged, and the challenge reported
        bool bound = false;             ///< it has been granted, and is kept alive
        bool released = false;
        Clock::time_point refreshAt = kNever;
    };

    void silenceAllLike(const Registration& registration);
    void onReply(int rid, const Reply& reply);
    bool lengthen(int rid, const Reply& reply);

    const Composer& m_composer;
    Transactions& m_transactions;
    std::deque<Event>& m_events;
    IdSource m_ids;
    std::map<int, Registration> m_registrations;
};

} // namespace sip
