#pragma once

#include "plex/basestatemachine.h"
#include "rtp/igst_pipeline.h"
#include "statemachine/call/call_events.h"
#include "statemachine/event_gate.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "timehelper.h"

namespace ruv::pipeline::state {

/// Drives the media of one call, as the last region of a call machine, and ends every call with `Released`. Its
/// regions follow the pipeline's life, the camera selection, the video and the audio. Dispatcher thread only.
///
/// The pipeline's start, the microphone's start and a camera switch each hold a block while they are under way. The
/// microphone and a hang-up wait until none is left.
class PipelineStm : public kelo::plex::StateMachineImpl<PipelineStm> {
public:
    void onEntry(const kelo::plex::Event&) override;
    void onExit(const kelo::plex::Event&) override;

private:
    void setup() override;

    void initPipeline(const event::InitPipeline& request);
    static void onPipelineNotification(const EventSender& sender, IGstPipeline::EVENT notification);
    void startMedia(const event::StartPipeline& request);
    void stopPipeline();
    void scheduleShutdown();
    void abandonPipeline();
    void releasePipeline();
    void onIncomingButtonCall() { m_releaseAtOnce = true; }

    void takeBlock();
    bool unblock();
    bool unblockInitialisation();
    bool isBlocked() const { return m_blockCount != 0; }
    bool isFree() const { return m_blockCount == 0; }

    void resetSwipTimeout(const call::event::SelectCamera& selection);
    void onCameraChange(const call::event::CameraChange& change);
    bool hasNoCamera() const { return !m_hasCamera; }
    bool isNewCamera(const event::SelectCameraInternal& selection);
    void startCamera(const event::SelectCameraInternal& selection);
    void beginCameraSwitch(const event::SelectCameraInternal& selection);
    void endCameraSwitch();
    void onCapsDetectionTimeout();
    void onVideoFlushing();
    void onUdpTimeout();
    void startIFrameTimeout();
    void requestIFrame();

    void startAudio();
    void onAudioPlaying();

    kelo::plex::PerInstance<std::unique_ptr<IGstPipeline>> m_pipeline;
    int m_blockCount = 0;
    bool m_initialising = false; ///< the pipeline's start still holds its block
    bool m_switching = false;    ///< a camera switch holds a block; a gap in the video takes none
    int m_camera = -1;
    std::function<void()> m_keyFrameRequest;
    call::CallType m_callType = call::CallType::None;
    bool m_hasCamera = false;
    kelo::TimeHelper::Handle m_swipeTimer;
    bool m_releaseAtOnce = false;
    EventGate m_thisCall; ///< keeps one call's reports and delays away from the next
};

} // namespace ruv::pipeline::state
