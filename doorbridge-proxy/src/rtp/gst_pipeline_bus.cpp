#include "rtp/gst_pipeline.h"

#include "rtp/gst_gain_control.h"
#include "rtp/gst_video_bin.h"
#include "threadname.h"
#include "tracing.h"

#include <cmath>

namespace ruv {

namespace {

/// The linear level of the first channel in a level element's report.
double getLevelRms(const GstStructure* report)
{
    GstClockTime endTime = 0;
    if (!gst_structure_get_clock_time(report, "endtime", &endTime))
        g_warning("Could not parse endtime");

    const GValue* rms = gst_structure_get_value(report, "rms");
    const auto* channels = rms ? static_cast<const GValueArray*>(g_value_get_boxed(rms)) : nullptr;
    if (!channels || channels->n_values == 0)
        return 0.0;
    const double decibels = g_value_get_double(&channels->values[0]);
    return std::pow(10.0, decibels / 20.0);
}

/// On its way down a pipeline takes every element through PAUSED, and gets stuck on one whose device did not open.
void leaveOutUnstarted(GstElement* pipeline)
{
    const auto leaveOut = [](const GValue* item, gpointer) {
        auto* element = static_cast<GstElement*>(g_value_get_object(item));
        if (gst::currentState(element) < GST_STATE_PAUSED) {
            gst_element_set_locked_state(element, TRUE);
            gst::setState(element, GST_STATE_NULL);
        }
    };
    const kelo::CHandle<GstIterator, gst_iterator_free> elements(gst_bin_iterate_recurse(GST_BIN(pipeline)));
    while (gst_iterator_foreach(elements.get(), leaveOut, nullptr) == GST_ITERATOR_RESYNC)
        gst_iterator_resync(elements.get());
}

} // namespace

void GstPipeline::runMainLoop()
{
    kelo::setThreadName("GstPipeline");
    TRACE(Info) << "run pipeline.";
    if (!gst::setState(m_pipeline.get(), GST_STATE_PLAYING)) {
        TRACE(Error) << "Couldn't set pipeline to playing state.";
        m_callback(PIPELINE_ERROR);
    }
    m_loop->run();
    {
        const std::lock_guard lock(m_mutex);
        m_pipeline.reset();
    }
    TRACE(Info) << "end pipeline.";
    m_callback(SHUTDOWN);
}

void GstPipeline::onBusMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        TRACE(Info) << "received end of stream!";
        endPipeline();
        break;
    case GST_MESSAGE_ERROR:
        TRACE(Error) << "Bus error occured: " << gst::errorText(message) << ".";
        m_callback(PIPELINE_ERROR);
        endPipeline();
        break;
    case GST_MESSAGE_STATE_CHANGED:
        onStateChanged(message);
        break;
    case GST_MESSAGE_CLOCK_LOST:
        TRACE(Debug) << "clock is lost.. restart pipeline!";
        if (!isGoingDown()) {
            gst::setState(m_pipeline.get(), GST_STATE_PAUSED);
            gst::setState(m_pipeline.get(), GST_STATE_PLAYING);
        }
        break;
    case GST_MESSAGE_APPLICATION:
        onApplicationMessage(gst::readBusMessage(message));
        break;
    case GST_MESSAGE_ELEMENT:
        onElementMessage(message);
        break;
    default:
        break;
    }
}

void GstPipeline::onApplicationMessage(int id)
{
    switch (id) {
    case STOP_PIPELINE:
        endPipeline();
        break;
    case KILL_PIPELINE:
        if (!windDown(GST_STATE_NULL))
            TRACE(Error) << "Couldn't set pipeline to null state.";
        TRACE(Info) << "quit main loop";
        m_loop->quit();
        break;
    case IGstVideoBin::VIDEO_FORMAT_STOP:
        withVideoBin([this] { m_videoBin->stopDueToFormatChange(); });
        break;
    case IGstVideoBin::VIDEO_FORMAT_RESTART:
        withVideoBin([this] { restartVideo(); });
        break;
    case IGstVideoBin::VIDEO_CAPS_TIMEOUT:
        m_callback(CAPS_DETECTION_TIMEOUT);
        break;
    case IGstVideoBin::VIDEO_RESUMED:
        // To the owner a gap is a camera switch that it has not asked for, and it ends like one.
        m_callback(VIDEO_FLUSHING);
        m_callback(VIDEO_PLAYING);
        break;
    default:
        m_callback(static_cast<EVENT>(id));
        break;
    }
}

