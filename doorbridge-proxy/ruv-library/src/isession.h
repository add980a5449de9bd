#pragma once

#include "ibasecall.h"

#include <functional>
#include <memory>
#include <string>

namespace ruv {

class GatewayEvents;
class ISessionEventFactory;

enum SESSION_FAILURE : int { FAILURE_TIMEOUT = 0, FAILURE_WRONG_CREDENTIALS = 1, FAILURE_REFUSED = 2 };

enum SESSION_STATE : int {
    STATE_UNREGISTERED = 0,
    STATE_ON_REGISTRATION = 1,
    STATE_REGISTERED = 2,
    STATE_CONFIGURED = 3,
    STATE_CONNECTION_LOST = 4,
    STATE_ON_UNREGISTRATION = 5,
    STATE_REGISTRATION_TIMEOUT = 6,
};

/// The keys of `ISession::requestConfiguration`, in the order in which a full load asks for the items.
enum CONFIGURATION_ITEM : int {
    ITEM_CAMERAS = 1,
    ITEM_RING_TONES = 3,
    ITEM_BELL_BUTTONS = 4,
    ITEM_DOOR_AUTOMATIC_STATE = 5,
    ITEM_DOOR_STATIONS = 6,
    ITEM_ACTIONS = 7,
    ITEM_ACTUAL_CAMERA = 8,
    ITEM_FUNCTION_KEY_1 = 9,
    ITEM_FUNCTION_KEY_2 = 10,
    ITEM_HOME_STATIONS = 12,
    ITEM_FORWARDINGS = 13,
};

/// One session with the door-communication gateway: registration, configuration, actions and calls.
///
/// Callbacks run on whichever thread caused them (SipWorker, timehelper or the caller's), so they should only post,
/// and must not release the session. None runs once the session is destroyed.
class ISession {
public:
    using Callback = std::function<void()>;
    using FailureCallback = std::function<void(SESSION_FAILURE)>;
    using Completion = std::function<void(bool)>;

    virtual ~ISession() = default;

    /// The listener is not owned. It must outlive the session, or be replaced by null first.
    virtual void setEventFactory(ISessionEventFactory* factory) = 0;

    /// The owner keeps the timers. `onUpdateRegistration` asks it to schedule `refreshRegistration`;
    /// `onUpdateRegistrationTimeout` follows each REGISTER and asks it to schedule `handleRegistrationTimeout`.
    virtual void doRegister(Callback onSuccess, FailureCallback onFailure, Callback onUpdateRegistration,
                            Callback onUpdateRegistrationTimeout) = 0;
    /// Ends the calls, waits for running requests, then unregisters.
    virtual void doUnregister(Callback onUnregistered) = 0;

    /// A `SESSION_STATE`.
    virtual int getState() = 0;
    /// Differs from registration to registration; -1 before the first.
    virtual int getRegisterId() = 0;
    virtual std::string getUser() = 0;
    virtual std::string getGatewayIp() = 0;
    /// Null in a direct-IP session.
    virtual GatewayEvents* getGatewayEvents() = 0;

    /// Reloads one `CONFIGURATION_ITEM`.
    virtual void requestConfiguration(int key) = 0;
    virtual void doAction(int actionType, Completion onDone, int id) = 0;
    /// An unknown name completes with false before this returns.
    virtual void doActionByName(const std::string& name, Completion onDone) = 0;
    virtual bool getGatewayStatusFlag() = 0;

    virtual void setOnConfigChanged(std::function<void(int)> callback) = 0;
    virtual void setOnUnregistered(Callback callback) = 0;
    virtual void setOnIncomingCall(std::function<void(std::shared_ptr<IBaseCall>)> callback) = 0;
    virtual void setOnConnectionLost(Callback callback) = 0;
    virtual void setOnReconnect(Callback callback) = 0;

    // These create a call, or return null for an unknown target. The caller dials it and enters it with `addCall`.
    virtual std::shared_ptr<IBaseCall> recallGateway() = 0;
    virtual std::shared_ptr<IBaseCall> callDoor(int doorId) = 0;
    virtual std::shared_ptr<IBaseCall> callDoorByName(const std::string& name) = 0;
    virtual std::shared_ptr<IBaseCall> callCam(int cameraIndex) = 0;
    /// Reloads the home stations first, which blocks for up to 4 s.
    virtual std::shared_ptr<IBaseCall> callInternal(int homeStationId) = 0;
    virtual std::shared_ptr<IBaseCall> callInternalByName(const std::string& name) = 0;

    /// Camera indexes are the panel's, counted from 1.
    virtual void switchCamera(int cameraIndex) = 0;
    virtual void setButtonMelody(int buttonId, int melody) = 0;
    virtual void addCall(int callId, std::shared_ptr<IBaseCall> call) = 0;
    virtual void loadAllConfigurations() = 0;
    virtual void refreshRegistration() = 0;
    /// The answer to the last REGISTER is due.
    virtual void handleRegistrationTimeout(int registerId) = 0;

    /// The address in our offers and From headers; "127.0.0.1" while none is known.
    virtual std::string getLocalIp() = 0;
    virtual void setLocalIp(const std::string& address) = 0;

    virtual void setButtonForwarding(int bid, int fid, int active) = 0;
    virtual void setOnForwardingsChanged(Callback callback) = 0;
    virtual void setOnRegistrationRefreshed(Callback callback) = 0;
    /// From now on the configuration channel refuses new requests.
    virtual void lockForDismission() = 0;
};

} // namespace ruv
