#pragma once

#include "plex/basestatemachine.h"
#include "statemachine/call/call_events.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/event_gate.h"

#include <optional>

namespace ruv::call::state {

/// The call manager: runs one call at a time and keeps the requests that arrive meanwhile. Its second region records
/// whom a recall calls, and rings floor calls. Entered with `connection::event::Success`; dispatcher thread only.
class Call : public kelo::plex::StateMachineImpl<Call> {
public:
    void onEntry(const kelo::plex::Event& entry) override;
    void onExit(const kelo::plex::Event&) override;

private:
    void setup() override;

    void loadTimeout(const std::string& key, std::chrono::milliseconds& timeout);
    void publishFloorCallSetting(const std::string& key);
    void projectChanged();
    void storeFloorCallSettings(const std::string& configuration);

    void startCameraCall(const event::CameraCall& request);
    void startDoorStationCall(const event::DoorStationCall& request);
    void startHomeStationCall(const event::HomeStationCall& request);
    void startRecall();
    std::shared_ptr<IBaseCall> recallDoorStation();
    std::shared_ptr<IBaseCall> recallHomeStation();
    event::CreateOutgoingCall prepareCall(std::shared_ptr<IBaseCall> call, CallType type,
                                          std::chrono::milliseconds timeout);
    void placeOnceAddressIsKnown(const event::CreateOutgoingCall& creation);
    void repairCurrentNetworkIpAddress();

    void keepIncomingButtonCall(const event::IncomingButtonCall& invitation);
    void keepIncomingInternalCall(const event::IncomingInternalCall& invitation);
    void keepDoorStationCall(const event::DoorStationCall& request);
    void keepHomeStationCall(const event::HomeStationCall& request);
    void keepReCall(const event::ReCall& request);
    void rejectRequest();
    void switchGatewayCamera(const event::CameraChangeGWAction& request);
    void onCallReleased();
    void dropKeptRequests();

    void recordLastCall(const kelo::plex::Event& cause);
    void recordStation(CallType type, const event::StationCallEvent& request);
    void playFloorCallRingtone(const event::FloorCall& floorCall);
    int melodyOfButton(const std::string& name) const;
    void clearButtons() { m_buttons.clear(); }
    void addButton(const connection::event::NewButtonElement& element);

    std::shared_ptr<ISession> m_session;
    std::optional<event::IncomingButtonCall> m_pendingIncomingButtonCall;
    std::optional<event::DoorStationCall> m_pendingDoorStationCall;
    std::optional<event::HomeStationCall> m_pendingHomeStationCall;
    std::optional<event::ReCall> m_pendingReCall;
    std::optional<event::IncomingInternalCall> m_pendingIncomingInternalCall;
    std::map<int, Button> m_buttons;
    std::chrono::milliseconds m_cameraCallTimeout{30000};
    std::chrono::milliseconds m_doorCallTimeout{120000};
    std::chrono::milliseconds m_internalCallTimeout{120000};
    CallType m_lastCallType = CallType::None;
    std::string m_lastName; ///< holds over `m_lastId`
    int m_lastId = 0;
    EventGate m_thisEntry; ///< keeps delayed requests away from the next connection
};

} // namespace ruv::call::state
