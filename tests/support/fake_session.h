#pragma once

#include "isession.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace test {

/// The operations that a fake was asked for, oldest first, written as "answer(200)". Getters are left out.
class Recorder {
public:
    std::vector<std::string> log;

    int count(const std::string& entry) const { return static_cast<int>(std::ranges::count(log, entry)); }
    /// What was recorded since the last time.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

protected:
    template <class... Arguments>
    void record(const char* operation, const Arguments&... arguments)
    {
        const std::vector<std::string> texts{fmt::to_string(arguments)...};
        log.push_back(fmt::format("{}({})", operation, fmt::join(texts, ", ")));
    }
};

/// A call whose far end the test plays, with `setState`. For the test's thread only.
class FakeCall : public ruv::IBaseCall, public Recorder {
public:
    STATE state = CREATE;
    int callId = 0;
    int dialResult = 1;
    int callType = ruv::CALLER_NONE;
    int melody = -1;
    int cameraIndex = 0; ///< 0: no camera
    std::string stationName;
    std::string buttonName;
    std::shared_ptr<sdp_message> localSdp;
    std::shared_ptr<sdp_message> remoteSdp;
    std::optional<ruv::MediaAgreement> remoteMedia;
    bool invitedWithoutOffer = false;
    StateCallback stateCallback;
    RemoteMediaCallback remoteMediaCallback;

    void setState(STATE newState)
    {
        if (std::exchange(state, newState) != newState && stateCallback)
            stateCallback(state, this);
    }

    /// As a re-INVITE that the call takes.
    void changeRemoteDescription(std::shared_ptr<sdp_message> sdp, const ruv::MediaAgreement& media)
    {
        remoteSdp = sdp;
        remoteMedia = media;
        if (remoteMediaCallback)
            remoteMediaCallback(media);
    }

    bool isActive() override { return state <= ACCEPTED; }
    STATE getState() override { return state; }
    std::string getStationName() override { return stationName; }
    std::string getButtonName() override { return buttonName; }
    std::string getName() override { return buttonName; }
    int getMelody() override { return melody; }
    int getCallId() override { return callId; }
    int getCallType() override { return callType; }
    bool hasCamera() override { return cameraIndex != 0; }
    int getCameraIndex() override { return cameraIndex; }
    std::shared_ptr<sdp_message> getLocalSdp() override { return localSdp; }
    std::shared_ptr<sdp_message> getRemoteSdp() override { return remoteSdp; }
    std::optional<ruv::MediaAgreement> getRemoteMedia() override { return remoteMedia; }
    bool offersLate() override { return invitedWithoutOffer; }
    void setMelody(int newMelody) override { melody = newMelody; }
    void setButtonName(const std::string& name) override { buttonName = name; }

    int answer(int statusCode) override { return record("answer", statusCode), 0; }
    int terminate() override { return record("terminate"), 0; }
    int sendAck() override { return record("sendAck"), 0; }
    int dial() override { return record("dial"), callId = dialResult; }
    void ringing() override { record("ringing"); }
    void requestKeyframe() override { record("requestKeyframe"); }
    void releaseReference() override { record("releaseReference"); }
    void setTimeout(std::chrono::milliseconds timeout) override { record("setTimeout", timeout.count()); }
    void resetTimeout() override { record("resetTimeout"); }

    void close() override
    {
        record("close");
        if (isActive())
            setState(CLOSED);
    }

    void setRemoteMediaCallback(RemoteMediaCallback callback) override { remoteMediaCallback = std::move(callback); }

    void setStateCallback(StateCallback callback) override
    {
        stateCallback = std::move(callback);
        if (stateCallback)
            stateCallback(state, this);
    }
};

/// A session that keeps its callbacks for the test to call. For the test's thread only.
class FakeSession : public ruv::ISession, public Recorder {
public:
    using Call = std::shared_ptr<ruv::IBaseCall>;

    int state = ruv::STATE_UNREGISTERED;
    int registerId = 1;
    bool statusFlag = false;
    std::string user = "panel";
    std::string gatewayIp = "192.0.2.1";
    std::string localIp = "192.0.2.2";

