#include "statemachine/gui_display/gui_display.h"

#include "plex/dsc/dsc_events.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/gui_display/gui_display_events.h"
#include "statemachine/outgoingcall/outgoingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"

#include <algorithm>

namespace ruv::guidisplay::state {

using namespace std::chrono_literals;
using kelo::plex::StateImpl;

// The call
struct Idle : StateImpl<Idle> {};
struct Incoming : StateImpl<Incoming> {};
struct Busy : StateImpl<Busy> {};
struct WaitForRecall : StateImpl<WaitForRecall> {};
struct Recalling : StateImpl<Recalling> {};
struct Recall : StateImpl<Recall> {};
struct Configure : StateImpl<Configure> {};
struct CameraCalling : StateImpl<CameraCalling> {};
struct Camera : StateImpl<Camera> {};
struct DoorStationCalling : StateImpl<DoorStationCalling> {};
struct DoorStationCall : StateImpl<DoorStationCall> {};
struct HomeStationCalling : StateImpl<HomeStationCalling> {};
struct HomeStationCall : StateImpl<HomeStationCall> {};

// The video
struct VideoStreamOff : StateImpl<VideoStreamOff> {};
struct VideoStreamToOn : StateImpl<VideoStreamToOn> {};
struct VideoStreamOn : StateImpl<VideoStreamOn> {};
struct VideoStreamDisabled : StateImpl<VideoStreamDisabled> {}; ///< the user has switched the picture off

struct StateIndependend : StateImpl<StateIndependend> {};

namespace {

constexpr auto kBusyTime = 5000ms;
constexpr auto kFloorCallTime = 5000ms;
constexpr auto kVideoSettleTime = 1500ms;

using M = GuiDisplay;
namespace button = guiButton::event;
namespace calls = call::event;
namespace config = connection::event;
namespace incoming = incomingcall::event;
namespace media = pipeline::event;
namespace outgoing = outgoingcall::event;

} // namespace

void GuiDisplay::setup()
{
    addInitialState(Idle{});
    addInitialState(VideoStreamOff{});
    addInitialState(StateIndependend{});

    addCallTransitions();
    addOutgoingCallTransitions();
    addVideoTransitions();

    // clang-format off
    addTransition(StateIndependend{}, calls::FloorCall{},        StateIndependend{}, action(&M::onFloorCall));
    addTransition(StateIndependend{}, event::FloorCallTimeout{}, StateIndependend{}, action(&M::onFloorCallTimeout));
    addTransition(StateIndependend{}, button::RecallEnd{},       StateIndependend{}, action(&M::onRecallEnd));
    addTransition(StateIndependend{}, calls::CameraChange{},     StateIndependend{}, action(&M::onCameraChange));

    // The names follow every configuration run, also one that comes during a call.
    addTransition(StateIndependend{}, config::StartConfigure{},        StateIndependend{}, action(&M::clearNames));
    addTransition(StateIndependend{}, config::NewCameraElement{},      StateIndependend{}, action(&M::onNewCameraElement));
    addTransition(StateIndependend{}, config::NewDoorStationElement{}, StateIndependend{}, action(&M::onNewDoorStationElement));
    addTransition(StateIndependend{}, config::NewHomeStationElement{}, StateIndependend{}, action(&M::onNewHomeStationElement));
    // clang-format on
}

void GuiDisplay::addCallTransitions()
{
    // clang-format off
    addTransition(Idle{},          incoming::Invite{},   Incoming{},      action(&M::onInvite));
    addTransition(Busy{},          incoming::Invite{},   Incoming{},      action(&M::onInvite));
    addTransition(WaitForRecall{}, incoming::Invite{},   Incoming{},      action(&M::onInvite));
    addTransition(Incoming{},      media::Released{},    WaitForRecall{}, action(&M::showWaitForRecall));
    addTransition(WaitForRecall{}, button::RecallEnd{},  Idle{},          action(&M::showIdle));
    addTransition(Incoming{},      incoming::Accepted{}, Incoming{},      action(&M::onAccepted));
    addTransition(Incoming{},      incoming::Rejected{}, Busy{},          action(&M::showBusy));

    addTransition(Idle{},          calls::ReCall{},       Recalling{},     action(&M::onReCall));
    addTransition(Busy{},          calls::ReCall{},       Recalling{},     action(&M::onReCall));
    addTransition(WaitForRecall{}, calls::ReCall{},       Recalling{},     action(&M::onReCall));
    addTransition(Recalling{},     outgoing::Rejected{},  Busy{},          action(&M::showBusy));
    addTransition(Recalling{},     media::Released{},     Idle{},          action(&M::showIdle));
    addTransition(Recalling{},     calls::ReCallType{},   Recalling{},     action(&M::onReCallType));
    addTransition(Recalling{},     outgoing::CallReady{}, Recall{},        action(&M::showRecall));
    addTransition(Recall{},        media::Released{},     WaitForRecall{}, action(&M::showWaitForRecall));
    addTransition(Busy{},          BusyRelease{},         Idle{},          action(&M::showIdle));

    addTransition(Idle{},      config::StartConfigure{}, Configure{}, action(&M::showConfigure));
    addTransition(Configure{}, config::EndConfigure{},   Idle{},      action(&M::onEndConfigure));

    // A call that comes during a configuration run is shown once the run is over, as if it had come just after it;
    // one that has ended unanswered by then leaves nothing.
    addTransition(Configure{}, incoming::Invite{},   Configure{}, action(&M::holdRingingCall));
    addTransition(Configure{}, incoming::Accepted{}, Configure{}, action(&M::holdAnsweredCall));
    addTransition(Configure{}, media::Released{},    Configure{}, action(&M::dropHeldCall), guard(&M::isHeldCallUnanswered));
    deferEvent(Configure{}, incoming::Invite{},   false);
    deferEvent(Configure{}, incoming::Accepted{}, false);
    deferEvent(Configure{}, incoming::Rejected{}, false);
    deferEvent(Configure{}, media::Released{},    false);
    deferEvent(Configure{}, button::RecallEnd{},  false);
    // clang-format on
}

void GuiDisplay::addOutgoingCallTransitions()
{
    // clang-format off
    addTransition(Busy{},          calls::CameraCall{},   CameraCalling{}, action(&M::onCameraCall));
    addTransition(Idle{},          calls::CameraCall{},   CameraCalling{}, action(&M::onCameraCall));
    addTransition(WaitForRecall{}, calls::CameraCall{},   CameraCalling{}, action(&M::onCameraCall));
    addTransition(CameraCalling{}, media::Released{},     Idle{},          action(&M::showIdle));
    addTransition(CameraCalling{}, outgoing::Rejected{},  Busy{},          action(&M::showBusy));
    addTransition(CameraCalling{}, outgoing::CallReady{}, Camera{},        action(&M::showCamera));

    addTransition(Camera{}, media::Released{}, WaitForRecall{}, action(&M::showWaitForRecall), guard(&M::isRecallPending));
    addTransition(Camera{}, media::Released{}, Idle{},          action(&M::showIdle),          guard(&M::isNoRecallPending));

    addTransition(Busy{},               calls::DoorStationCall{}, DoorStationCalling{}, action(&M::onDoorStationCall));
    addTransition(Idle{},               calls::DoorStationCall{}, DoorStationCalling{}, action(&M::onDoorStationCall));
    addTransition(WaitForRecall{},      calls::DoorStationCall{}, DoorStationCalling{}, action(&M::onDoorStationCall));
    addTransition(DoorStationCalling{}, media::Released{},        Idle{},               action(&M::showIdle));
    addTransition(DoorStationCalling{}, outgoing::Rejected{},     Busy{},               action(&M::showBusy));
    addTransition(DoorStationCalling{}, outgoing::CallReady{},    DoorStationCall{},    action(&M::showDoorStationCall));
    addTransition(DoorStationCall{},    media::Released{},        WaitForRecall{},      action(&M::showWaitForRecall));

    addTransition(Busy{},               calls::HomeStationCall{}, HomeStationCalling{}, action(&M::onHomeStationCall));
    addTransition(Idle{},               calls::HomeStationCall{}, HomeStationCalling{}, action(&M::onHomeStationCall));
    addTransition(WaitForRecall{},      calls::HomeStationCall{}, HomeStationCalling{}, action(&M::onHomeStationCall));
    addTransition(HomeStationCalling{}, media::Released{},        Idle{},               action(&M::showIdle));
    addTransition(HomeStationCalling{}, outgoing::Rejected{},     Busy{},               action(&M::showBusy));
    addTransition(HomeStationCalling{}, outgoing::CallReady{},    HomeStationCall{},    action(&M::showHomeStationCall));
    addTransition(HomeStationCall{},    media::Released{},        WaitForRecall{},      action(&M::showWaitForRecall));
    // clang-format on
}

void GuiDisplay::addVideoTransitions()
{
    // clang-format off
    addTransition(VideoStreamOff{},      media::VideoPlaying{},   VideoStreamToOn{}, action(&M::onVideoPlaying));
    addTransition(VideoStreamDisabled{}, button::VideoStreamOn{}, VideoStreamOn{},   action(&M::showVideo));
    addTransition(VideoStreamDisabled{}, media::Shutdown{},       VideoStreamOff{});
    addTransition(VideoStreamDisabled{}, calls::SelectCamera{},   VideoStreamOff{});

    addTransition(VideoStreamToOn{}, event::VideoStreamOnDelayed{}, VideoStreamOn{}, action(&M::showVideo));
    addTransition(VideoStreamToOn{}, media::Shutdown{},             VideoStreamOff{});
    addTransition(VideoStreamToOn{}, media::VideoPaused{},          VideoStreamOff{});
    addTransition(VideoStreamToOn{}, button::VideoStreamOff{},      VideoStreamDisabled{});
    addTransition(VideoStreamToOn{}, calls::SelectCamera{},         VideoStreamOff{});

    addTransition(VideoStreamOn{}, button::VideoStreamOff{}, VideoStreamDisabled{}, action(&M::hideVideo));
    addTransition(VideoStreamOn{}, media::Shutdown{},        VideoStreamOff{},      action(&M::hideVideo));
    addTransition(VideoStreamOn{}, calls::SelectCamera{},    VideoStreamOff{},      action(&M::hideVideo));
    addTransition(VideoStreamOn{}, media::VideoPaused{},     VideoStreamOff{},      action(&M::hideVideo));

    // A `VideoPlaying` may still follow the last `Shutdown`, as when a camera is chosen just after the media failed.
    addTransition(VideoStreamToOn{}, media::Released{}, VideoStreamOff{});
    addTransition(VideoStreamOn{},   media::Released{}, VideoStreamOff{}, action(&M::hideVideo));
    // clang-format on
}

void GuiDisplay::onEntry(const kelo::plex::Event&)
{
    showIdle();
    hideVideo();
    m_recallPending = false;
    m_cameraIndex = kNoCameraIndex;
    m_recallKind = RecallKind::None;

    // The time-outs that fell due while this machine was not active are lost.
    if (m_floorCallCount > 0) {
        m_floorCallCount = 0;
        write(DisplayValue::FloorCall, "");
    }
}

void GuiDisplay::onExit(const kelo::plex::Event&)
{
    discardDeferredEvents();
    setDisplayState(DisplayStateCode::Stopped);
}

void GuiDisplay::onInvite(const incoming::Invite& invite)
{
    m_peerName = invite.name;
    write(DisplayValue::PeerName, m_peerName);
    setDisplayState(call::isInternalCaller(invite.callType) ? DisplayStateCode::IncomingInternalCall
                                                            : DisplayStateCode::IncomingDoorCall);
}

void GuiDisplay::onAccepted(const incoming::Accepted& accepted)
{
    setDisplayState(call::isInternalCaller(accepted.callType) ? DisplayStateCode::InternalCall
                                                              : DisplayStateCode::DoorCall);
    setCameraIndex(accepted.cameraIndex);
}

void GuiDisplay::showIdle()
{
    write(DisplayValue::PeerName, "");
    setDisplayState(DisplayStateCode::Idle);
}

void GuiDisplay::showBusy()
{
    setDisplayState(DisplayStateCode::Busy);
    dispatchEventDelayed(BusyRelease{}, kBusyTime);
}

void GuiDisplay::showWaitForRecall()
{
    m_recallPending = true;
    dispatchEvent(button::RestRecallTimer{});
    setDisplayState(DisplayStateCode::WaitForRecall);
}

void GuiDisplay::onReCallType(const calls::ReCallType& recall)
{
    if (recall.callType == call::CallType::None)
        return;
    write(DisplayValue::PeerName, m_peerName);
    m_recallPending = false;
    const bool homeStation = recall.callType == call::CallType::HomeStation;
    m_recallKind = homeStation ? RecallKind::HomeStation : RecallKind::DoorStation;
    setDisplayState(homeStation ? DisplayStateCode::CallingHomeStation : DisplayStateCode::CallingDoorStation);
}

void GuiDisplay::showRecall()
{
    setDisplayState(m_recallKind == RecallKind::HomeStation ? DisplayStateCode::InternalCall
                                                            : DisplayStateCode::DoorCall);
}

void GuiDisplay::clearNames()
{
    m_cameraNames.clear();
    m_doorStationNames.clear();
    m_homeStationNames.clear();
}

void GuiDisplay::onNewCameraElement(const config::NewCameraElement& camera)
{
    m_cameraNames[camera.m_id] = camera.m_name;
}

void GuiDisplay::onNewDoorStationElement(const config::NewDoorStationElement& station)
{
    m_doorStationNames[station.m_id] = station.m_name;
}

void GuiDisplay::onNewHomeStationElement(const config::NewHomeStationElement& station)
{
    m_homeStationNames[station.m_id] = station.m_name;
}

void GuiDisplay::showConfigure()
{
    m_heldCall = HeldCall::None;
    setDisplayState(DisplayStateCode::Configure);
}

/// Forgets a call that has ended unanswered during the run. Its release is kept all the same, and replays to no effect.
void GuiDisplay::dropHeldCall()
{
    discardDeferredEvents();
    m_heldCall = HeldCall::None;
}

void GuiDisplay::onEndConfigure()
{
    // The camera index of a call that is kept has been written already.
    if (m_cameraNames.size() == 1 && m_heldCall == HeldCall::None)
        setCameraIndex(0);
    showIdle();
}

void GuiDisplay::onCameraCall(const calls::CameraCall& request)
{
    if (const auto camera = m_cameraNames.find(request.camera); camera != m_cameraNames.end())
        write(DisplayValue::PeerName, camera->second);
    setDisplayState(DisplayStateCode::CameraCalling);
}

void GuiDisplay::onDoorStationCall(const calls::DoorStationCall& request)
{
    showStationName(m_doorStationNames, request);
    setDisplayState(DisplayStateCode::CallingDoorStation);
}

void GuiDisplay::onHomeStationCall(const calls::HomeStationCall& request)
{
    showStationName(m_homeStationNames, request);
    setDisplayState(DisplayStateCode::CallingHomeStation);
}

void GuiDisplay::showStationName(const Names& names, const calls::StationCallEvent& request)
{
    const auto station =
        request.id < 0 ? std::ranges::find(names, request.name, &Names::value_type::second) : names.find(request.id);
    if (station == names.end())
        return;
    m_peerName = station->second;
    write(DisplayValue::PeerName, m_peerName);
}

void GuiDisplay::onVideoPlaying()
{
    dispatchEventDelayed(event::VideoStreamOnDelayed{}, kVideoSettleTime);
}

void GuiDisplay::showVideo()
{
    if (m_videoShown)
        return;
    m_videoShown = true;
    write(DisplayValue::VideoShown, "1");
}

void GuiDisplay::hideVideo()
{
    m_videoShown = false;
    write(DisplayValue::VideoShown, "0");
}

void GuiDisplay::onFloorCall(const calls::FloorCall& floorCall)
{
    dispatchEvent(button::RecallEnd{});
    write(DisplayValue::FloorCall, floorCall.name);
    ++m_floorCallCount;
    dispatchEventDelayed(event::FloorCallTimeout{}, kFloorCallTime);
}

void GuiDisplay::onFloorCallTimeout()
{
    m_floorCallCount = std::max(m_floorCallCount - 1, 0);
    if (m_floorCallCount == 0)
        write(DisplayValue::FloorCall, "");
}

void GuiDisplay::setDisplayState(DisplayStateCode code)
{
    write(DisplayValue::State, std::to_string(static_cast<int>(code)));
}

void GuiDisplay::setCameraIndex(std::uint32_t index)
{
    if (index == m_cameraIndex)
        return;
    m_cameraIndex = index;
    write(DisplayValue::CameraIndex, std::to_string(index));
}

void GuiDisplay::write(DisplayValue datapoint, const std::string& text)
{
    dispatchEvent(kelo::dsc::event::SetValue{datapoint, text});
}

} // namespace ruv::guidisplay::state
