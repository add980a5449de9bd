#pragma once

#include "rtp/gst_controller.h"
#include "rtp/guarded_callback.h"
#include "rtp/igst_pipeline.h"
#include "sip/media_formats.h"

namespace ruv {

inline constexpr QueueNames PIPELINE_QUEUE_NAMES{"/pipelinesend", "/pipelinereceive"};

namespace pipeline {

enum class PipelineMessageType : std::int32_t { Accept = 1, Start, Stop, AddCapsProbe, Event };

struct PipelineMessage {
    PipelineMessageType messageType{};
    IGstPipeline::EVENT event{}; ///< for `Event`
    MediaAgreement agreement{};  ///< for `Start`
};
static_assert(sizeof(PipelineMessage) == 72);

/// A `GstPipeline` in a child process. `init` only tells whether that could be forked; a pipeline that fails to start,
/// and a child that dies or hangs while starting, are reported as `PIPELINE_ERROR`.
class GstPipelineController : public GstController<PipelineMessage>, public IGstPipeline {
public:
    /// Throws std::system_error.
    explicit GstPipelineController(const RtpPorts& ports);
    ~GstPipelineController() override;

    GstInitStates init() override;
    void stop() override;
    void start(const MediaAgreement& agreed) override;
    void accept() override;
    void setCallback(Callback callback) override { m_callback = std::move(callback); }
    /// Counts sent audio as well as received.
    bool isAudioPlaying() override { return m_audioPlaying; }
    void addCapsProbe() override;

private:
    class PipelineClient;

    std::unique_ptr<GstClient> createClient(MessageQueue& sendQueue, MessageQueue& receiveQueue) override;
    void handleMessage(const PipelineMessage& message) override;
    void handleChildEnded() override;

    const RtpPorts m_ports;
    GuardedCallback<EVENT> m_callback;
    std::atomic<bool> m_audioPlaying = false;
    bool m_endReported = false; ///< receive thread only
};

} // namespace pipeline
} // namespace ruv
