#pragma once

#include "isessioneventfactory.h"
#include "plex/basestatemachine.h"

namespace ruv {

/// Turns each report of a gateway session into one event for the whole tree. Called on any thread; it only posts.
/// Its owner detaches every session before destroying it.
class SessionEvents : public ISessionEventFactory {
public:
    explicit SessionEvents(kelo::plex::StateMachine* connection) : m_connection(connection) {}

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
    kelo::plex::StateMachine* m_connection;
};

} // namespace ruv
