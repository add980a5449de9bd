#include "statemachine/pipeline/pipeline.h"

#include "idoorbridgefactory.h"
#include "sip/sdp.h"
#include "statemachine/ringtone/ringtone_events.h"
#include "tracing.h"

#include <utility>

namespace ruv::pipeline::state {

using namespace std::chrono_literals;
using kelo::plex::StateImpl;

struct PipelineStart : StateImpl<PipelineStart> {};
struct PipelineBlocked : StateImpl<PipelineBlocked> {};
struct PipelineFree : StateImpl<PipelineFree> {};
struct PipelineStopping : StateImpl<PipelineStopping> {};
struct PipelineStopped : StateImpl<PipelineStopped> {};

struct SwipeControlInit : StateImpl<SwipeControlInit> {};
struct SwipeControl : StateImpl<SwipeControl> {};

struct VideoOff : StateImpl<VideoOff> {};
struct StartingCamera : StateImpl<StartingCamera> {};
struct VideoStarting : StateImpl<VideoStarting> {};
struct VideoPlay : StateImpl<VideoPlay> {};
struct SwitchingCamera : StateImpl<SwitchingCamera> {};
struct VideoStopping : StateImpl<VideoStopping> {};

struct AudioOff : StateImpl<AudioOff> {};
struct AudioWaiting : StateImpl<AudioWaiting> {};
struct AudioStarting : StateImpl<AudioStarting> {};
struct AudioPlay : StateImpl<AudioPlay> {};
struct AudioStopping : StateImpl<AudioStopping> {};

namespace {

constexpr RtpPorts kRtpPorts{.videoPort = kVideoPort, .audioPort = kAudioPort};
constexpr auto kReleaseDelay = 2000ms;
constexpr auto kSwipeDelay = 1500ms;
constexpr auto kKeyFrameInterval = 800ms;

} // namespace

void PipelineStm::setup()
{
    using namespace event;
    using call::event::CameraChange, call::event::IncomingButtonCall, call::event::SelectCamera;
    using M = PipelineStm;

    addInitialState(PipelineStart{});
    addInitialState(SwipeControlInit{});
    addInitialState(VideoOff{});
    addInitialState(AudioOff{});

    // clang-format off
    addTransition(PipelineStart{},    InitPipeline{},  PipelineBlocked{},  action(&M::initPipeline));
    addTransition(PipelineStart{},    Cancelled{},     PipelineStopped{},  action(&M::abandonPipeline));
    addTransition(PipelineStart{},    PipelineError{}, PipelineStopped{},  action(&M::releasePipeline));
    addTransition(PipelineStart{},    Closed{},        PipelineStopped{},  action(&M::abandonPipeline));
    addTransition(PipelineBlocked{},  Ready{},         PipelineFree{},     guard(&M::unblockInitialisation));
    addTransition(PipelineBlocked{},  PipelineError{}, PipelineStopped{},  action(&M::abandonPipeline));
    addTransition(PipelineBlocked{},  Closed{},        PipelineStopping{}, action(&M::stopPipeline));
    addTransition(PipelineBlocked{},  Cancelled{},     PipelineStopping{}, action(&M::stopPipeline));
    addTransition(PipelineFree{},     StartPipeline{}, PipelineFree{},     action(&M::startMedia));
    addTransition(PipelineFree{},     BlockPipeline{}, PipelineBlocked{});
    addTransition(PipelineFree{},     Cancelled{},     PipelineStopping{}, action(&M::stopPipeline));
    addTransition(PipelineFree{},     PipelineError{}, PipelineStopped{},  action(&M::abandonPipeline));
    addTransition(PipelineFree{},     Closed{},        PipelineStopping{}, action(&M::stopPipeline));
    addTransition(PipelineFree{},     HangUp{},        PipelineStopping{}, action(&M::stopPipeline));
    addTransition(PipelineBlocked{},  FreePipeline{},  PipelineFree{},     guard(&M::unblock));
    addTransition(PipelineBlocked{},  StartPipeline{}, PipelineBlocked{},  action(&M::startMedia));
    addTransition(PipelineStopping{}, Shutdown{},      PipelineStopped{},  action(&M::releasePipeline));
    addTransition(PipelineStopping{}, Closed{},        PipelineStopping{}, action(&M::scheduleShutdown));
    addTransition(PipelineStopping{}, Cancelled{},     PipelineStopping{}, action(&M::scheduleShutdown));
    addTransition(PipelineStopping{}, PipelineError{}, PipelineStopping{}, action(&M::scheduleShutdown));
    deferEvent(PipelineBlocked{}, HangUp{}, false);

    addTransition(SwipeControlInit{}, InitPipeline{},       SwipeControl{});
    addTransition(SwipeControl{},     IncomingButtonCall{}, SwipeControl{}, action(&M::onIncomingButtonCall));
    addTransition(SwipeControl{},     SelectCamera{},       SwipeControl{}, action(&M::resetSwipTimeout));
    addTransition(SwipeControl{},     CameraChange{},       SwipeControl{}, action(&M::onCameraChange));

    addTransition(VideoOff{},        VideoLinked{},          VideoStarting{},   action(&M::startIFrameTimeout));
    addTransition(VideoOff{},        SelectCameraInternal{}, StartingCamera{},  action(&M::startCamera), guard(&M::hasNoCamera));
    addTransition(StartingCamera{},  VideoLinked{},          VideoStarting{},   action(&M::startIFrameTimeout));
    addTransition(VideoStarting{},   VideoPlaying{},         VideoPlay{});
    addTransition(VideoStarting{},   IFrameTimeout{},        VideoStarting{},   action(&M::requestIFrame));
    addTransition(VideoPlay{},       StopPipeline{},         VideoStopping{});
    addTransition(VideoPlay{},       SelectCameraInternal{}, SwitchingCamera{}, action(&M::beginCameraSwitch), guard(&M::isNewCamera));
    addTransition(VideoStopping{},   Shutdown{},             VideoOff{});
    addTransition(SwitchingCamera{}, CapsDetectionTimeout{}, VideoPlay{},       action(&M::onCapsDetectionTimeout));
    addTransition(SwitchingCamera{}, VideoFlushing{},        VideoStarting{},   action(&M::onVideoFlushing));
    addTransition(VideoPlay{},       UDPTimeout{},           SwitchingCamera{}, action(&M::onUdpTimeout));
    deferEvent(VideoOff{},        SelectCameraInternal{}, true);
    deferEvent(StartingCamera{},  SelectCameraInternal{}, true);
    deferEvent(VideoStarting{},   SelectCameraInternal{}, true);
    deferEvent(SwitchingCamera{}, SelectCameraInternal{}, true);

    addTransition(AudioOff{},      PlayAudio{},    AudioWaiting{},  guard(&M::isBlocked));
    addTransition(AudioWaiting{},  FreePipeline{}, AudioStarting{}, action(&M::startAudio), guard(&M::isFree));
    addTransition(AudioOff{},      PlayAudio{},    AudioStarting{}, action(&M::startAudio), guard(&M::isFree));
    addTransition(AudioStarting{}, AudioPlaying{}, AudioPlay{},     action(&M::onAudioPlaying));
    addTransition(AudioPlay{},     StopPipeline{}, AudioStopping{});
    addTransition(AudioStopping{}, Shutdown{},     AudioOff{});
    // clang-format on
}

void PipelineStm::onEntry(const kelo::plex::Event&)
{
    m_thisCall.open(*this);
}

void PipelineStm::onExit(const kelo::plex::Event&)
{
    m_thisCall.close();
    discardDeferredEvents();
    m_pipeline.reset();
    m_swipeTimer.reset();
    m_blockCount = 0;
    m_camera = -1;
    m_initialising = m_switching = m_hasCamera = m_releaseAtOnce = false;
    m_keyFrameRequest = {};
}

void PipelineStm::initPipeline(const event::InitPipeline& request)
{
    ++m_blockCount;
    m_initialising = true;
    m_camera = request.cameraIndex;
    m_keyFrameRequest = request.keyFrameRequest;
    m_callType = request.callType;
    m_hasCamera = request.hasCamera;

    try {
        m_pipeline = createPipeline(kRtpPorts);
    } catch (const std::exception& error) {
        TRACE(Error) << error.what();
        m_thisCall.dispatchEvent(event::PipelineError{});
        return;
    }
    m_pipeline->setCallback(std::bind_front(&PipelineStm::onPipelineNotification, m_thisCall.sender()));
    if (m_pipeline->init() != IGstPipeline::GST_INIT_OK)
        m_thisCall.dispatchEvent(event::PipelineError{});
}

/// Runs on the media engine's threads.
void PipelineStm::onPipelineNotification(const EventSender& sender, IGstPipeline::EVENT notification)
{
    // clang-format off
    switch (notification) {
    case IGstPipeline::PIPELINE_PLAYING:       return sender.dispatchEvent(event::Ready{});
    case IGstPipeline::VIDEO_LINKED:           return sender.dispatchEvent(event::VideoLinked{});
    case IGstPipeline::VIDEO_PLAYING:          return sender.dispatchEvent(event::VideoPlaying{});
    case IGstPipeline::CAPS_DETECTION_TIMEOUT: return sender.dispatchEvent(event::CapsDetectionTimeout{});
    case IGstPipeline::VIDEO_PAUSED:           return sender.dispatchEvent(event::VideoPaused{});
    case IGstPipeline::VIDEO_FLUSHING:         return sender.dispatchEvent(event::VideoFlushing{});
    case IGstPipeline::AUDIO_PLAYING:          return sender.dispatchEvent(event::AudioPlaying{});
    case IGstPipeline::RTP_TIMEOUT:            return sender.dispatchEvent(call::event::RTPTimeout{});
    case IGstPipeline::RTP_ACTIVE:             return sender.dispatchEvent(call::event::RTPActive{});
    case IGstPipeline::UDP_TIMEOUT:            return sender.dispatchEvent(event::UDPTimeout{});
    case IGstPipeline::PIPELINE_ERROR:         return sender.dispatchEvent(event::PipelineError{});
    case IGstPipeline::SHUTDOWN:               return sender.dispatchEvent(event::Shutdown{});
    default:                                   return;
    }
    // clang-format on
}

/// What the call took of the far end's description tells the pipeline where to send, in which law, what to play and
/// which streams are the call's own; a microphone that sends already moves there at once. A block does not hold it
/// back: an answer may come while a camera is being switched or the microphone starts.
void PipelineStm::startMedia(const event::StartPipeline& request)
{
    if (m_pipeline && request.media)
        m_pipeline->start(*request.media);
}

void PipelineStm::stopPipeline()
{
    m_swipeTimer.reset();
    if (m_pipeline)
        m_pipeline->stop();
    dispatchEvent(ringtone::event::Stop{});
    m_thisCall.dispatchEvent(event::StopPipeline{});
    scheduleShutdown();
}

/// A dead media child never reports its end.
void PipelineStm::scheduleShutdown()
{
    m_thisCall.dispatchEventDelayed(event::Shutdown{}, kReleaseDelay);
}

/// The media end without winding down, so nobody else would stop the ring tone or take the picture away.
void PipelineStm::abandonPipeline()
{
    dispatchEvent(ringtone::event::Stop{});
    if (m_pipeline)
        m_thisCall.dispatchEvent(event::Shutdown{});
    releasePipeline();
}

void PipelineStm::releasePipeline()
{
    m_pipeline.reset();
    m_swipeTimer.reset();
    m_thisCall.dispatchEventDelayed(event::Released(m_callType), m_releaseAtOnce ? 0ms : kReleaseDelay);
}

void PipelineStm::takeBlock()
{
    m_thisCall.dispatchEvent(event::BlockPipeline{});
    ++m_blockCount;
}

bool PipelineStm::unblock()
{
    return --m_blockCount == 0;
}

/// The engine reports `Ready` again whenever video is added or restarted. Those must not take another's block: the
/// microphone waits for the `FreePipeline` that gives the last one back.
bool PipelineStm::unblockInitialisation()
{
    return std::exchange(m_initialising, false) && unblock();
}

void PipelineStm::resetSwipTimeout(const call::event::SelectCamera& selection)
{
    if (selection.camera < 1) {
        TRACE(Debug) << "ignore change to camera 0";
        return;
    }
    TRACE(Debug) << "change camera" << Trace::Value("id", selection.camera) << "restart timeout";
    m_swipeTimer =
        kelo::TimeHelper::instance().addDelay(kSwipeDelay, [sender = m_thisCall.sender(), camera = selection.camera] {
            sender.localEvent(event::SelectCameraInternal(camera));
        });
}

void PipelineStm::onCameraChange(const call::event::CameraChange& change)
{
    if (change.camera < 1) {
        TRACE(Debug) << "ignore change to camera 0";
        return;
    }
    TRACE(Debug) << "changed camera to" << Trace::Value("id", change.camera);
    m_camera = change.camera;
}

bool PipelineStm::isNewCamera(const event::SelectCameraInternal& selection)
{
    if (selection.camera == m_camera) {
        TRACE(Debug) << "no change camera";
        m_thisCall.dispatchEvent(event::VideoPlaying{});
        return false;
    }
    m_camera = selection.camera;
    TRACE(Debug) << "change camera" << Trace::Value("event.getId()", selection.camera);
    return true;
}

void PipelineStm::startCamera(const event::SelectCameraInternal& selection)
{
    m_thisCall.dispatchEvent(call::event::CameraChangeGWAction(selection.camera));
}

void PipelineStm::beginCameraSwitch(const event::SelectCameraInternal& selection)
{
    takeBlock();
    m_switching = true;
    if (m_pipeline)
        m_pipeline->addCapsProbe();
    // The gateway is asked twice.
    startCamera(selection);
    startCamera(selection);
}

void PipelineStm::endCameraSwitch()
{
    if (std::exchange(m_switching, false))
        m_thisCall.dispatchEvent(event::FreePipeline{});
}

void PipelineStm::onCapsDetectionTimeout()
{
    m_thisCall.dispatchEvent(event::VideoPlaying{});
    endCameraSwitch();
}

void PipelineStm::onVideoFlushing()
{
    startIFrameTimeout();
    endCameraSwitch();
}

void PipelineStm::onUdpTimeout()
{
    m_thisCall.dispatchEvent(event::VideoPaused{});
}

void PipelineStm::startIFrameTimeout()
{
    m_thisCall.dispatchEventDelayed(event::IFrameTimeout{}, kKeyFrameInterval);
}

void PipelineStm::requestIFrame()
{
    if (m_keyFrameRequest)
        m_keyFrameRequest();
    startIFrameTimeout();
}

void PipelineStm::startAudio()
{
    takeBlock();
    // The far end may hang up right behind its answer, and then the microphone has nobody to go to.
    if (m_pipeline && !isInState(PipelineStopping{}))
        m_pipeline->accept();
}

void PipelineStm::onAudioPlaying()
{
    m_thisCall.dispatchEvent(event::FreePipeline{});
}

} // namespace ruv::pipeline::state
