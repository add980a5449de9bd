#include "rtp/gst_video_bin.h"

#include "panelpath.h"
#include "rtp/gst_bins.h"
#include "rtp/gst_factory.h"
#include "rtp/video_output.h"

#include <sys/wait.h>

#include <cstdlib>
#include <utility>

namespace ruv {

using namespace std::chrono_literals;

namespace {

constexpr const char* kEntryPad = "video_sink";
constexpr const char* kBusyCheck = "/opt/kelo/bin/CheckIfVideo90IsNotBusy.sh";
constexpr const char* kColorimetryCaps = "video/x-raw,colorimetry=(string)2:4:7:1";
constexpr auto kCapsDetectionTimeout = 4s;

bool isDeviceFree()
{
    const int status = std::system(kelo::shellQuote(kelo::panelPath(kBusyCheck)).c_str());
    if (status == -1 || !WIFEXITED(status)) {
        TRACE(Debug) << "Executing script failed";
        return false;
    }
    TRACE(Debug) << "Exit status: " << Trace::Value("exitStatus", WEXITSTATUS(status));
    return WEXITSTATUS(status) == 0;
}

/// Dropped events are sent again later. Ending the dropping among them would let the rest overtake the first.
bool isAmidStickyEvents(GstPadProbeInfo* info)
{
    if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM))
        return false;
    GstEvent* event = gst_pad_probe_info_get_event(info);
    const GstEventType type = GST_EVENT_TYPE(event);
    return (gst_event_type_get_flags(type) & GST_EVENT_TYPE_STICKY) && type != GST_EVENT_STREAM_START;
}

/// With a `complaint`, the element is set to NULL first.
void release(gst::Element& element, const char* text, const char* member, const char* complaint = nullptr)
{
    TRACE(Debug) << text << Trace::Value(member, element.get());
    if (element && complaint && !gst::setState(element.get(), GST_STATE_NULL))
        TRACE(Error) << complaint;
    element.reset();
}

} // namespace

GstVideoBin::GstVideoBin(gst::BusLoop& loop, std::recursive_mutex& ownerMutex) : m_loop(loop), m_ownerMutex(ownerMutex)
{
    TRACE(Debug) << "Setup video elements.";
    m_bin = gst::hold(gst_bin_new(kName));
    m_queue = gst::hold(GstFactory::createElement("queue", "video_rx_queue"));
    if (!m_bin || !m_queue) {
        TRACE(Error) << "Not all video elements could be created.";
        return;
    }
    gst_bin_add(GST_BIN(m_bin.get()), m_queue.get());
    gst::exposePad(m_bin.get(), kEntryPad, m_queue.get(), "sink");
    createElements();
    m_ready = true;
}

GstVideoBin::~GstVideoBin()
{
    TRACE(Debug) << "Destroy video elements.";
    {
        const std::lock_guard lock(m_mutex);
        if (m_eventTimeout)
            TRACE(Debug) << "remove event timeout"
                         << Trace::Value("m_eventTimeoutId", g_source_get_id(m_eventTimeout.get()));
        m_eventTimeout.reset();
        removeEventProbe();
        removeDataProbe();
    }
    release(m_queue, "unref queue.", "m_queue");
    release(m_bin, "unref bin.", "m_bin");
    release(m_depay, "unref depay.", "m_depay", "Couldn't set depay to null state.");
    release(m_queue_dec, "unref queue_dec.", "m_queue_dec");
    release(m_decoder, "unref decoder.", "m_decoder", "Couldn't set decoder to null state.");
    release(m_queue_etnaconvert, "unref queue etnaconvert.", "m_queue_etnaconvert");
    release(m_etnaconvert, "unref m_etnaconvert.", "m_etnaconvert", "Couldn't set etnaconvert to null state.");
    release(m_sink, "unref sink.", "m_sink", "Couldn't set sink to null state.");
}

void GstVideoBin::preload()
{
    GstFactory::preload({"rtph264depay", "v4l2slh264dec", "etnaconvert", "v4l2sink"});
}

