#include "rtp/gst_audio_bins.h"

#include "rtp/gst_bins.h"
#include "rtp/gst_factory.h"

#include <cstdlib>

namespace gst = ruv::gst;
using ruv::GstFactory;

namespace {

constexpr const char* kCallDevice = "pcm.calldevice";
constexpr const char* kPlaybackCaps = "audio/x-raw,rate=48000";
constexpr const char* kCaptureCaps = "audio/x-raw,rate=48000,channels=2,format=(string)S16LE";

} // namespace

GstRxAudioBin::GstRxAudioBin()
{
    setup(*m_format);
}

GstRxAudioBin::~GstRxAudioBin()
{
    TRACE(Debug) << "Destroy audio elements.";
    stop();
}

void GstRxAudioBin::setup(const ruv::MediaFormat& format)
{
    TRACE(Debug) << "Setup audio elements.";
    m_format = &format;
    m_bin = gst::hold(gst_bin_new(kName));
    m_depay = gst::hold(GstFactory::createElement(format.depayloader, "a_rx_depay"));
    m_queue = gst::hold(GstFactory::createElement("queue", "a_rx_q"));
    m_decoder = gst::hold(GstFactory::createElement(format.decoder, "a_rx_decoder"));
    m_resample = gst::hold(GstFactory::createElement("audioresample", "a_rx_resample"));
    m_sink = gst::hold(GstFactory::createElement("alsasink", "a_rx_sink"));
    m_created = m_bin && m_depay && m_queue && m_decoder && m_resample && m_sink;
    if (!m_created) {
        TRACE(Error) << "Not all audio elements could be created.";
        return;
    }

    g_object_set(m_sink.get(), "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(m_bin.get()), m_depay.get(), m_queue.get(), m_decoder.get(), m_resample.get(),
                     m_sink.get(), nullptr);
    gst::exposePad(m_bin.get(), "sink", m_depay.get(), "sink");
}

void GstRxAudioBin::stop()
{
    if (m_bin && !gst::setState(m_bin.get(), GST_STATE_NULL))
        TRACE(Error) << "Couldn't set rx audio bin to null state.";
}

void GstRxAudioBin::linkToPipeline(GstElement* pipeline, GstPad* srcPad, const ruv::MediaFormat& format)
{
    m_linked = false;
    if (&format != m_format) {
        stop();
        setup(format);
    }
    if (!m_created)
        return;

    gst_bin_add(GST_BIN(pipeline), m_bin.get());
    if (!gst_element_link_many(m_depay.get(), m_queue.get(), m_decoder.get(), m_resample.get(), nullptr)) {
        TRACE(Error) << "Receive audio elements could not be linked.";
        return;
    }
    if (!gst::linkOrComplain(m_resample.get(), m_sink.get(), kPlaybackCaps))
        return;
    if (!gst::linkPads(srcPad, gst::staticPad(m_bin.get(), "sink").get())) {
        TRACE(Error) << "Receive audio receive link failed.";
        return;
    }

    TRACE(Info) << "set sound card to " << Trace::Value("device", kCallDevice);
    g_object_set(m_sink.get(), "device", kCallDevice, nullptr);
    m_linked = gst_element_sync_state_with_parent(m_bin.get());
    if (!m_linked)
        TRACE(Error) << "Receive audio bin can't sync state with the pipeline";
}

void GstRxAudioBin::removeFromPipeline(GstElement* pipeline)
{
    stop();
    if (!gst_bin_remove(GST_BIN(pipeline), m_bin.get()))
        TRACE(Error) << "rx audio bin can't be removed from the pipeline.";
    setup(*m_format);
}

GstTxAudioBin::GstTxAudioBin(const ruv::MediaFormat& format, std::uint8_t payloadType)
    : m_format(&format), m_payloadType(payloadType)
{
    TRACE(Debug) << "Setup transmit audio elements.";
    m_bin = gst::hold(gst_bin_new(kName));
    m_src = gst::hold(GstFactory::createElement("alsasrc", "a_tx_src"));
    m_volumeElement = gst::hold(GstFactory::createElement("volume", "a_tx_volume"));
    m_convert = gst::hold(GstFactory::createElement("audioconvert", "a_tx_convert"));
    m_resample = gst::hold(GstFactory::createElement("audioresample", "a_tx_resample"));
    m_encoder = gst::hold(GstFactory::createElement(format.encoder, "a_tx_encode"));
    m_payloader = gst::hold(GstFactory::createElement(format.payloader, "a_tx_pay"));
    m_created = m_bin && m_src && m_volumeElement && m_convert && m_resample && m_encoder && m_payloader;
    if (!m_created) {
        TRACE(Error) << "Not all transmit audio elements could be created.";
        return;
    }

    gst_bin_add_many(GST_BIN(m_bin.get()), m_src.get(), m_volumeElement.get(), m_convert.get(), m_resample.get(),
                     m_encoder.get(), m_payloader.get(), nullptr);
    setVolume(1.0);
    g_object_set(m_payloader.get(), "pt", static_cast<guint>(payloadType), nullptr);
    gst::exposePad(m_bin.get(), "src", m_payloader.get(), "src");
}

GstTxAudioBin::~GstTxAudioBin()
{
    TRACE(Debug) << "Destroy transmit audio elements.";
    if (m_bin && !gst::setState(m_bin.get(), GST_STATE_NULL))
        TRACE(Error) << "Couldn't set tx audio bin to null state.";
}

bool GstTxAudioBin::linkToPipeline(GstElement* pipeline, GstPad* sinkPad)
{
    gst_bin_add(GST_BIN(pipeline), m_bin.get());
    if (!gst::linkOrComplain(m_src.get(), m_volumeElement.get(), kCaptureCaps))
        return false;
    if (!gst_element_link_many(m_volumeElement.get(), m_convert.get(), m_resample.get(), m_encoder.get(),
                               m_payloader.get(), nullptr)) {
        TRACE(Error) << "Transmit audio elements could not be linked.";
        return false;
    }
    if (!gst::linkPads(gst::staticPad(m_bin.get(), "src").get(), sinkPad)) {
        TRACE(Error) << "Transmit audio link failed.";
        return false;
    }

    chooseSoundCard();
    if (!gst_element_sync_state_with_parent(m_bin.get())) {
        TRACE(Error) << "Transmit audio bin can't sync state with the pipeline";
        return false;
    }
    TRACE(Info) << "TxAudio is linked";
    return true;
}

void GstTxAudioBin::removeFromPipeline(GstElement* pipeline)
{
    if (!m_bin || !gst_object_has_as_parent(GST_OBJECT(m_bin.get()), GST_OBJECT(pipeline)))
        return;
    if (!gst::setState(m_bin.get(), GST_STATE_NULL))
        TRACE(Error) << "Couldn't set tx audio bin to null state.";
    if (!gst_bin_remove(GST_BIN(pipeline), m_bin.get()))
        TRACE(Error) << "tx audio bin can't be removed from the pipeline.";
}

void GstTxAudioBin::chooseSoundCard()
{
    if (const char* card = std::getenv("SND_CARD")) {
        g_object_set(m_src.get(), "device", card, nullptr);
        TRACE(Info) << "set sound card to " << card;
    } else {
        TRACE(Info) << "use default sound card.";
    }
}

void GstTxAudioBin::setVolume(double volume)
{
    if (m_volumeElement)
        g_object_set(m_volumeElement.get(), "volume", volume, nullptr);
}
