#include "statemachine/gui_buttons/gui_button_camera.h"

#include "statemachine/call/call_events.h"
#include "statemachine/incomingcall/incomingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "zubchannels/datapoints.h"

namespace ruv::guiButton::state {

using namespace std::chrono_literals;
using kelo::plex::StateImpl;

struct OnConfigure : StateImpl<OnConfigure> {};
struct StartingCameraCall : StateImpl<StartingCameraCall> {};
struct CameraCall : StateImpl<CameraCall> {};
struct StoppingCall : StateImpl<StoppingCall> {};
/// The other side has no camera.
struct OtherCallStandbyOff : StateImpl<OtherCallStandbyOff> {};
struct OtherCallCameraOn : StateImpl<OtherCallCameraOn> {};
struct OtherCallCameraOff : StateImpl<OtherCallCameraOff> {};

struct TriggerCamera : kelo::plex::EventImpl<TriggerCamera> {};

namespace {

constexpr int kDisabledIcon = 1;
constexpr Icons kCameraOffIcons{3, 4};
constexpr Icons kCameraOnIcons{5, 6};

constexpr auto kDoneDelay = 250ms;

} // namespace

GuiButtonCamera::GuiButtonCamera() : StateMachineImpl(CAMERA_BUTTON_CHANNEL, kDisabledIcon) {}

void GuiButtonCamera::setup()
{
    using M = GuiButtonCamera;
    using namespace connection::event;
    using namespace pipeline::event;
    namespace calls = call::event;
    namespace in = incomingcall::event;
    namespace out = outgoingcall::event;

    GuiButton::setup();
    addInitialState(ButtonLogic{});

    // clang-format off
    addTransition(ButtonLogic{}, StartConfigure{},   OnConfigure{}, action(&M::clearCameras));
    addTransition(ButtonLogic{}, NewCameraElement{}, OnConfigure{}, action(&M::restartCameraList));
    addTransition(OnConfigure{}, NewCameraElement{}, OnConfigure{}, action(&M::addCamera));
    addTransition(OnConfigure{}, EndConfigure{},     ButtonLogic{}, action(&M::endRun));

    // A call that comes during a configuration run is followed once the run is over, unless it has ended by then.
    deferEvent(OnConfigure{}, in::Invite{},           false);
    deferEvent(OnConfigure{}, calls::AudioOnlyCall{}, false);
    deferEvent(OnConfigure{}, VideoPlaying{},         false);
    addTransition(OnConfigure{}, Released{}, OnConfigure{}, action(&M::discardDeferredEvents));

    // A run during a call names the camera that the button calls and selects from then on, also if it ends after the
    // call.
    const auto followRuns = [&](const kelo::plex::State& during) {
        addTransition(during, StartConfigure{},   during, action(&M::openRun));
        addTransition(during, NewCameraElement{}, during, action(&M::addCamera));
        addTransition(during, EndConfigure{},     during, action(&M::closeRun));
    };
    followRuns(StartingCameraCall{});
    followRuns(CameraCall{});
    followRuns(StoppingCall{});
    followRuns(StartingOtherCall{});
    followRuns(OtherCallStandbyOff{});
    followRuns(OtherCallCameraOn{});
    followRuns(OtherCallCameraOff{});
    followRuns(WaitForRelease{});

    addTransition(ButtonLogic{},        TriggerCamera{},     StartingCameraCall{}, action(&M::startCameraCall));
    addTransition(ButtonLogic{},        calls::CameraCall{}, StartingCameraCall{}, action(&M::disableButton));
    addTransition(StartingCameraCall{}, out::CallReady{},    CameraCall{},         action(&M::cameraCallReady),
                                                                                   guard(&M::isCameraCall));
    addTransition(StartingCameraCall{}, Released{},          ButtonLogic{},        action(&M::showIdle));
    addTransition(StartingCameraCall{}, out::Rejected{},     ButtonLogic{},        action(&M::showIdle));
    addTransition(CameraCall{},         TriggerCamera{},     StoppingCall{},       action(&M::hangUpCameraCall));
    addTransition(CameraCall{},         Released{},          ButtonLogic{},        action(&M::showIdle));
    addTransition(StoppingCall{},       Released{},          ButtonLogic{},        action(&M::showIdle));

    addTransition(ButtonLogic{},         calls::ReCall{},          StartingOtherCall{},   action(&M::disableButton));
    addTransition(ButtonLogic{},         in::Invite{},             StartingOtherCall{},   action(&M::disableButton));
    addTransition(ButtonLogic{},         calls::DoorStationCall{}, StartingOtherCall{},   action(&M::disableButton));
    addTransition(StartingOtherCall{},   VideoPlaying{},           OtherCallCameraOn{},   action(&M::showCameraOn));
    addTransition(StartingOtherCall{},   calls::AudioOnlyCall{},   OtherCallStandbyOff{}, action(&M::showIdle));
    addTransition(StartingOtherCall{},   Released{},               ButtonLogic{},         action(&M::showIdle));
    addTransition(OtherCallStandbyOff{}, VideoPlaying{},           OtherCallCameraOn{},   action(&M::showCameraOn));
    addTransition(OtherCallStandbyOff{}, TriggerCamera{},          OtherCallCameraOn{},   action(&M::selectCurrentCamera));
    addTransition(OtherCallStandbyOff{}, calls::SelectCamera{},    OtherCallCameraOn{},   action(&M::showCameraOn));
    addTransition(OtherCallStandbyOff{}, Released{},               ButtonLogic{},         action(&M::showIdle));
    addTransition(OtherCallCameraOn{},   TriggerCamera{},          OtherCallCameraOff{},  action(&M::videoOff));
    addTransition(OtherCallCameraOn{},   calls::HangUp{},          WaitForRelease{},      action(&M::disableButton));
    addTransition(OtherCallCameraOn{},   Released{},               ButtonLogic{},         action(&M::showIdle));
    addTransition(OtherCallCameraOff{},  TriggerCamera{},          OtherCallCameraOn{},   action(&M::videoOn));
    addTransition(OtherCallCameraOff{},  calls::SelectCamera{},    OtherCallCameraOn{},   action(&M::showCameraOn));
    addTransition(OtherCallCameraOff{},  Released{},               ButtonLogic{},         action(&M::showIdle));
    addTransition(WaitForRelease{},      Released{},               ButtonLogic{},         action(&M::showIdle));
    // clang-format on
}

void GuiButtonCamera::onExit(const kelo::plex::Event& event)
{
    discardDeferredEvents();
    m_runOpen = false; // the connection has taken it along
    GuiButton::onExit(event);
    localEvent(event::Disable(getChannelId()));
}

void GuiButtonCamera::doAction()
{
    localEvent(TriggerCamera{});
}

void GuiButtonCamera::clearCameras()
{
    disableButton();
    forgetCameras();
}

void GuiButtonCamera::forgetCameras()
{
    m_cameras.clear();
}

void GuiButtonCamera::openRun()
{
    forgetCameras();
    m_runOpen = true;
}

void GuiButtonCamera::closeRun()
{
    m_runOpen = false;
}

void GuiButtonCamera::endRun()
{
    closeRun();
    showIdle();
}

/// Unless a run that began during the call goes on.
void GuiButtonCamera::restartCameraList(const connection::event::NewCameraElement& camera)
{
    if (m_runOpen)
        disableButton();
    else
        clearCameras();
    addCamera(camera);
}

void GuiButtonCamera::addCamera(const connection::event::NewCameraElement& camera)
{
    if (m_cameras.empty())
        m_currentCamera = camera.m_id;
    m_cameras[camera.m_id] = camera.m_name;
}

void GuiButtonCamera::showIdle()
{
    if (m_cameras.empty()) {
        localEvent(event::Disable(getChannelId()));
        return;
    }
    setIcons(kCameraOffIcons);
    localEvent(event::Enable(getChannelId()));
    localEvent(event::Done(getChannelId()));
}

void GuiButtonCamera::showCameraOn()
{
    setIcons(kCameraOnIcons);
    localEvent(event::Enable(getChannelId()));
}

void GuiButtonCamera::disableButton()
{
    dispatchEvent(event::Disable(getChannelId()));
}

void GuiButtonCamera::startCameraCall()
{
    dispatchEvent(call::event::CameraCall(m_currentCamera));
}

void GuiButtonCamera::cameraCallReady()
{
    setIcons(kCameraOnIcons);
    postDone();
    localEvent(event::Enable(getChannelId()));
}

void GuiButtonCamera::hangUpCameraCall()
{
    dispatchEvent(call::event::HangUp{});
}

bool GuiButtonCamera::isCameraCall(const outgoingcall::event::CallReady& ready) const
{
    return ready.callType == call::CallType::Camera;
}

void GuiButtonCamera::selectCurrentCamera()
{
    setIcons(kCameraOnIcons);
    dispatchEvent(call::event::SelectCamera(m_currentCamera));
    postDoneAfter(kDoneDelay);
}

void GuiButtonCamera::videoOn()
{
    setIcons(kCameraOnIcons);
    postDoneAfter(kDoneDelay);
    dispatchEvent(event::VideoStreamOn{});
}

void GuiButtonCamera::videoOff()
{
    setIcons(kCameraOffIcons);
    postDoneAfter(kDoneDelay);
    dispatchEvent(event::VideoStreamOff{});
}

} // namespace ruv::guiButton::state
