#include "demomode/demo_call.h"

#include "demomode/demo_media.h"
#include "demomode/gst_demo.h"
#include "statemachine/action/action_events.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/incomingcall/incomingcall_events.h"
#include "statemachine/melody_downloader/melody_downloader_events.h"
#include "statemachine/outgoingcall/outgoingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "statemachine/ringtone/ringtone_events.h"
#include "tracing.h"

#include <algorithm>
#include <utility>

namespace ruv::demo::state {

using namespace std::chrono_literals;
using call::CallType;

namespace {

constexpr auto kCameraSwitchPause = 2000ms;
constexpr auto kConfigurationTime = 250ms;
constexpr double kFullVolume = 1.0;
constexpr int kCallingStation = 1;
constexpr int kRingingFavoriteKey = 2;

} // namespace

DemoCall::DemoCall() = default;

DemoCall::DemoCall(const DemoCall& prototype) : StateMachineImpl(prototype) {}

// Before any other member, since its callbacks use them.
DemoCall::~DemoCall()
{
    m_player.reset();
}

void DemoCall::setup()
{
    using namespace call::event;
    using connection::event::StartConfigure;
    using guimenu::event::DoorCallRingTone;
    using incomingcall::event::AcceptCall;
    using pipeline::event::Closed;
    using pipeline::event::Released;
    using pipeline::event::VideoPlaying;

    addInitialState(Init{});
    addInitialState(Configure{});

    // clang-format off
    addTransition(Init{},                  CameraCall{},         PreparingOutgoingCall{}, action(&DemoCall::startCameraCall));
    addTransition(Init{},                  DoorStationCall{},    PreparingOutgoingCall{}, action(&DemoCall::startDoorStationCall));
    addTransition(Init{},                  ReCall{},             PreparingOutgoingCall{}, action(&DemoCall::startRecall));
    addTransition(Init{},                  IncomingButtonCall{}, PreparingOutgoingCall{}, action(&DemoCall::startIncomingCall));
    addTransition(PreparingOutgoingCall{}, VideoPlaying{},       OutgoingCall{});
    addTransition(PreparingOutgoingCall{}, Closed{},             Shutdown{},              action(&DemoCall::release));
    addTransition(OutgoingCall{},          HangUp{},             OutgoingCall{},          action(&DemoCall::hangUp));
    addTransition(OutgoingCall{},          Closed{},             Shutdown{},              action(&DemoCall::release));
    addTransition(OutgoingCall{},          AcceptCall{},         OutgoingCall{},          action(&DemoCall::accept));
    addTransition(OutgoingCall{},          SelectCamera{},       SwitchCamera{},          action(&DemoCall::selectCamera));
    addTransition(SwitchCamera{},          StartSwitchCamera{},  OutgoingCall{},          action(&DemoCall::startSelectedCamera));
    addTransition(SwitchCamera{},          Closed{},             Shutdown{},              action(&DemoCall::release));
    addTransition(Shutdown{},              Released{},           Init{});

    addTransition(Configure{},             StartConfigure{},     Configure{},             action(&DemoCall::configure));
    addTransition(Configure{},             DoorCallRingTone{},   Configure{},             action(&DemoCall::setDoorCallMelody));

    deferEvent(PreparingOutgoingCall{}, SelectCamera{},              false);
    deferEvent(PreparingOutgoingCall{}, HangUp{},                    false);
    deferEvent(PreparingOutgoingCall{}, AcceptCall{},                false);
    deferEvent(PreparingOutgoingCall{}, pipeline::event::Shutdown{}, false);
    deferEvent(SwitchCamera{},          HangUp{},                    false);
    deferEvent(SwitchCamera{},          AcceptCall{},                false);
    // clang-format on
}

void DemoCall::onEntry(const kelo::plex::Event&)
{
    m_currentCamera = kNoCamera;
}

void DemoCall::startCameraCall(const call::event::CameraCall& event)
{
    m_withAudio = false;
    showCamera(event.camera);
}

void DemoCall::startDoorStationCall(const call::event::DoorStationCall& event)
{
    const auto station = std::ranges::find_if(m_doorStations, [&](const auto& entry) {
        return event.id > 0 ? entry.first == event.id : entry.second == event.name;
    });
    if (station == m_doorStations.end()) {
        failCall(CallType::DoorStation);
        return;
    }
    m_withAudio = true;
    startPlayer(kDoorVideos.pathOf(station->second), CallType::DoorStation);
    setCurrentCamera(station->first);
}

void DemoCall::startRecall()
{
    dispatchEvent(call::event::ReCall(true));
    m_withAudio = true;
    if (m_lastVideo.empty())
        failCall(CallType::Recall);
    else
        startPlayer(m_lastVideo, CallType::Recall);
}

void DemoCall::startIncomingCall()
{
    m_withAudio = false;
    const auto station = m_doorStations.find(kCallingStation);
    if (station == m_doorStations.end()) {
        failCall(CallType::Incoming);
        return;
    }
    dispatchEvent(incomingcall::event::Invite(station->second, CALLER_DOOR_STATION));
    dispatchEvent(ringtone::event::Play(m_doorCallMelody));
    startPlayer(kDoorVideos.pathOf(station->second), CallType::Incoming);
    setCurrentCamera(kCallingStation);
}

void DemoCall::accept()
{
    dispatchEvent(ringtone::event::Stop{});
    dispatchEvent(incomingcall::event::Accepted(m_currentCamera, CALLER_DOOR_STATION));
    m_player->setVolume(kFullVolume);
}

void DemoCall::hangUp()
{
    m_player->stop();
}

void DemoCall::selectCamera(const call::event::SelectCamera& event)
{
    // Counted before the stop, so that the finished callback sees it.
    ++m_pendingSwitches;
    m_requestedCamera = event.camera;
    dispatchEvent(pipeline::event::VideoPaused{});
    m_player->stop();
}

void DemoCall::startSelectedCamera()
{
    showCamera(m_requestedCamera);
}

void DemoCall::release()
{
    m_player.reset();
    dispatchEvent(pipeline::event::Released(m_callType));
}

void DemoCall::showCamera(int camera)
{
    const auto found = m_cameras.find(camera);
    if (found == m_cameras.end()) {
        failCall(CallType::Camera);
        return;
    }
    dispatchEvent(guiButton::event::RecallEnd{});
    startPlayer(kCameraVideos.pathOf(found->second), CallType::Camera);
    setCurrentCamera(camera);
}

void DemoCall::startPlayer(const std::string& path, CallType callType)
{
    m_player.reset();
    m_player = std::make_unique<GstDemo>();
    m_pendingSwitches = 0;
    m_lastVideo = path;
    m_callType = callType;

    const auto onFinished = [this] { onPlayerFinished(); };
    const auto onPlaying = [this, &player = *m_player] { onVideoPlaying(player); };
    if (m_player->play(path, onFinished, onPlaying) != 0)
        failCall(callType);
    else if (callType == CallType::Incoming)
        dispatchEvent(incomingcall::event::CallReady(0));
    else
        dispatchEvent(outgoingcall::event::CallReady(callType));
}

/// Ends a call for which no player runs, in the way that the other machines expect.
void DemoCall::failCall(CallType callType)
{
    m_callType = callType;
    reportCallEnded();
}

void DemoCall::reportCallEnded()
{
    dispatchEvent(pipeline::event::Closed{});
    dispatchEvent(pipeline::event::Shutdown{});
    if (m_callType == CallType::Incoming)
        dispatchEvent(ringtone::event::Stop{});
}

void DemoCall::setCurrentCamera(int number)
{
    if (std::exchange(m_currentCamera, number) != number)
        dispatchEvent(call::event::CameraChange(number));
}

void DemoCall::onVideoPlaying(GstDemo& player)
{
    if (m_withAudio)
        player.setVolume(kFullVolume);
    dispatchEvent(pipeline::event::VideoPlaying{});
}

void DemoCall::onPlayerFinished()
{
    if (m_pendingSwitches > 0) {
        --m_pendingSwitches;
        dispatchEventDelayed(StartSwitchCamera{}, kCameraSwitchPause);
    } else {
        reportCallEnded();
    }
}

void DemoCall::configure()
{
    readRingtones();
    readCameras();
    readDoorStations();
    dispatchEventDelayed(connection::event::EndConfigure{}, kConfigurationTime);
}

void DemoCall::readRingtones()
{
    const auto names = kRingtones.read();
    if (!names)
        return;
    std::map<int, std::string> paths;
    for (const auto& [melody, name] : *names) {
        TRACE(Info) << name;
        paths[melody] = kRingtones.pathOf(name);
    }
    dispatchEvent(connection::event::RingtonesChanged(*names));
    dispatchEvent(melody_downloader::event::MelodyDownloadFinished(paths));
}

void DemoCall::readCameras()
{
    const auto names =
        kCameraVideos.read([](const std::string& fileName) { TRACE(Info) << Trace::Value("cameraName", fileName); });
    if (!names)
        return;
    m_cameras = *names;
    for (const auto& [number, name] : m_cameras)
        dispatchEvent(connection::event::NewCameraElement(number, name));
}

void DemoCall::readDoorStations()
{
    const auto names = kDoorVideos.read();
    if (!names)
        return;
    m_doorStations = *names;
    for (const auto& [number, name] : m_doorStations) {
        TRACE(Info) << Trace::Value("doorCallName", name);
        if (number == kCallingStation)
            dispatchEvent(action::event::FunctionKeyUpdate(kRingingFavoriteKey, FUNCTION_TYPE::Action, name));
        const Button button = {.id = number, .callNumber = 1, .callType = 0, .melody = number, .name = name};
        dispatchEvent(connection::event::NewButtonElement(number, button));
        dispatchEvent(connection::event::NewDoorStationElement(number, name));
    }
}

void DemoCall::setDoorCallMelody(const guimenu::event::DoorCallRingTone& event)
{
    if (event.id == kCallingStation)
        m_doorCallMelody = event.melody;
}

} // namespace ruv::demo::state
