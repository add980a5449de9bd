#include "rtp/gst_bell.h"

#include "rtp/gst_factory.h"
#include "threadname.h"
#include "tracing.h"

namespace ruv {

namespace {

constexpr const char* kPipelineName = "ruv-bell-pipeline";
constexpr const char* kRingDevice = "pcm.ringdevice";
constexpr const char* kChangeStateToNull = "change-state-to-null";
constexpr int kWaveSilence = 4;

/// Recursive: `resume` plays, and a bus error stops.
std::recursive_mutex s_bellMutex;

bool link(const gst::Element& from, const gst::Element& to, const char* caps = nullptr)
{
    if (gst::link(from.get(), to.get(), caps))
        return true;
    TRACE(Error) << "Failed to link '" << gst::nameOf(from.get()) << "' to '" << gst::nameOf(to.get());
    return false;
}

} // namespace

GstBell::~GstBell()
{
    TRACE(Debug) << "Destroy bell pipeline.\n";
    if (m_mainLoop) {
        m_mainLoop->quit();
        TRACE(Debug) << "Wait for GstBell";
        m_thread.join();
    }
    if (m_pipeline)
        gst::setState(m_pipeline.get(), GST_STATE_NULL);
}

int GstBell::init()
{
    m_pipeline = gst::hold(gst_pipeline_new(kPipelineName));
    if (!m_pipeline) {
        TRACE(Error) << "GstBell pipeline not created.";
        return 1;
    }
    if (!createElements()) {
        TRACE(Error) << "GstBell elements not created.";
        return 1;
    }
    g_object_set(m_fileSink.get(), "sync", FALSE, nullptr);
    setSoundCard(kRingDevice);
    g_object_set(m_silenceSrc.get(), "wave", kWaveSilence, nullptr);
    if (!linkElements())
        return 1;
    gst_pad_add_probe(gst::staticPad(m_wavParse.get(), "src").get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &onPadEvent,
                      this, nullptr);

    TRACE(Debug) << "GstBell start pipeline thread.";
    m_mainLoop.emplace(m_pipeline.get(), [this](GstMessage* message) { onBusMessage(message); });
    m_thread = std::thread(&GstBell::runMainLoop, this);
    return 0;
}

bool GstBell::createElements()
{
    m_fileBin = gst::hold(gst_bin_new("p_f_bin"));
    m_fileSrc = gst::hold(GstFactory::createElement("filesrc", "p_f_src"));
    m_wavParse = gst::hold(GstFactory::createElement("wavparse", "p_f_wav"));
    m_fileSink = gst::hold(GstFactory::createElement("alsasink", "p_f_sink"));
    m_silenceBin = gst::hold(gst_bin_new("p_s_bin"));
    m_silenceSrc = gst::hold(GstFactory::createElement("audiotestsrc", "p_s_src"));
    m_silenceSink = gst::hold(GstFactory::createElement("alsasink", "p_s_sink"));
    return m_fileBin && m_fileSrc && m_wavParse && m_fileSink && m_silenceBin && m_silenceSrc && m_silenceSink;
}

void GstBell::setSoundCard(const char* device)
{
    TRACE(Info) << "set sound card" << Trace::Value("device", device);
    g_object_set(m_fileSink.get(), "device", device, nullptr);
}

bool GstBell::linkElements()
{
    gst_bin_add_many(GST_BIN(m_fileBin.get()), m_fileSrc.get(), m_wavParse.get(), m_fileSink.get(), nullptr);
    gst_bin_add_many(GST_BIN(m_silenceBin.get()), m_silenceSrc.get(), m_silenceSink.get(), nullptr);
    return link(m_fileSrc, m_wavParse) && link(m_wavParse, m_fileSink) &&
           link(m_silenceSrc, m_silenceSink, "audio/x-raw,rate=48000");
}

void GstBell::play(const std::string& location, bool withSilence)
{
    const std::lock_guard lock(s_bellMutex);
    if (refuseWithoutPipeline())
        return;
    m_withSilence = withSilence;
    if (m_isPlaying && !m_location.empty() && location == m_location) {
        TRACE(Info) << "Ringtone is already playing";
        return;
    }

    m_location = location;
    TRACE(Info) << "GstBell start pipeline.";
    gst::setState(m_pipeline.get(), GST_STATE_NULL);
    addBin(m_fileBin);
    if (withSilence)
        addBin(m_silenceBin);
    g_object_set(m_fileSrc.get(), "location", m_location.c_str(), nullptr);
    startPlayback();
}

void GstBell::playSilence()
{
    const std::lock_guard lock(s_bellMutex);
    if (refuseWithoutPipeline())
        return;
    m_withSilence = true;
    if (m_isPlaying) {
        TRACE(Info) << "Ringtone is already playing";
        return;
    }

    m_location.clear();
    TRACE(Info) << "GstBell start only silence pipeline.";
    gst::setState(m_pipeline.get(), GST_STATE_NULL);
    if (holds(m_fileBin))
        gst_bin_remove(GST_BIN(m_pipeline.get()), m_fileBin.get());
    addBin(m_silenceBin);
    startPlayback();
}

void GstBell::stop()
{
    const std::lock_guard lock(s_bellMutex);
    if (!m_owesStoppedReport)
        return;

    m_isActive = false;
    TRACE(Error) << "GstBell stop pipeline.";
    gst::setState(m_pipeline.get(), GST_STATE_READY);
    m_firstSeqnum = gst_util_seqnum_next();
    m_isPlaying = false;
    reportStopped();
}

void GstBell::pause()
{
    const std::lock_guard lock(s_bellMutex);
    if (gst::currentState(m_pipeline.get()) == GST_STATE_PLAYING) {
        gst::setState(m_pipeline.get(), GST_STATE_PAUSED);
        m_isPlaying = false;
    }
}

void GstBell::resume()
{
    const std::lock_guard lock(s_bellMutex);
    if (gst::currentState(m_pipeline.get()) == GST_STATE_PAUSED && m_owesStoppedReport) {
        m_isPlaying = true;
        gst::setState(m_pipeline.get(), GST_STATE_PLAYING);
    } else if (m_isActive && m_location.empty()) {
        playSilence();
    } else if (m_isActive) {
        play(std::string(m_location), m_withSilence);
    }
}

/// After a failed `init` every playback is over at once, so that nobody waits for it.
bool GstBell::refuseWithoutPipeline()
{
    if (!m_mainLoop)
        m_stoppedCallback();
    return !m_mainLoop;
}

bool GstBell::holds(const gst::Element& bin) const
{
    return gst_object_has_as_parent(GST_OBJECT(bin.get()), GST_OBJECT(m_pipeline.get()));
}

void GstBell::addBin(const gst::Element& bin)
{
    if (!holds(bin))
        gst_bin_add(GST_BIN(m_pipeline.get()), bin.get());
}

/// The pipeline is in NULL. The flags come first, since a short file may end before the state change returns.
void GstBell::startPlayback()
{
    m_firstSeqnum = gst_util_seqnum_next();
    m_isActive = true;
    m_isPlaying = true;
    m_owesStoppedReport = true;
    gst::setState(m_pipeline.get(), GST_STATE_PLAYING);
    gst_bin_sync_children_states(GST_BIN(m_pipeline.get()));
}

void GstBell::reportStopped()
{
    if (m_owesStoppedReport.exchange(false))
        m_stoppedCallback();
}

void GstBell::runMainLoop()
{
    kelo::setThreadName("bell");
    m_mainLoop->run();
    TRACE(Info) << "GstBell end pipeline.";
    TRACE(Info) << "GstBell released.";
}

void GstBell::onBusMessage(GstMessage* message)
{
    const std::lock_guard lock(s_bellMutex);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED:
        onStateChanged(message);
        break;
    case GST_MESSAGE_APPLICATION:
        if (gst_message_has_name(message, kChangeStateToNull) && isFromCurrentPlayback(message))
            gst::setState(m_pipeline.get(), GST_STATE_NULL);
        break;
    case GST_MESSAGE_ERROR:
        TRACE(Error) << "GstBell Bus error occured: " << gst::errorText(message) << ".\n";
        if (isFromCurrentPlayback(message))
            stop();
        break;
    default:
        break;
    }
}

