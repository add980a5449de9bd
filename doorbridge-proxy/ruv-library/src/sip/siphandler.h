#pragma once

#include "sip/sipbaseeventhandler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace sip {
class Agent;
}

namespace ruv {

/// What every REGISTER asks of the gateway. Whoever owns the registration refreshes it well within this time.
inline constexpr std::chrono::seconds REGISTRATION_EXPIRES{60};

/// The process's one SIP user agent, on UDP port 5060. The thread "SipWhileLoop" runs the agent and queues its events;
/// "SipWorker" hands them to the consumers whose rules match. Consumers reach it through `SipBaseEventHandler`.
///
/// Any thread may call it. Operations send at once, and return an id or 0, or a negative oSIP error.
class SipHandler {
public:
    /// Ends the process if the port cannot be opened.
    static SipHandler& instance();

    virtual ~SipHandler();

    void registerForEvent(const SipEventRule& rule, SipCallback callback, const SipBaseEventHandler* owner);
    void unregisterForEvent(const SipEventRule& rule, const SipBaseEventHandler* owner);
    /// Also drops what the owner has yet to receive of the event that is being delivered.
    void unregisterForObject(const SipBaseEventHandler* owner);
    /// Returns when no callback of the owner runs on another thread.
    void awaitCallbackOf(const SipBaseEventHandler* owner);

    /// Prepares a registration, makes these the only credentials, and returns the rid.
    int registerUser(const std::string& user, const std::string& password, const std::string& gateway);
    int startRegistration(int rid);
    bool refreshRegistration(int rid);
    bool unregisterUser(int rid);
    /// The registration is refreshed no more, and is forgotten once a REGISTER under way has ended.
    void releaseRegistration(int rid);
    void removeAuthenticationInfo(const std::string& user);

    /// Returns the tid under which the answer is reported, or 0 if the request could not be built.
    int sendMessage(const std::string& user, const std::string& gateway, const std::string& body);
    /// A MESSAGE that no callback answers gets 200.
    int answerMessage(int tid, int status);

    /// Sends an INVITE with our offer, which names `localIp`, and returns the cid. `onCallId` gets the same result
    /// before any event of the call is delivered; it may register rules, but must call no other operation.
    int createCall(const std::string& user, const std::string& from, const std::string& to, const std::string& localIp,
                   sip::Sdp& localSdp, const std::function<void(int)>& onCallId);
    /// Null unless that INVITE awaits its final answer.
    sip::Message buildCallAnswer(int tid, int status);
    /// Without a prepared answer a plain one is sent.
    int sendCallAnswer(int tid, int status, sip::Message answer);
    /// Refuses an INVITE or a re-INVITE for its body, with the status of its refusal: a 415 names the type
    /// that we take, a 488 says why.
    int refuseOffer(int tid, const OfferRefusal& refusal);
    int sendAck(int did);
    /// Sends CANCEL, BYE or 603, as the call's state requires.
    int terminateCall(int cid, int did);

    /// A SUBSCRIBE that no callback answers is refused.
    int answerSubscription(int tid, int status);
    int refreshSubscription(int did, const std::string& event, const std::string& accept, std::chrono::seconds expires);

    /// Only those hosts, dotted IPv4 addresses, may call or subscribe from now on; the others get 403. Nothing: any
    /// host. What belongs to a dialog of ours still comes from anywhere.
    void takeCallsOnlyFrom(const std::optional<std::vector<std::string>>& hosts);

    /// The address in our offers.
    std::string getLocalIp();
    /// Ignores anything but a dotted IPv4 address.
    void setLocalIp(const std::string& address);

private:
    struct Receiver {
        const SipBaseEventHandler* owner;
        SipCallback callback;
    };

    struct RuleEntry {
        SipEventRule rule;
        Receiver receiver;
    };

    SipHandler();

    void whileLoop();
    void worker();
    void deliver(const sip::Event& event);

    const int m_port = 5060;
    std::unique_ptr<sip::Agent> m_context;

    std::mutex m_rulesMutex;
    std::list<RuleEntry> m_rules;
    std::list<Receiver> m_pendingCallbacks;
    const SipBaseEventHandler* m_calledOwner = nullptr;
    std::thread::id m_callingThread;
    std::condition_variable m_callbackEnded;

    std::mutex m_localIPMutex;
    std::string m_localIP;

    std::mutex m_queueMutex;
    std::deque<sip::Event> m_eventQueue;
    std::condition_variable m_queueCondition;
    std::atomic<bool> m_running = true;

    std::thread m_workerThread;
    std::thread m_whileLoopThread;
};

} // namespace ruv
