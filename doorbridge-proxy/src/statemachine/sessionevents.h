#pragma once

#include "isessioneventfactory.h"
#include "statemachine/event_gate.h"

namespace ruv {

/// Turns each report of a gateway session into one event for the whole tree. Called on any thread; it only posts.
/// Its owner detaches every session before destroying it.
///
/// It posts through the gate of the session it serves, so that nothing a released session has reported, however
/// late it falls due, reaches the machines of the next one.
class SessionEvents : public ISessionEventFactory {
public:
    /// Dispatcher thread only, while no session reports to the bridge: before the next session is given it.
    void serve(EventSender session) { m_connection = std::move(session); }

    void startConfigure() override;
    void endConfigure() override;
    void ringtonesChanged(const std::map<int, std::string>& ringtones) override;
    void incomingButtonCall(std::shared_ptr<IBaseCall> call) override;
    void incomingInternalCall(std::shared_ptr<IBaseCall> call) override;
    void incomingMelodyCall(std::shared_ptr<IBaseCall> call) override;
    void playRingtone() override;
    void newActionElement(const ActionData& action) override;
    void newButtonElement(int id, const Button& button) override;
    void newCameraElement(int id, const std::string& name) override;
    void newDoorStationElement(int id, const std::string& name) override;
    void newHomeStationElement(int id, const std::string& name, int prefixed, const std::string& address,
                               bool flag) override;
    void doorOpenerAutomatic(bool state) override;
    void functionKeyUpdate(int key, FUNCTION_TYPE type, const std::string& text) override;
    void cameraChange(int camera) override;
    void floorCall(const std::string& name, const int& melody) override;
    void newDoorCallForwardingElement(int id, const Forwarding& forwarding) override;
    void getConfigurationFailed(bool result) override;

private:
    EventSender m_connection; ///< to the connection machine, on behalf of the session served
};

} // namespace ruv