void GstBell::onStateChanged(GstMessage* message)
{
    GstState from{}, to{}, pending{};
    gst_message_parse_state_changed(message, &from, &to, &pending);
    const std::string source = gst::nameOf(GST_MESSAGE_SRC(message));
    TRACE(Debug) << source << " state changed" << gst_element_state_get_name(from) << " to "
                 << gst_element_state_get_name(to) << " pending " << gst_element_state_get_name(pending);

    const bool started = to == GST_STATE_PLAYING && (from == GST_STATE_PAUSED || from == GST_STATE_READY);
    if (source == kPipelineName && started && isFromCurrentPlayback(message))
        m_playingCallback();
}

bool GstBell::isFromCurrentPlayback(GstMessage* message) const
{
    return gst_util_seqnum_compare(gst_message_get_seqnum(message), m_firstSeqnum) > 0;
}

GstPadProbeReturn GstBell::onPadEvent(GstPad*, GstPadProbeInfo* info, gpointer bell)
{
    GstEvent* event = gst_pad_probe_info_get_event(info);
    TRACE(Debug) << "Event probe called." << GST_EVENT_TYPE_NAME(event);
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS)
        static_cast<GstBell*>(bell)->onEndOfFile();
    return GST_PAD_PROBE_OK;
}

void GstBell::onEndOfFile()
{
    TRACE(Debug) << "EOS event detected on pad";
    m_isPlaying = false;
    if (m_withSilence)
        return;

    // Made before the report, so that it is older than any playback that the report gives rise to.
    GstMessage* request =
        gst_message_new_application(GST_OBJECT(m_pipeline.get()), gst_structure_new_empty(kChangeStateToNull));
    reportStopped();
    gst_element_post_message(m_pipeline.get(), request);
}

} // namespace ruv