void GstPipeline::onElementMessage(GstMessage* message)
{
    if (gst::nameOf(GST_MESSAGE_SRC(message)) == "receivelevel") {
        m_gainControl->checkLevel(getLevelRms(gst_message_get_structure(message)));
    } else if (gst_message_has_name(message, "GstUDPSrcTimeout")) {
        TRACE(Debug) << "UDP source timeout!";
        withVideoBin([this] {
            if (m_videoBin->isReady())
                m_videoBin->forceEventProbe();
        });
        m_callback(UDP_TIMEOUT);
    }
}

/// Runs `function` under the lock, if there is a video bin and the pipeline is not going down.
void GstPipeline::withVideoBin(const std::function<void()>& function)
{
    const std::lock_guard lock(m_mutex);
    if (m_videoBin && m_acceptsLinks)
        function();
}

void GstPipeline::restartVideo()
{
    const gst::Lock linking = lockForLinking();
    m_videoBin->restartDueToFormatChange();
    m_videoBin->removeDropProbe();
    g_signal_emit_by_name(m_rtpBin.get(), "reset-sync");
    m_callback(VIDEO_FLUSHING);
}

void GstPipeline::onStateChanged(GstMessage* message)
{
    const std::lock_guard lock(m_mutex);
    const auto handler = m_stateChangeHandlers.find(gst::nameOf(GST_MESSAGE_SRC(message)));
    if (handler == m_stateChangeHandlers.end())
        return;

    GstState from{}, to{};
    gst_message_parse_state_changed(message, &from, &to, nullptr);
    TRACE(Debug) << handler->first << " state changed" << gst_element_state_get_name(from) << " to "
                 << gst_element_state_get_name(to);
    handler->second(from, to);
}

void GstPipeline::onPipelineStateChanged(GstState from, GstState to)
{
    if (from == GST_STATE_PAUSED && to == GST_STATE_PLAYING) {
        m_callback(PIPELINE_PLAYING);
        if (!m_preloadThread.joinable())
            m_preloadThread = std::jthread(&GstVideoBin::preload);
    } else if (from == GST_STATE_PAUSED && to == GST_STATE_READY) {
        killPipeline();
    } else if (from == GST_STATE_PLAYING && to == GST_STATE_PAUSED) {
        m_callback(PIPELINE_PAUSED);
    }
}

/// From now on, that change of the named element is reported as `event`. Needs `m_mutex`.
void GstPipeline::reportStateChange(const char* element, GstState from, GstState to, EVENT event)
{
    m_stateChangeHandlers[element] = [=, this](GstState oldState, GstState newState) {
        if (oldState == from && newState == to)
            m_callback(event);
    };
}

void GstPipeline::postBusMessage(EVENT id)
{
    const std::lock_guard lock(m_mutex);
    if (!gst::postBusMessage(m_pipeline.get(), id))
        TRACE(Error) << "Unable to send an custom message to the pipeline" << Trace::Value("msg", id);
}

void GstPipeline::stop()
{
    TRACE(Info) << "stopping pipeline.";
    postBusMessage(STOP_PIPELINE);
}

bool GstPipeline::isGoingDown()
{
    const std::lock_guard lock(m_mutex);
    return !m_acceptsLinks;
}

bool GstPipeline::windDown(GstState state)
{
    {
        const std::lock_guard lock(m_mutex);
        m_acceptsLinks = false;
    }
    if (gst::setState(m_pipeline.get(), state))
        return true;
    leaveOutUnstarted(m_pipeline.get());
    return gst::setState(m_pipeline.get(), state);
}

/// The step from PAUSED to READY kills the pipeline. One that never got that far has no such step to take.
void GstPipeline::endPipeline()
{
    const GstState state = gst::currentState(m_pipeline.get());
    if (!windDown(GST_STATE_READY) || state < GST_STATE_PAUSED)
        killPipeline();
}

void GstPipeline::killPipeline()
{
    TRACE(Debug) << "kill pipeline.";
    if (m_running.exchange(false)) {
        TRACE(Debug) << "killing pipeline.";
        postBusMessage(KILL_PIPELINE);
    }
}

void GstPipeline::onTimeout(guint session, guint ssrc)
{
    TRACE(Warn) << "RTP stream timed out." << Trace::Value("arg0", session) << Trace::Value("arg1", ssrc);
    m_callback(RTP_TIMEOUT);
}

void GstPipeline::onSsrcActive(guint session, guint ssrc)
{
    TRACE(Debug) << "RTP stream active." << Trace::Value("arg0", session) << Trace::Value("arg1", ssrc);
    checkVideoSsrc(ssrc);
}

void GstPipeline::checkVideoSsrc(unsigned ssrc)
{
    TRACE(Debug) << "Check for video ssrc. " << Trace::Value("ssrc", ssrc)
                 << Trace::Value("m_rtpVideoSSRC", m_rtpVideoSSRC.load());
    if (ssrc == m_rtpVideoSSRC)
        m_callback(RTP_ACTIVE);
}

} // namespace ruv