void GstVideoBin::createElements()
{
    m_depay = gst::hold(GstFactory::createElement("rtph264depay", "video_rx_depayloader"));
    m_queue_dec = gst::hold(GstFactory::createElement("queue", "video_rx_queue_decoder"));
    m_decoder = gst::hold(GstFactory::createElement("v4l2slh264dec", "video_rx_decoder"));
    m_colorimetryFilter.reset();
    m_queue_etnaconvert = gst::hold(GstFactory::createElement("queue", "video_rx_queue_etnaconvert"));
    m_etnaconvert = gst::hold(GstFactory::createElement("etnaconvert", "video_rx_etnaconvert"));
    m_sink = gst::hold(GstFactory::createElement("v4l2sink", kSinkName));
    if (!m_depay || !m_queue_dec || !m_decoder || !m_queue_etnaconvert || !m_etnaconvert || !m_sink)
        TRACE(Error) << "Not all video elements could be created.";

    for (GstElement* element : chain())
        gst_bin_add(GST_BIN(m_bin.get()), element);
    if (m_sink)
        g_object_set(m_sink.get(), "device", kelo::panelPath(kVideoDevice).c_str(), "sync", FALSE, "io-mode",
                     kIoModeMemoryMapped, nullptr);
}

bool GstVideoBin::linkElements()
{
    if (!gst::linkOrComplain(m_depay.get(), m_queue_dec.get()) ||
        !gst::linkOrComplain(m_queue_dec.get(), m_decoder.get()) ||
        !gst::linkOrComplain(m_decoder.get(), m_queue_etnaconvert.get(), kColorimetryCaps))
        return false;

    // The filtered link has put an element of its own into the bin, which has to leave with the others.
    const gst::Pad filterPad(gst_pad_get_peer(gst::staticPad(m_decoder.get(), "src").get()));
    m_colorimetryFilter.reset(gst_pad_get_parent_element(filterPad.get()));

    return gst::linkOrComplain(m_queue_etnaconvert.get(), m_etnaconvert.get()) &&
           gst::linkOrComplain(m_etnaconvert.get(), m_sink.get()) && gst::linkOrComplain(m_queue.get(), m_depay.get());
}

/// Those of the chain's elements that exist, in stream order.
std::vector<GstElement*> GstVideoBin::chain() const
{
    std::vector elements{
        m_depay.get(),       m_queue_dec.get(), m_decoder.get(), m_colorimetryFilter.get(), m_queue_etnaconvert.get(),
        m_etnaconvert.get(), m_sink.get()};
    std::erase(elements, nullptr);
    return elements;
}

void GstVideoBin::linkToPipeline(GstElement* pipeline, GstPad* srcPad)
{
    if (!gst_bin_add(GST_BIN(pipeline), m_bin.get())) {
        TRACE(Error) << "Video bin can't be added to the pipeline.";
        return;
    }
    if (!linkElements() || !gst::linkPads(srcPad, gst::staticPad(m_bin.get(), kEntryPad).get())) {
        TRACE(Error) << "Video receive link failed.";
        return;
    }
    TRACE(Debug) << "Video receive link succeeded.";
    m_linked = gst_element_sync_state_with_parent(m_bin.get());
    if (!m_linked)
        TRACE(Error) << "Video bin can't sync state with the pipeline";
}

void GstVideoBin::removeFromPipeline(GstElement* pipeline)
{
    if (!gst::setState(m_bin.get(), GST_STATE_NULL))
        TRACE(Error) << "Couldn't set video bin to null state.";
    if (!gst_bin_remove(GST_BIN(pipeline), m_bin.get()))
        TRACE(Error) << "Video bin can't be removed from the pipeline.";
    m_linked = false;
}

void GstVideoBin::addCapsProbe()
{
    if (!m_linked) {
        TRACE(Error) << "cannot add caps probe, not linked yet";
        return;
    }
    TRACE(Debug) << "add caps probe.";
    const std::lock_guard lock(m_mutex);
    m_capsAwaited = true;
    expectFormatChange();
    addEventTimeout();
}

void GstVideoBin::forceEventProbe()
{
    TRACE(Debug) << "force event probe.";
    {
        const std::lock_guard lock(m_mutex);
        if (!m_linked || std::exchange(m_eventProbeForced, true))
            return;
        removeEventTimeout();
        expectFormatChange();
        addProbe<&GstVideoBin::onFrameAfterGap>(m_sink, "sink", GST_PAD_PROBE_TYPE_BUFFER);
    }
    restartQueue();
}

