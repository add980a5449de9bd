#include "rtp/gst_pipeline_controller.h"

#include "rtp/gst_pipeline.h"

namespace ruv::pipeline {

namespace {

void traceReceived(const PipelineMessage& message)
{
    TRACE(Debug) << "received message" << Trace::Value("message.messageType", message.messageType);
}

void traceUnknown()
{
    TRACE(Warn) << "received unknown message"
                << "ruv::pipeline::PipelineMessageType";
}

} // namespace

class GstPipelineController::PipelineClient : public GstClient {
public:
    PipelineClient(MessageQueue& sendQueue, MessageQueue& receiveQueue, const RtpPorts& ports)
        : GstClient(sendQueue, receiveQueue), m_ports(ports)
    {
    }

    ~PipelineClient() override { TRACE(Debug) << "destroy pipeline client"; }

    void stop() override { m_pipeline->stop(); }

    int init() override
    {
        m_pipeline = std::make_unique<GstPipeline>(m_ports);
        m_pipeline->setCallback([this](EVENT event) { send({PipelineMessageType::Event, event}); });
        const GstInitStates result = m_pipeline->init();
        if (result != GST_INIT_OK) {
            TRACE(Error) << "failed to init pipeline"
                         << "ruv::IGstPipeline::GstInitStates";
        }
        return result;
    }

    void handleMessage(const PipelineMessage& message) override
    {
        traceReceived(message);
        switch (message.messageType) {
        case PipelineMessageType::Accept:
            m_pipeline->accept();
            break;
        case PipelineMessageType::Start:
            m_pipeline->start(message.agreement);
            break;
        case PipelineMessageType::Stop:
            stop();
            break;
        case PipelineMessageType::AddCapsProbe:
            m_pipeline->addCapsProbe();
            break;
        default:
            traceUnknown();
            break;
        }
    }

private:
    const RtpPorts m_ports;
    std::unique_ptr<GstPipeline> m_pipeline;
};

GstPipelineController::GstPipelineController(const RtpPorts& ports)
    : GstController(PIPELINE_QUEUE_NAMES), m_ports(ports)
{
    TRACE(Debug) << "create pipeline controller";
    // A caller hears no ringing until the child's pipeline runs. The decoder stays out: it is large, and needed later.
    GstFactory::preload({"udpsrc", "rtpbin", "rtpsession", "rtpssrcdemux", "rtpstorage", "funnel"});
    startReceiving();
}

GstPipelineController::~GstPipelineController()
{
    TRACE(Debug) << "delete pipeline controller";
    terminate();
}

IGstPipeline::GstInitStates GstPipelineController::init()
{
    const std::lock_guard lock(m_mutex);
    if (startChild() != 0)
        return GST_INIT_PIPELINE_FAILED;
    expectReport();
    return GST_INIT_OK;
}

void GstPipelineController::stop()
{
    send({PipelineMessageType::Stop});
}

void GstPipelineController::start(const MediaAgreement& agreed)
{
    TRACE(Info) << "start pipeline.";
    send({.messageType = PipelineMessageType::Start, .agreement = agreed});
}

void GstPipelineController::accept()
{
    send({PipelineMessageType::Accept});
}

void GstPipelineController::addCapsProbe()
{
    send({PipelineMessageType::AddCapsProbe});
}

std::unique_ptr<GstPipelineController::GstClient> GstPipelineController::createClient(MessageQueue& sendQueue,
                                                                                      MessageQueue& receiveQueue)
{
    return std::make_unique<PipelineClient>(sendQueue, receiveQueue, m_ports);
}

void GstPipelineController::handleMessage(const PipelineMessage& message)
{
    traceReceived(message);
    if (message.messageType != PipelineMessageType::Event) {
        traceUnknown();
        return;
    }
    if (message.event == AUDIO_PLAYING)
        m_audioPlaying = true;
    if (message.event == PIPELINE_ERROR || message.event == SHUTDOWN)
        m_endReported = true;
    m_callback(message.event);
}

void GstPipelineController::handleChildEnded()
{
    if (!m_endReported)
        m_callback(PIPELINE_ERROR);
}

} // namespace ruv::pipeline
