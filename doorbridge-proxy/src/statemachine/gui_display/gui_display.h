#pragma once

#include "plex/basestatemachine.h"
#include "statemachine/call/call_events.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/incomingcall/incomingcall_events.h"
#include "zubchannels/datapoints.h"

#include <map>

namespace ruv::guidisplay::state {

/// Follows the calls and keeps the data points of the display channel up to date. It starts nothing itself.
/// Dispatcher thread only.
class GuiDisplay : public kelo::plex::StateMachineImpl<GuiDisplay> {
public:
    void onEntry(const kelo::plex::Event& event) override;
    void onExit(const kelo::plex::Event& event) override;

protected:
    void setup() override;

private:
    using Names = std::map<int, std::string>;

    enum class RecallKind { None, DoorStation, HomeStation };
    enum class HeldCall { None, Ringing, Answered }; ///< of a call that comes during a configuration run

    static constexpr auto kNoCameraIndex = static_cast<std::uint32_t>(-1);

    void addCallTransitions();
    void addOutgoingCallTransitions();
    void addVideoTransitions();

    void onInvite(const incomingcall::event::Invite& invite);
    void onAccepted(const incomingcall::event::Accepted& accepted);
    void showIdle();
    void showBusy();

    void showWaitForRecall();
    void onReCall() { m_recallPending = false; }
    void onReCallType(const call::event::ReCallType& recall);
    void showRecall();
    void onRecallEnd() { m_recallPending = false; }
    bool isRecallPending() const { return m_recallPending; }
    bool isNoRecallPending() const { return !m_recallPending; }

    void showConfigure();
    void holdRingingCall() { m_heldCall = HeldCall::Ringing; }
    void holdAnsweredCall() { m_heldCall = HeldCall::Answered; }
    bool isHeldCallUnanswered() const { return m_heldCall != HeldCall::Answered; }
    void dropHeldCall();
    void clearNames();
    void onNewCameraElement(const connection::event::NewCameraElement& camera);
    void onNewDoorStationElement(const connection::event::NewDoorStationElement& station);
    void onNewHomeStationElement(const connection::event::NewHomeStationElement& station);
    void onEndConfigure();

    void onCameraCall(const call::event::CameraCall& request);
    void onDoorStationCall(const call::event::DoorStationCall& request);
    void onHomeStationCall(const call::event::HomeStationCall& request);
    void showCamera() { setDisplayState(DisplayStateCode::Camera); }
    void showDoorStationCall() { setDisplayState(DisplayStateCode::DoorCall); }
    void showHomeStationCall() { setDisplayState(DisplayStateCode::InternalCall); }
    void showStationName(const Names& names, const call::event::StationCallEvent& request);

    void onVideoPlaying();
    void showVideo();
    void hideVideo();
    void onCameraChange(const call::event::CameraChange& change) { setCameraIndex(change.camera); }

    void onFloorCall(const call::event::FloorCall& floorCall);
    void onFloorCallTimeout();

    void setDisplayState(DisplayStateCode code);
    void setCameraIndex(std::uint32_t index);
    void write(DisplayValue datapoint, const std::string& text);

    Names m_cameraNames;
    Names m_doorStationNames;
    Names m_homeStationNames;
    std::string m_peerName;       ///< the last caller or station called, whom a recall reaches; never a camera
    bool m_recallPending = false; ///< outlasts a camera call that is made within the recall window
    bool m_videoShown = false;
    HeldCall m_heldCall = HeldCall::None;
    std::uint32_t m_cameraIndex = kNoCameraIndex; ///< as last written
    RecallKind m_recallKind = RecallKind::None;
    int m_floorCallCount = 0; ///< floor calls whose display time is still running
};

} // namespace ruv::guidisplay::state
