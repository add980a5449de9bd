#pragma once

#include "sip/sdp.h"
#include "sip/sipeventrule.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ruv {

/// Runs on SipWorker, with no lock held. The event is freed afterwards.
using SipCallback = std::function<void(const sip::Event&)>;

/// The base of whatever receives SIP events or sends SIP requests; the first one starts the `SipHandler`.
/// Any thread may use it.
class SipBaseEventHandler {
public:
    SipBaseEventHandler();
    SipBaseEventHandler(const SipBaseEventHandler&) = delete;
    SipBaseEventHandler& operator=(const SipBaseEventHandler&) = delete;
    virtual ~SipBaseEventHandler();

    /// Of the rules that match an event, the newest is called first.
    void registerForEvent(const SipEventRule& rule, SipCallback callback);
    /// An event that is being delivered still arrives.
    void unregisterForEvent(const SipEventRule& rule);
    /// No further callback begins.
    void unregisterAll();
    /// As `unregisterAll`, and waits for a callback of this object that runs on another thread. A derived destructor
    /// calls it before its members go, holding no lock that its callbacks take.
    void unregisterAllAndWait();

protected:
    // The operations of `SipHandler`, which describes them.
    static int registerUser(const std::string& user, const std::string& password, const std::string& gateway);
    static int startRegistration(int rid);
    static bool refreshRegistration(int rid);
    static bool unregisterUser(int rid);
    static void releaseRegistration(int rid);
    static void removeAuthenticationInfo(const std::string& user);
    static int sendMessage(const std::string& user, const std::string& gateway, const std::string& body);
    static int answerMessage(int tid, int status);
    static int createCall(const std::string& user, const std::string& from, const std::string& to,
                          const std::string& localIp, sip::Sdp& localSdp, const std::function<void(int)>& onCallId);
    static sip::Message buildCallAnswer(int tid, int status);
    static int sendCallAnswer(int tid, int status, sip::Message answer);
    static int refuseOffer(int tid, const OfferRefusal& refusal);
    static int sendAck(int did);
    static int terminateCall(int cid, int did);
    static int answerSubscription(int tid, int status);
    static int refreshSubscription(int did, const std::string& event, const std::string& accept,
                                   std::chrono::seconds expires);
    static void takeCallsOnlyFrom(const std::optional<std::vector<std::string>>& hosts);
    static std::string getLocalIp();
    static void setLocalIp(const std::string& address);
};

} // namespace ruv
