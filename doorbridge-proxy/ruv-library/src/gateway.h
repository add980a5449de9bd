#pragma once

#include "isession.h"
#include "lifeline.h"
#include "timehelper.h"

#include <array>
#include <map>
#include <vector>

namespace ruv {

/// A gateway that has been found, or whose address is known. Any thread may use it.
class Gateway {
public:
    using SuccessCallback = std::function<void(std::shared_ptr<ISession>)>;
    using FailureCallback = std::function<void(int registerId, SESSION_FAILURE)>;

    /// Whether the datagram is a discovery reply, and long enough to be read.
    static bool isReply(const std::vector<char>& datagram);

    /// `reply` must pass `isReply`.
    explicit Gateway(const std::vector<char>& reply);
    explicit Gateway(const std::string& ip);
    /// Destroys the sessions that are still registering.
    virtual ~Gateway();

    std::string getName() const { return m_name; }
    std::string getMacAddress() const { return m_macAddress; }
    std::string getIpAddress() const { return m_addresses[0]; }
    std::string getAddress2() const { return m_addresses[1]; }
    std::string getAddress3() const { return m_addresses[2]; }
    std::string getAddress4() const { return m_addresses[3]; }
    bool getFlag() const { return m_flag; }

    bool operator==(const Gateway& other) const;

    /// Registers a new session and hands it over. The callbacks run on SipWorker and must not destroy the gateway.
    void requestSession(const std::string& user, const std::string& password, SuccessCallback onSuccess,
                        FailureCallback onFailure);

private:
    /// Lets `conclude` have the session, if it is still pending, and then gives it up.
    void endRequest(const ISession* session, const SuccessCallback& conclude);
    void releaseEndedSessions();

    std::string m_name;
    std::string m_macAddress;
    std::array<std::string, 4> m_addresses;
    bool m_flag = false;

    Lifeline m_lifeline;
    std::mutex m_mutex; ///< guards all below
    std::map<const ISession*, std::shared_ptr<ISession>> m_pendingSessions;
    /// A session must not go within its own callback, so the timer thread releases these.
    std::vector<std::shared_ptr<ISession>> m_endedSessions;
    kelo::TimeHelper::Handle m_releaseTimer;
};

} // namespace ruv