void GstVideoBin::removeDropProbe()
{
    TRACE(Debug) << "remove drop probe";
    const std::lock_guard lock(m_mutex);
    if (m_dataProbeId != 0)
        m_dropping = false;
}

void GstVideoBin::stopDueToFormatChange()
{
    TRACE(Debug) << "stopDueToFormatChange.";
    if (!isInFormatChange())
        return;
    for (GstElement* element : chain()) {
        // Locked, or the pipeline would start them again whenever another bin joins it.
        gst_element_set_locked_state(element, TRUE);
        gst::setState(element, GST_STATE_NULL);
    }
    m_stoppedForFormatChange = true;
}

void GstVideoBin::restartDueToFormatChange()
{
    TRACE(Debug) << "restartDueToFormatChange.";
    if (!isInFormatChange())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_capsAwaited = m_eventProbeForced = false;
    }
    for (GstElement* element : chain())
        gst_bin_remove(GST_BIN(m_bin.get()), element);
    createElements();
    linkElements();

    restartQueue();
    for (GstElement* element : chain())
        gst::setState(element, GST_STATE_PLAYING);
}

bool GstVideoBin::isSwitching()
{
    const std::lock_guard lock(m_mutex);
    return m_capsAwaited || m_eventProbeForced || m_dataProbeId != 0;
}

/// False when a request on the bus stems from the bin that this one has replaced.
bool GstVideoBin::isInFormatChange()
{
    const std::lock_guard lock(m_mutex);
    return m_dataProbeId != 0;
}

/// Empties the entry queue and has the stream's caps and segment sent again.
void GstVideoBin::restartQueue()
{
    // A packet that met the stopped queue would halt the stream for good, so it waits at the entry.
    const gst::Pad entry = gst::staticPad(m_bin.get(), kEntryPad);
    const gst::Lock closed = gst::lock(GST_PAD_GET_STREAM_LOCK(entry.get()));
    gst::setState(m_queue.get(), GST_STATE_READY);
    gst::setState(m_queue.get(), GST_STATE_PLAYING);
}

void GstVideoBin::postBusMessage(BusMessage id)
{
    const gst::Element pipeline(GST_ELEMENT(gst_element_get_parent(m_bin.get())));
    if (!gst::postBusMessage(pipeline.get(), id))
        TRACE(Error) << "Unable to send a custom message to the bus" << Trace::Value("msg", id);
}

template <auto Handler>
gulong GstVideoBin::addProbe(const gst::Element& element, const char* padName, GstPadProbeType type)
{
    if (!element)
        return 0;
    const auto call = [](GstPad* pad, GstPadProbeInfo* info, gpointer bin) {
        return (static_cast<GstVideoBin*>(bin)->*Handler)(pad, info);
    };
    return gst_pad_add_probe(gst::staticPad(element.get(), padName).get(), type, call, this, nullptr);
}

/// A change that is under way already ends with a fresh chain, and must be left to finish.
void GstVideoBin::expectFormatChange()
{
    if (m_dataProbeId != 0)
        return;
    m_dropping = true;
    addEventProbe();
}

