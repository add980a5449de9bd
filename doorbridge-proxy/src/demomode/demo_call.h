#pragma once

#include "plex/basestatemachine.h"
#include "statemachine/call/call_events.h"
#include "statemachine/gui_menu/gui_menu_events.h"

#include <atomic>
#include <map>

class GstDemo;

namespace ruv::demo::state {

struct Init : kelo::plex::StateImpl<Init> {};
struct Configure : kelo::plex::StateImpl<Configure> {};
struct PreparingOutgoingCall : kelo::plex::StateImpl<PreparingOutgoingCall> {};
struct OutgoingCall : kelo::plex::StateImpl<OutgoingCall> {};
struct SwitchCamera : kelo::plex::StateImpl<SwitchCamera> {};
struct Shutdown : kelo::plex::StateImpl<Shutdown> {};

/// The pause between two cameras is over.
struct StartSwitchCamera : kelo::plex::EventImpl<StartSwitchCamera> {};

/// The call manager of demonstration mode. A call is a stored video, announced with the events of a real call; the
/// configuration is what the media folders hold. Dispatcher thread only, except for the player's two callbacks.
class DemoCall : public kelo::plex::StateMachineImpl<DemoCall> {
public:
    DemoCall();
    DemoCall(const DemoCall& prototype);
    /// Stops a video that still plays.
    ~DemoCall() override;

    void onEntry(const kelo::plex::Event&) override;

private:
    static constexpr int kNoCamera = -1;

    void setup() override;

    void startCameraCall(const call::event::CameraCall& event);
    void startDoorStationCall(const call::event::DoorStationCall& event);
    void startRecall();
    void startIncomingCall();
    void accept();
    void hangUp();
    void selectCamera(const call::event::SelectCamera& event);
    void startSelectedCamera();
    void release();

    void showCamera(int camera);
    void startPlayer(const std::string& path, call::CallType callType);
    void failCall(call::CallType callType);
    void reportCallEnded();
    void setCurrentCamera(int number);
    void onVideoPlaying(GstDemo& player);
    void onPlayerFinished();

    void configure();
    void readRingtones();
    void readCameras();
    void readDoorStations();
    void setDoorCallMelody(const guimenu::event::DoorCallRingTone& event);

    std::unique_ptr<GstDemo> m_player;
    std::map<int, std::string> m_cameras;
    std::map<int, std::string> m_doorStations;
    std::string m_lastVideo;
    std::atomic<int> m_pendingSwitches = 0;
    int m_doorCallMelody = 1;
    int m_currentCamera = kNoCamera; ///< the number of a camera or of a door station
    int m_requestedCamera = 0;
    std::atomic<bool> m_withAudio = false;
    std::atomic<call::CallType> m_callType = call::CallType::None;
};

} // namespace ruv::demo::state
