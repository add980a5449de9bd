#pragma once

#include "encryption/records.h"

#include <map>
#include <memory>
#include <string>

namespace ruv {

class IBaseCall;

/// The listener of a gateway session. It is called on SipWorker, timehelper and the session's callers, perhaps under
/// the configuration channel's lock, so it should only post.
class ISessionEventFactory {
public:
    virtual ~ISessionEventFactory() = default;

    virtual void startConfigure() = 0;
    virtual void endConfigure() = 0;
    virtual void ringtonesChanged(const std::map<int, std::string>& ringtones) = 0;
    virtual void incomingButtonCall(std::shared_ptr<IBaseCall> call) = 0;
    virtual void incomingInternalCall(std::shared_ptr<IBaseCall> call) = 0;
    /// A call from another panel.
    virtual void incomingMelodyCall(std::shared_ptr<IBaseCall> call) = 0;
    virtual void playRingtone() = 0;
    virtual void newActionElement(const ActionData& action) = 0;
    virtual void newButtonElement(int id, const Button& button) = 0;
    /// `id` is the panel's camera index, counted from 1.
    virtual void newCameraElement(int id, const std::string& name) = 0;
    virtual void newDoorStationElement(int id, const std::string& name) = 0;
    virtual void newHomeStationElement(int id, const std::string& name, int prefixed, const std::string& address,
                                       bool flag) = 0;
    virtual void doorOpenerAutomatic(bool state) = 0;
    virtual void functionKeyUpdate(int key, FUNCTION_TYPE type, const std::string& text) = 0;
    /// The panel's camera index; 0 for no camera.
    virtual void cameraChange(int camera) = 0;
    /// `melody` is -1 for none.
    virtual void floorCall(const std::string& name, const int& melody) = 0;
    virtual void newDoorCallForwardingElement(int id, const Forwarding& forwarding) = 0;
    /// True: an item of the load failed. False: a reload begins, and earlier failures no longer count.
    virtual void getConfigurationFailed(bool result) = 0;
};

} // namespace ruv
