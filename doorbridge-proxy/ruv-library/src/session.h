#pragma once

#include "basecall.h"
#include "encryption/records.h"
#include "isession.h"
#include "lifeline.h"

#include <map>
#include <vector>

namespace ruv {

class IRequest;
class RuvEncryptionHandler;

/// The session with one gateway. Of all sessions, only the one that called `doRegister` last takes calls and gateway
/// events, or unregisters the user.
///
/// It is reached from its owner's thread, SipWorker and timehelper. The channel calls it under the channel's mutex, so
/// `m_mutex` is never held while the channel, a call (but for `isActive`), a callback or the listener is called.
class Session : public ISession, public SipBaseEventHandler {
public:
    Session(const std::string& user, const std::string& password, const std::string& gatewayIp);
    /// The direct-IP session: it takes calls, but never registers and has no configuration.
    explicit Session(bool directIp);
    /// Waits for what other threads are doing in the session.
    ~Session() override;

    // Registration: session.cpp
    void setEventFactory(ISessionEventFactory* factory) override;
    void doRegister(Callback onSuccess, FailureCallback onFailure, Callback onUpdateRegistration,
                    Callback onUpdateRegistrationTimeout) override;
    void doUnregister(Callback onUnregistered) override;
    void refreshRegistration() override;
    void handleRegistrationTimeout(int registerId) override;
    void lockForDismission() override;

    int getState() override { return read(m_state); }
    int getRegisterId() override { return read(m_registerId); }
    std::string getUser() override { return m_user; }
    std::string getGatewayIp() override { return m_gatewayIp; }
    GatewayEvents* getGatewayEvents() override { return m_gatewayEvents.get(); }
    std::string getLocalIp() override { return SipBaseEventHandler::getLocalIp(); }
    void setLocalIp(const std::string& address) override { SipBaseEventHandler::setLocalIp(address); }

    void setOnConfigChanged(std::function<void(int)> callback) override { write(m_onConfigChanged, callback); }
    void setOnUnregistered(Callback callback) override { write(m_onUnregistered, callback); }
    void setOnConnectionLost(Callback callback) override { write(m_onConnectionLost, callback); }
    void setOnReconnect(Callback callback) override { write(m_onReconnect, callback); }
    void setOnForwardingsChanged(Callback callback) override { write(m_onForwardingsChanged, callback); }
    void setOnRegistrationRefreshed(Callback callback) override { write(m_onRegistrationRefreshed, callback); }
    void setOnIncomingCall(std::function<void(std::shared_ptr<IBaseCall>)> callback) override
    {
        write(m_onIncomingCall, callback);
    }

    // Configuration, actions and gateway events: session_configuration.cpp
    void loadAllConfigurations() override;
    void requestConfiguration(int key) override;
    void doAction(int actionType, Completion onDone, int id) override;
    void doActionByName(const std::string& name, Completion onDone) override;
    void switchCamera(int cameraIndex) override;
    void setButtonMelody(int buttonId, int melody) override;
    void setButtonForwarding(int bid, int fid, int active) override;
    bool getGatewayStatusFlag() override;

    // Calls: session_calls.cpp
    std::shared_ptr<IBaseCall> recallGateway() override;
    std::shared_ptr<IBaseCall> callDoor(int doorId) override;
    std::shared_ptr<IBaseCall> callDoorByName(const std::string& name) override;
    std::shared_ptr<IBaseCall> callCam(int cameraIndex) override;
    std::shared_ptr<IBaseCall> callInternal(int homeStationId) override;
    std::shared_ptr<IBaseCall> callInternalByName(const std::string& name) override;
    void addCall(int callId, std::shared_ptr<IBaseCall> call) override;

private:
    using Lock = std::unique_lock<std::mutex>;
    using Call = std::shared_ptr<IBaseCall>;

    bool isLatest() const;
    /// Only the latest session tells the agent whom it admits.
    void admitCallers(const std::map<int, HomeStationData>& stations);
    /// The gateway and the other panels among the stations; nothing in the direct-IP session.
    std::optional<std::vector<std::string>> callers(const std::map<int, HomeStationData>& stations) const;
    void listen(const SipEventRule& rule, void (Session::*handler)(const sip::Event&));
    bool isOutdated(const sip::Event& event) const;
    void onRegistrationSuccess(const sip::Event& event);
    void handleFail(const sip::Event& event);
    void failRegistration(Lock& lock, SESSION_FAILURE failure);
    void continueUnregistration();
    void sendUnregistration(Lock& lock);
    void endUnregistration(Lock& lock);
    void onRequestEnded();

