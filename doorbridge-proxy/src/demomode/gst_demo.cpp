#include "demomode/gst_demo.h"

#include "panelpath.h"
#include "rtp/gst_bins.h"
#include "rtp/gst_factory.h"
#include "rtp/video_output.h"
#include "threadname.h"
#include "tracing.h"

using namespace ruv;

namespace {

constexpr int kStopMessage = 666;

bool linkToQueue(GstPad* pad, GstElement* queue)
{
    return gst::linkPads(pad, gst::staticPad(queue, "sink").get());
}

bool isFed(GstElement* queue)
{
    return gst_pad_is_linked(gst::staticPad(queue, "sink").get());
}

bool isStartOfPlaying(GstMessage* stateChange)
{
    GstState oldState{};
    GstState newState{};
    gst_message_parse_state_changed(stateChange, &oldState, &newState, nullptr);
    return oldState == GST_STATE_PAUSED && newState == GST_STATE_PLAYING;
}

} // namespace

GstDemo::~GstDemo()
{
    TRACE(Debug) << "Destroy Demo pipeline.";
    m_onPlaying = nullptr;
    m_onFinished = nullptr;
    TRACE(Debug) << "wait for thread";
    if (m_thread.joinable()) {
        m_data.loop->quit();
        m_thread.join();
    }
}

int GstDemo::play(const std::string& location, std::function<void()> onFinished, std::function<void()> onPlaying)
{
    m_onFinished = std::move(onFinished);
    m_onPlaying = std::move(onPlaying);

    m_data.pipeline = gst::hold(gst_pipeline_new("demo-pipeline"));
    if (!m_data.pipeline) {
        TRACE(Error) << "Demo pipeline not created.";
        return 1;
    }
    if (!createElements()) {
        TRACE(Error) << "Demo elements not created.";
        return 1;
    }
    g_signal_connect(m_data.demuxer, "pad-added", G_CALLBACK(onPadAdded), &m_data);
    g_signal_connect(m_data.demuxer, "no-more-pads", G_CALLBACK(onNoMorePads), &m_data);
    g_object_set(m_data.source, "location", location.c_str(), "typefind", true, nullptr);
    g_object_set(m_data.videoSink, "device", kelo::panelPath(kVideoDevice).c_str(), "io-mode", kIoModeMemoryMapped,
                 "sync", true, nullptr);
    if (!linkElements())
        return 1;

    TRACE(Debug) << "Start Demo pipeline thread.";
    setVolume(0.0);
    m_data.loop.emplace(m_data.pipeline.get(), [this](GstMessage* message) { onBusMessage(message); });
    m_thread = std::thread(&GstDemo::run, this);
    return 0;
}

bool GstDemo::createElements()
{
    bool isComplete = true;
    const auto add = [&](const char* factory, const char* name) {
        GstElement* element = GstFactory::createElement(factory, name);
        if (element)
            gst_bin_add(GST_BIN(m_data.pipeline.get()), element);
        else
            isComplete = false;
        return element;
    };
    m_data.source = add("filesrc", "AVSource");
    m_data.demuxer = add("qtdemux", "AVDemuxer");
    m_data.videoQueue = add("queue", "VideoDecoderQueue");
    m_data.videoDecoder = add("v4l2slh264dec", "VideoDecoder");
    m_data.videoConverter = add("videoconvert", "VideoConverter");
    m_data.videoSink = add("v4l2sink", "VideoSink");
    m_data.audioQueue = add("queue", "AudioQueue");
    m_data.audioDecoder = add("avdec_aac", "AudioDecoder");
    m_data.audioConverter = add("audioconvert", "AudioConverter");
    m_data.audioVolume = add("volume", "AudioVolume");
    m_data.audioSink = add("alsasink", "AudioSink");
    return isComplete;
}

bool GstDemo::linkElements()
{
    if (!gst::link(m_data.source, m_data.demuxer)) {
        TRACE(Error) << "Demo elements could not be linked.";
        return false;
    }
    if (!gst_element_link_many(m_data.videoQueue, m_data.videoDecoder, m_data.videoConverter, m_data.videoSink,
                               nullptr)) {
        TRACE(Error) << "Demo vido elements could not be linked.";
        return false;
    }
    if (!gst_element_link_many(m_data.audioQueue, m_data.audioDecoder, m_data.audioConverter, m_data.audioVolume,
                               m_data.audioSink, nullptr)) {
        TRACE(Error) << "Demo audio elements could not be linked.";
        return false;
    }
    return true;
}

bool GstDemo::stop()
{
    if (gst::postBusMessage(m_data.pipeline.get(), kStopMessage))
        return true;
    TRACE(Error) << "Unable to send an custom message to the pipeline" << Trace::Value("msg", kStopMessage);
    return false;
}

void GstDemo::setVolume(double volume)
{
    if (m_data.audioVolume)
        g_object_set(m_data.audioVolume, "volume", volume, nullptr);
}

void GstDemo::run()
{
    kelo::setThreadName("demo_play");
    TRACE(Debug) << "Start Demo pipeline.";

    if (gst::setState(m_data.pipeline.get(), GST_STATE_PLAYING))
        m_data.loop->run();
    else
        TRACE(Error) << "Unable to set the pipeline to the playing state.";

    gst::setState(m_data.pipeline.get(), GST_STATE_NULL);
    TRACE(Info) << "end demo pipeline";
    TRACE(Debug) << "End Demo pipeline Loop.";
    m_onFinished();
    TRACE(Debug) << "End Demo pipeline.";
}

void GstDemo::onBusMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        TRACE(Debug) << "Received end of stream!";
        m_data.loop->quit();
        break;
    case GST_MESSAGE_ERROR:
        TRACE(Error) << "Bus error occurred: " << gst::errorText(message) << ".";
        m_data.loop->quit();
        break;
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_data.pipeline.get()) && isStartOfPlaying(message))
            m_onPlaying();
        break;
    case GST_MESSAGE_APPLICATION:
        if (gst::readBusMessage(message) == kStopMessage)
            m_data.loop->quit();
        break;
    default:
        break;
    }
}

void GstDemo::onPadAdded(GstElement* demuxer, GstPad* pad, const PipelineData* data)
{
    const std::string name = gst::nameOf(pad);
    TRACE(Debug) << "Received new pad " << name << " from " << gst::nameOf(demuxer);
    if (name.find("audio") != std::string::npos && !linkToQueue(pad, data->audioQueue))
        TRACE(Error) << "Demo audio pads could not be linked.";
    if (name.find("video") != std::string::npos && !linkToQueue(pad, data->videoQueue))
        TRACE(Error) << "Demo vido pads could not be linked.";
}

// A sink without a stream would keep the pipeline from ever starting.
void GstDemo::onNoMorePads(GstElement* demuxer, const PipelineData* data)
{
    if (!isFed(data->videoQueue) || !isFed(data->audioQueue))
        GST_ELEMENT_ERROR(demuxer, STREAM, DEMUX, ("The file lacks an H.264 or an AAC stream"), (nullptr));
}