void GstVideoBin::addEventProbe()
{
    if (m_eventProbeId != 0)
        return;
    TRACE(Debug) << "add event probe." << Trace::Value("m_decoder", m_decoder.get());
    m_eventProbeId = addProbe<&GstVideoBin::onDecoderEvent>(m_decoder, "sink", GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
}

void GstVideoBin::removeEventProbe()
{
    if (m_eventProbeId == 0)
        return;
    TRACE(Debug) << "remove event probe." << Trace::Value("m_decoder", m_decoder.get());
    const gst::Pad pad = gst::staticPad(m_decoder.get(), "sink");
    TRACE(Debug) << "sink pad." << Trace::Value("sink_pad", pad.get());
    gst_pad_remove_probe(pad.get(), std::exchange(m_eventProbeId, 0));
}

void GstVideoBin::addEventTimeout()
{
    removeEventTimeout();
    m_eventTimeout = m_loop.addTimeout(kCapsDetectionTimeout, [this, &ownerMutex = m_ownerMutex] {
        // The bin may have been destroyed while the loop was on its way here.
        const std::lock_guard lock(ownerMutex);
        if (!g_source_is_destroyed(g_main_current_source()))
            onEventTimeout();
    });
    TRACE(Debug) << "add event timeout." << Trace::Value("m_eventTimeoutId", g_source_get_id(m_eventTimeout.get()));
}

void GstVideoBin::removeEventTimeout()
{
    if (!m_eventTimeout)
        return;
    TRACE(Debug) << "remove event timeout." << Trace::Value("m_eventTimeoutId", g_source_get_id(m_eventTimeout.get()));
    m_eventTimeout.reset();
}

void GstVideoBin::addDataProbe()
{
    TRACE(Debug) << "add data probe.";
    m_ready = true;
    m_dataProbeId = addProbe<&GstVideoBin::onQueueOutput>(m_queue, "src", GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM);
}

void GstVideoBin::removeDataProbe()
{
    if (m_dataProbeId == 0)
        return;
    TRACE(Debug) << "remove data probe." << Trace::Value("m_queue", m_queue.get());
    const gst::Pad pad = gst::staticPad(m_queue.get(), "src");
    TRACE(Debug) << "src pad." << Trace::Value("src_pad", pad.get());
    gst_pad_remove_probe(pad.get(), std::exchange(m_dataProbeId, 0));
}

/// The event probe stays: a format that comes late still restarts the chain.
void GstVideoBin::onEventTimeout()
{
    TRACE(Debug) << "Event timeout called.";
    const std::lock_guard lock(m_mutex);
    m_eventTimeout.reset();
    if (m_dataProbeId == 0 && std::exchange(m_capsAwaited, false))
        postBusMessage(VIDEO_CAPS_TIMEOUT);
}

GstPadProbeReturn GstVideoBin::onDecoderEvent(GstPad* pad, GstPadProbeInfo* info)
{
    GstEvent* event = gst_pad_probe_info_get_event(info);
    TRACE(Debug) << "Event probe called." << GST_EVENT_TYPE_NAME(event);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        TRACE(Debug) << "New caps detected. "
                     << Trace::Value("gst_caps_to_string(caps)", gst::Text(gst_caps_to_string(caps)).get());
    } else if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) {
        return GST_PAD_PROBE_OK;
    }

    const std::lock_guard lock(m_mutex);
    m_eventProbeForced = false;
    removeEventTimeout();
    TRACE(Debug) << "remove Event probe.";
    gst_pad_remove_probe(pad, std::exchange(m_eventProbeId, 0));
    addDataProbe();
    TRACE(Debug) << "Event probe done.";
    return GST_PAD_PROBE_DROP;
}

/// Drops every item, so that the pad is never held blocked.
GstPadProbeReturn GstVideoBin::onQueueOutput(GstPad* pad, GstPadProbeInfo* info)
{
    TRACE(Debug) << "Data block probe called.";
    if (m_ready.exchange(false)) {
        TRACE(Debug) << "setting element states.";
        postBusMessage(VIDEO_FORMAT_STOP);
    }
    if (m_stoppedForFormatChange && isDeviceFree()) {
        m_stoppedForFormatChange = false;
        postBusMessage(VIDEO_FORMAT_RESTART);
    }

    const std::lock_guard lock(m_mutex);
    if (!m_dropping && !isAmidStickyEvents(info)) {
        TRACE(Debug) << "remove data probe.";
        gst_pad_remove_probe(pad, std::exchange(m_dataProbeId, 0));
        m_ready = true;
    }
    return GST_PAD_PROBE_DROP;
}

/// A stream that returns in its old format brings no event, so its first frame is the sign.
GstPadProbeReturn GstVideoBin::onFrameAfterGap(GstPad*, GstPadProbeInfo*)
{
    const std::lock_guard lock(m_mutex);
    if (m_dataProbeId == 0 && std::exchange(m_eventProbeForced, false)) {
        removeEventTimeout();
        postBusMessage(std::exchange(m_capsAwaited, false) ? VIDEO_CAPS_TIMEOUT : VIDEO_RESUMED);
    }
    return GST_PAD_PROBE_REMOVE;
}

} // namespace ruv