    void createItems();
    void registerGatewayEventHandlers();
    void onGatewayEvent(int type, std::function<void()> handler);
    void onConfigurationChanged();
    void onCameraChanged();
    void onCamera(int gatewayCameraId, const std::string& name);
    void onForwarding(int id, const Forwarding& forwarding);
    void requestAllItems();
    void checkConfigurationRequest(bool result);
    Completion accounted(Completion completion);
    void request(IRequest* item, Completion completion = {});
    void command(int number, const std::string& text, Completion completion = {});
    void action(int actionType, int id, Completion completion = {});
    void requestKeyframe();
    /// 0 for an unknown camera.
    int mapCameraIndex(int gatewayCameraId);
    std::optional<int> gatewayCameraAt(int cameraIndex);

    BaseCall::Hooks callHooks();
    Call callThroughGateway(const std::string& target, int cameraId);
    Call enter(Call call);
    void keep(const Lock& lock, int callId, Call& call);
    /// Enters an incoming call; false once an unregistration has begun.
    bool admit(Call call);
    void handleInvite(const sip::Event& event);
    void learnLocalIp(const osip_message& invite);
    void announce(const Call& call);
    void findMelody(IBaseCall& call);
    void onCallClosed(const sip::Event& event);
    void onCallFinished();
    std::vector<Call> calls();
    bool hasActiveCall(const Lock& lock) const;

    /// Null if there is no such item.
    IRequest* findItem(int key) const;

    /// A copy of an item's list; empty in the direct-IP session.
    template <class Item, class List>
    List listOf(CONFIGURATION_ITEM key, List (Item::*get)() const) const
    {
        const auto* item = static_cast<const Item*>(findItem(key));
        return item ? (item->*get)() : List();
    }

    template <class T>
    T read(const T& member)
    {
        const Lock lock(m_mutex);
        return member;
    }

    /// The old value goes after the lock.
    template <class T>
    void write(T& member, std::type_identity_t<T> value)
    {
        const Lock lock(m_mutex);
        std::swap(member, value);
    }

    /// Calls one of the owner's callbacks, if it is set.
    template <class Function, class... Arguments>
    void notify(const Function& member, const Arguments&... arguments)
    {
        if (const Function callback = read(member))
            callback(arguments...);
    }

    /// Calls an operation of the listener; false if there is none.
    template <class Operation, class... Arguments>
    bool report(Operation operation, const Arguments&... arguments)
    {
        const std::lock_guard lock(m_eventFactoryMutex);
        if (m_eventFactory)
            std::invoke(operation, *m_eventFactory, arguments...);
        return m_eventFactory != nullptr;
    }

    bool hasListener()
    {
        return report([](ISessionEventFactory&) {});
    }

    const std::string m_user;
    const std::string m_password;
    const std::string m_gatewayIp;
    const bool m_doRegistration;
    Lifeline m_lifeline; ///< guards every function that leaves the session

    /// Held during a report, so that a listener that has been replaced is no longer in use.
    std::recursive_mutex m_eventFactoryMutex;
    ISessionEventFactory* m_eventFactory = nullptr;

    // Set by the constructor; all empty in the direct-IP session.
    std::map<int, std::unique_ptr<IRequest>> m_requests;
    std::unique_ptr<IRequest> m_lastFloorCall;
    std::unique_ptr<GatewayEvents> m_gatewayEvents;
    std::unique_ptr<RuvEncryptionHandler> m_requestHandler;

    /// Held while a loss or a success is found and told, so that the owner hears of the later one last.
    std::recursive_mutex m_connectionMutex;

    std::mutex m_mutex; ///< guards all below
    SESSION_STATE m_state;
    int m_registerId = -1;
    int m_failCount = 0;
    bool m_registrationAnswered = false; ///< by a success or a failure, since `doRegister`
    bool m_refreshAnswered = false;      ///< the last REGISTER has succeeded
    bool m_unregistrationSent = false;
    bool m_noActiveCall = true;
    std::map<int, Call> m_calls;
    std::vector<int> m_cameraIndexMap; ///< the gateway's camera ids; the panel's index is the position plus one
    int m_currentGatewayCamera = 0;
    std::size_t m_outstandingItems = 0;                        ///< of the full loads under way
    std::vector<std::pair<int, Forwarding>> m_heldForwardings; ///< until the full loads under way have ended
    kelo::TimeHelper::Handle m_configurationTimer;

    Callback m_onSuccess;
    FailureCallback m_onFailure;
    Callback m_onUpdateRegistration;
    Callback m_onUpdateRegistrationTimeout;
    Callback m_onUnregistered;
    Callback m_onConnectionLost;
    Callback m_onReconnect;
    Callback m_onRegistrationRefreshed;
    Callback m_onForwardingsChanged;
    std::function<void(int)> m_onConfigChanged;
    std::function<void(Call)> m_onIncomingCall;
};

} // namespace ruv