    bool refusesCalls = false;                    ///< as for an unknown target
    std::vector<std::shared_ptr<FakeCall>> calls; ///< those it created, oldest first
    std::vector<Completion> completions;          ///< of the actions, oldest first

    ruv::ISessionEventFactory* eventFactory = nullptr;
    Callback onSuccess, onUpdateRegistration, onUpdateRegistrationTimeout, onUnregistered;
    Callback onConnectionLost, onReconnect, onForwardingsChanged, onRegistrationRefreshed;
    FailureCallback onFailure;
    std::function<void(int)> onConfigChanged;
    std::function<void(Call)> onIncomingCall;

    int getState() override { return state; }
    int getRegisterId() override { return registerId; }
    std::string getUser() override { return user; }
    std::string getGatewayIp() override { return gatewayIp; }
    std::string getLocalIp() override { return localIp; }
    ruv::GatewayEvents* getGatewayEvents() override { return nullptr; }
    bool getGatewayStatusFlag() override { return statusFlag; }

    void setEventFactory(ruv::ISessionEventFactory* factory) override { eventFactory = factory; }
    void setOnConfigChanged(std::function<void(int)> callback) override { onConfigChanged = callback; }
    void setOnUnregistered(Callback callback) override { onUnregistered = callback; }
    void setOnIncomingCall(std::function<void(Call)> callback) override { onIncomingCall = callback; }
    void setOnConnectionLost(Callback callback) override { onConnectionLost = callback; }
    void setOnReconnect(Callback callback) override { onReconnect = callback; }
    void setOnForwardingsChanged(Callback callback) override { onForwardingsChanged = callback; }
    void setOnRegistrationRefreshed(Callback callback) override { onRegistrationRefreshed = callback; }

    void doRegister(Callback success, FailureCallback failure, Callback update, Callback updateTimeout) override
    {
        record("doRegister");
        onSuccess = success;
        onFailure = failure;
        onUpdateRegistration = update;
        onUpdateRegistrationTimeout = updateTimeout;
    }

    void doUnregister(Callback unregistered) override
    {
        record("doUnregister");
        onUnregistered = unregistered;
    }

    void doAction(int actionType, Completion onDone, int id) override
    {
        record("doAction", actionType, id);
        completions.push_back(onDone);
    }

    void doActionByName(const std::string& name, Completion onDone) override
    {
        record("doActionByName", name);
        completions.push_back(onDone);
    }

    void setLocalIp(const std::string& address) override { record("setLocalIp", localIp = address); }
    void requestConfiguration(int key) override { record("requestConfiguration", key); }
    void switchCamera(int cameraIndex) override { record("switchCamera", cameraIndex); }
    void setButtonMelody(int buttonId, int melody) override { record("setButtonMelody", buttonId, melody); }
    void setButtonForwarding(int bid, int fid, int active) override { record("setButtonForwarding", bid, fid, active); }
    void addCall(int callId, Call) override { record("addCall", callId); }
    void loadAllConfigurations() override { record("loadAllConfigurations"); }
    void refreshRegistration() override { record("refreshRegistration"); }
    void handleRegistrationTimeout(int id) override { record("handleRegistrationTimeout", id); }
    void lockForDismission() override { record("lockForDismission"); }

    Call recallGateway() override { return createCall("recallGateway"); }
    Call callDoor(int doorId) override { return createCall("callDoor", doorId); }
    Call callDoorByName(const std::string& name) override { return createCall("callDoorByName", name); }
    Call callCam(int cameraIndex) override { return createCall("callCam", cameraIndex); }
    Call callInternal(int homeStationId) override { return createCall("callInternal", homeStationId); }
    Call callInternalByName(const std::string& name) override { return createCall("callInternalByName", name); }

private:
    template <class... Arguments>
    Call createCall(const char* operation, const Arguments&... arguments)
    {
        record(operation, arguments...);
        return refusesCalls ? nullptr : calls.emplace_back(std::make_shared<FakeCall>());
    }
};

} // namespace test
