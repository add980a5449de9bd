#include "rtp/gst_pipeline.h"

#include "ipv4.h"
#include "rtp/gst_bins.h"
#include "rtp/gst_factory.h"
#include "rtp/gst_gain_control.h"
#include "rtp/gst_video_bin.h"
#include "uniquefd.h"
#include "utility.h"

#include <fmt/format.h>
#include <gst/net/gstnetaddressmeta.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

namespace ruv {

using namespace std::chrono_literals;

namespace {

constexpr const char* kName = "GstPipeline";
constexpr const char* kVideoCaps = kH264.caps;
constexpr const char* kAudioCaps = kPcmu.caps;

constexpr std::chrono::nanoseconds kVideoTimeout = 3s;
constexpr std::chrono::milliseconds kLatency = 100ms;
constexpr int kBufferModeSlave = 1;
constexpr int kRtcpSyncAlways = 0;

struct ReceivePath {
    const char* sourceName;
    const char* padName;
    const char* description;
    const char* caps; ///< null for RTCP
};

/// In the order of `PortIndex`. RTP session 0 is the video, session 1 the audio.
constexpr std::array<ReceivePath, 4> kReceivePaths{{
    {"video_udp_src", "recv_rtp_sink_0", ". Link VideoPort.", kVideoCaps},
    {"video_udp_ctrl_src", "recv_rtcp_sink_0", ". Link VideoCtrlPort.", nullptr},
    {"audio_udp_src", "recv_rtp_sink_1", ". Link AudioPort.", kAudioCaps},
    {"audio_rx_udp_ctrl_src", "recv_rtcp_sink_1", ". Link AudioCtrlPort.", nullptr},
}};

bool contains(std::string_view text, std::string_view piece)
{
    return text.find(piece) != std::string_view::npos;
}

/// A field of a receive pad's name, "recv_rtp_src_<session>_<ssrc>_<payload type>": 4 for the source, 5 for the
/// payload type. Empty if there is none.
std::string padField(const std::string& padName, std::size_t index)
{
    const std::vector<std::string> parts = kelo::Utility::split(padName, '_');
    return parts.size() > index ? parts[index] : "";
}

std::optional<std::uint32_t> parseSsrc(const std::string& padName)
{
    const std::string text = padField(padName, 4);
    const auto ssrc = kelo::Utility::parseNumber<std::uint32_t>(text);
    if (!ssrc)
        TRACE(Error) << "could not parse ssrc." << Trace::Value("sp[4]", text);
    return ssrc;
}

std::optional<unsigned> payloadTypeOf(const std::string& padName)
{
    return kelo::Utility::parseNumber<unsigned>(padField(padName, 5));
}

/// The first agreed audio format, or µ-law while none is agreed, for which nothing is sent.
std::pair<const MediaFormat*, std::uint8_t> sentFormatOf(const AgreedFormats& agreed)
{
    const MediaFormat* first = agreed.first();
    if (first && first->kind == MediaFormat::Kind::Audio)
        return {first, agreed.payloadTypes[0]};
    return {&kPcmu, kPcmu.payloadType};
}

/// The fixed header of an RTP packet. What is not one, and a report that shares the RTP port, has none here: the RTP
/// bin knows what to do with them.
struct RtpHeader {
    unsigned payloadType;
    std::uint32_t ssrc;
};

std::optional<RtpHeader> rtpHeaderOf(GstBuffer* buffer)
{
    constexpr int kVersion = 2;
    constexpr std::uint8_t kFirstReport = 192;
    constexpr std::uint8_t kLastReport = 223;
    std::array<std::uint8_t, 12> header{};
    if (gst_buffer_extract(buffer, 0, header.data(), header.size()) != header.size() || header[0] >> 6 != kVersion ||
        (header[1] >= kFirstReport && header[1] <= kLastReport))
        return std::nullopt;
    const std::uint32_t ssrc =
        std::uint32_t{header[8]} << 24 | std::uint32_t{header[9]} << 16 | std::uint32_t{header[10]} << 8 | header[11];
    return RtpHeader{header[1] & 0x7Fu, ssrc};
}

} // namespace

GstPipeline::GstPipeline(const RtpPorts& ports)
    : m_ports(ports), m_gainControl(std::make_unique<audio::GstGainControl>())
{
    TRACE(Debug) << "Create GstPipeline.";
    const MediaAgreement unset = MediaAgreement::at(0, "");
    m_formats[kVideoSession] = unset.video.formats;
    m_formats[kAudioSession] = unset.audio.formats;
    m_plays[kVideoSession] = unset.video.plays;
    m_plays[kAudioSession] = unset.audio.plays;
    m_sendsAudio = unset.audio.sends;
}

GstPipeline::~GstPipeline()
{
    TRACE(Debug) << "delete GstPipeline.";
    killPipeline();
    if (m_thread.joinable()) {
        TRACE(Debug) << "joining pipeline thread.";
        m_thread.join();
    }
    m_gainControl.reset();
    m_videoBin.reset();
    m_rxAudioBin.reset();
    m_txAudioBin.reset();
    TRACE(Debug) << "GstPipeline deleted.";
}

IGstPipeline::GstInitStates GstPipeline::init()
{
    const std::lock_guard lock(m_mutex);
    m_running = true;
    GstInitStates result = GST_INIT_OK;
    m_pipeline = gst::hold(gst_pipeline_new(kName));
    if (!m_pipeline) {
        TRACE(Error) << "Pipeline not created.";
        m_callback(PIPELINE_ERROR);
        result = GST_INIT_PIPELINE_FAILED;
    }
    m_stateChangeHandlers[kName] = std::bind_front(&GstPipeline::onPipelineStateChanged, this);

    // Every step runs, and the last failure is the result.
    for (const GstInitStates step : {setupUdpSources(), setupRtpBin()}) {
        if (step != GST_INIT_OK)
            result = step;
    }
    if (result != GST_INIT_OK) {
        m_callback(PIPELINE_ERROR);
        return result;
    }

    TRACE(Debug) << "start pipeline thread.";
    m_acceptsLinks = true;
    m_loop.emplace(m_pipeline.get(), [this](GstMessage* message) { onBusMessage(message); });
    m_thread = std::thread(&GstPipeline::runMainLoop, this);
    return GST_INIT_OK;
}

IGstPipeline::GstInitStates GstPipeline::setupUdpSources()
{
    TRACE(Debug) << "setup UDP.";
    for (int index = 0; index < kPortCount; ++index) {
        m_udp[index].source = gst::hold(GstFactory::createElement("udpsrc", kReceivePaths[index].sourceName));
        if (!m_udp[index].source) {
            TRACE(Error) << "Not all UDP elements could be created.";
            return GST_INIT_UDP_FAILED;
        }
        if (m_pipeline)
            gst_bin_add(GST_BIN(m_pipeline.get()), m_udp[index].source.get());
    }

    m_udp[kVideoRtp].socket = bindPort(m_ports.videoPort);
    m_udp[kVideoRtcp].socket = bindPort(m_ports.videoPort + 1);
    m_udp[kAudioRtp].socket = bindPort(m_ports.audioPort);
    m_udp[kAudioRtcp].socket = bindPort(m_ports.audioPort + 1);
    if (std::ranges::any_of(m_udp, [](const UdpPort& port) { return !port.socket; }))
        return GST_INIT_UDP_FAILED;

    for (int index = 0; index < kPortCount; ++index) {
        const auto& [socket, source] = m_udp[index];
        g_object_set(source.get(), "close-socket", FALSE, "socket", socket.get(), nullptr);
        if (const char* caps = kReceivePaths[index].caps)
            g_object_set(source.get(), "do-timestamp", TRUE, "caps", gst::Caps(gst_caps_from_string(caps)).get(),
                         nullptr);
    }
    g_object_set(m_udp[kVideoRtp].source.get(), "timeout", static_cast<guint64>(kVideoTimeout.count()), nullptr);
    filterPayloadTypes();
    return GST_INIT_OK;
}

/// A packet of a payload type that the call has not agreed on would make the RTP bin add a stream for it, and could
/// reach a decoder that cannot read it: a key pressed at the door, comfort noise, a stray packet of another format.
/// Nothing is played of a stream that the far end only receives, or has made inactive.
void GstPipeline::filterPayloadTypes()
{
    const auto add = [this](PortIndex port, GstPadProbeCallback filter) {
        gst_pad_add_probe(gst::staticPad(m_udp[port].source.get(), "src").get(), GST_PAD_PROBE_TYPE_BUFFER, filter,
                          this, nullptr);
    };
    add(kVideoRtp, &GstPipeline::admitPacket<kVideoSession>);
    add(kAudioRtp, &GstPipeline::admitPacket<kAudioSession>);
}

template <GstPipeline::Session session>
GstPadProbeReturn GstPipeline::admitPacket(GstPad*, GstPadProbeInfo* info, gpointer self)
{
    auto* pipeline = static_cast<GstPipeline*>(self);
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    const auto header = rtpHeaderOf(buffer);
    if (!header)
        return GST_PAD_PROBE_OK;
    if (!pipeline->m_plays[session] || !pipeline->isAgreed(session, header->payloadType))
        return GST_PAD_PROBE_DROP;
    if (session == kVideoSession)
        pipeline->noteOwnVideo(buffer, header->ssrc);
    return GST_PAD_PROBE_OK;
}

/// On the video's UDP thread, ahead of the RTP bin: a stream that this packet begins is offered later. The lock keeps
/// a packet of a source that a new description has just replaced out of the new list.
void GstPipeline::noteOwnVideo(GstBuffer* buffer, std::uint32_t ssrc)
{
    const std::lock_guard lock(m_ownVideoMutex);
    if (!isOwn(kVideoSession, buffer) || std::ranges::find(m_ownVideoSsrcs, ssrc) != m_ownVideoSsrcs.end())
        return;
    if (m_ownVideoSsrcs.size() == kOwnVideoStreams)
        m_ownVideoSsrcs.pop_front();
    m_ownVideoSsrcs.push_back(ssrc);
}

/// Any thread.
bool GstPipeline::isAgreed(Session session, unsigned payloadType) const
{
    return formatOf(session, payloadType) != nullptr;
}

/// Any thread. Null unless the payload type is agreed.
const MediaFormat* GstPipeline::formatOf(Session session, unsigned payloadType) const
{
    return m_formats[session].load().find(payloadType);
}

/// On a streaming thread. Only agreed payload types come this far.
GstCaps* GstPipeline::onRequestPtMap(guint session, guint payloadType) const
{
    TRACE(Debug) << "PT MAP request!!" << Trace::Value("arg0", session) << Trace::Value("arg1", payloadType);
    const MediaFormat* format =
        session < kSessionCount ? formatOf(static_cast<Session>(session), payloadType) : nullptr;
    return format ? gst_caps_from_string(format->caps) : nullptr;
}

GstPipeline::Socket GstPipeline::bindPort(unsigned port)
{
    TRACE(Debug) << "Bind port on host.";
    kelo::UniqueFd descriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    Socket socket(descriptor ? g_socket_new_from_fd(descriptor.release(), nullptr) : nullptr);
    if (!socket) {
        TRACE(Error) << "Failed to create socket.";
        return nullptr;
    }

    const auto address = kelo::toSocketAddress(kelo::kAnyAddress, static_cast<int>(port));
    if (!address ||
        ::bind(g_socket_get_fd(socket.get()), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) < 0) {
        TRACE(Error) << "Failed to bind port.";
        return nullptr;
    }
    TRACE(Debug) << Trace::ValueFormat("Binding port %i", Trace::All, port) << " successful.";
    return socket;
}

IGstPipeline::GstInitStates GstPipeline::setupRtpBin()
{
    TRACE(Debug) << "setup RTP element.";
    m_rtpBin = gst::hold(GstFactory::createElement("rtpbin", "rtpbin"));
    if (!m_rtpBin) {
        TRACE(Error) << "RTP element could not be created.";
        return GST_INIT_RTP_FAILED;
    }
    g_object_set(m_rtpBin.get(), "latency", static_cast<guint>(kLatency.count()), "drop-on-latency", TRUE,
                 "buffer-mode", kBufferModeSlave, "rtcp-sync", kRtcpSyncAlways, "ntp-sync", FALSE, "autoremove", FALSE,
                 nullptr);
    connectSignals();
    if (m_pipeline)
        gst_bin_add(GST_BIN(m_pipeline.get()), m_rtpBin.get());

    for (int index = 0; index < kPortCount; ++index) {
        GstElement* source = m_udp[index].source.get();
        if (source && linkRequestPort(source, true, kReceivePaths[index].padName))
            return GST_INIT_RTP_FAILED;
    }
    return GST_INIT_OK;
}

void GstPipeline::connectSignals()
{
    const auto connect = [this](const char* signal, auto* handler) {
        g_signal_connect(m_rtpBin.get(), signal, G_CALLBACK(handler), this);
    };
    // clang-format off
    connect("pad-added",      +[](GstElement* bin, GstPad* pad, GstPipeline* self) { self->onPadAdded(bin, pad); });
    connect("pad-removed",    +[](GstElement*, GstPad* pad, GstPipeline* self) { self->onPadRemoved(pad); });
    connect("request-pt-map", +[](GstElement*, guint id, guint pt, GstPipeline* self) { return self->onRequestPtMap(id, pt); });
    connect("on-timeout",     +[](GstElement*, guint id, guint ssrc, GstPipeline* self) { self->onTimeout(id, ssrc); });
    connect("on-ssrc-active", +[](GstElement*, guint id, guint ssrc, GstPipeline* self) { self->onSsrcActive(id, ssrc); });
    // clang-format on
}

/// Links `element` with a request pad of the RTP bin. Returns true on failure.
bool GstPipeline::linkRequestPort(GstElement* element, bool elementIsSource, const char* padName)
{
    const gst::Pad own = gst::staticPad(element, elementIsSource ? "src" : "sink");
    const gst::Pad requested(gst_element_request_pad_simple(m_rtpBin.get(), padName));
    GstPad* source = elementIsSource ? own.get() : requested.get();
    GstPad* sink = elementIsSource ? requested.get() : own.get();
    TRACE(Info) << "linkRequestPort returned from gst_element_get_request_pad. Trying to link pads";

    bool failed = false;
    if (sink && gst_pad_is_linked(sink)) {
        TRACE(Info) << "Pad is already linked. Ignoring.";
    } else if (!gst::linkPads(source, sink)) {
        TRACE(Error) << gst::nameOf(sink) << "pad from " << gst::nameOf(m_rtpBin.get()) << " could not be linked.";
        failed = true;
    }
    TRACE(Info) << "Linking pads should have succeeded.";
    return failed;
}

void GstPipeline::onPadAdded(GstElement* rtpBin, GstPad* pad)
{
    const std::string name = gst::nameOf(pad);
    TRACE(Debug) << "Received new pad " << name << " from " << gst::nameOf(rtpBin) << ".";

    const std::lock_guard lock(m_mutex);
    if (contains(name, "p_sink_") && contains(name, "recv_rt"))
        linkUdpSource(pad);
    else if (contains(name, "recv_rtp_src_0"))
        offerStream(kVideoSession, pad, name);
    else if (contains(name, "recv_rtp_src_1"))
        offerStream(kAudioSession, pad, name);
    else if (name == "send_rtp_src_1")
        linkTxAudioToUdp(pad);
}

void GstPipeline::onPadRemoved(GstPad* pad)
{
    TRACE(Debug) << "Removed pad " << gst::nameOf(pad) << " from " << gst::nameOf(m_rtpBin.get()) << ".";
    for (StreamChoice& stream : m_streams)
        stream.forget(pad);
}

/// A new stream has the bin at once if the bin's stream has gone quiet, or if it is the new camera that the panel has
/// asked for while the old one may still be sending. Either way it is watched from now on, for it may take the bin
/// over later; the RTP bin keeps its pads until the end. Until then its packets are dropped here: one that met no bin,
/// or a stopped one, would end the UDP source, and with it the stream that has the bin.
void GstPipeline::offerStream(Session session, GstPad* pad, const std::string& padName)
{
    const GstPadProbeCallback onPacket = session == kVideoSession ? &GstPipeline::onStreamPacket<kVideoSession>
                                                                  : &GstPipeline::onStreamPacket<kAudioSession>;
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onPacket, this, nullptr);
    const auto ssrc = session == kVideoSession ? parseSsrc(padName) : std::nullopt;
    if (m_streams[session].claim(pad, StreamChoice::Clock::now(), isAwaited(session, ssrc)))
        linkStream(session, pad, padName);
}

template <GstPipeline::Session session>
GstPadProbeReturn GstPipeline::onStreamPacket(GstPad* pad, GstPadProbeInfo* info, gpointer self)
{
    return static_cast<GstPipeline*>(self)->choose(session, pad, gst_pad_probe_info_get_buffer(info));
}

/// On the stream's own thread. A stream that takes the bin over loses the packet at hand, which has missed the stream's
/// format: the new link sends that ahead of the next one.
GstPadProbeReturn GstPipeline::choose(Session session, GstPad* pad, GstBuffer* buffer)
{
    const auto now = StreamChoice::Clock::now();
    const bool own = isOwn(session, buffer);
    const StreamChoice::Verdict verdict = m_streams[session].onPacket(pad, now, own);
    if (verdict == StreamChoice::Verdict::Pass)
        return GST_PAD_PROBE_OK;

    const std::lock_guard lock(m_mutex);
    // A camera that the panel has asked for may be one that it has shown before.
    const auto header = session == kVideoSession ? rtpHeaderOf(buffer) : std::nullopt;
    if (verdict == StreamChoice::Verdict::TakeOver ||
        (isAwaited(session, header ? std::optional(header->ssrc) : std::nullopt) &&
         m_streams[session].claim(pad, now, true)))
        linkStream(session, pad, gst::nameOf(pad));
    return GST_PAD_PROBE_DROP;
}

/// Whether the video stream `ssrc` is the camera that the panel has asked for, while a camera switch is under way: once
/// a stream has come from the call's own video source, only such a one; before, any. So a stray sender does not take
/// the picture, and a far end that sends from other ports than its description names still switches. Needs `m_mutex`.
bool GstPipeline::isAwaited(Session session, std::optional<std::uint32_t> ssrc)
{
    if (session != kVideoSession || !m_videoBin || !m_videoBin->isSwitching())
        return false;
    const std::lock_guard lock(m_ownVideoMutex);
    return m_ownVideoSsrcs.empty() || (ssrc && std::ranges::find(m_ownVideoSsrcs, *ssrc) != m_ownVideoSsrcs.end());
}

/// Any thread. The UDP source notes where each packet has come from, and the RTP bin passes that on.
bool GstPipeline::isOwn(Session session, GstBuffer* buffer) const
{
    const Source own = m_ownSources[session];
    const GstNetAddressMeta* meta = buffer ? gst_buffer_get_net_address_meta(buffer) : nullptr;
    sockaddr_in from{};
    return own.port != 0 && meta && g_socket_address_to_native(meta->addr, &from, sizeof from, nullptr) &&
           from.sin_family == AF_INET && from.sin_addr.s_addr == own.address && from.sin_port == own.port;
}

/// Needs `m_mutex`.
void GstPipeline::linkStream(Session session, GstPad* pad, const std::string& padName)
{
    if (session == kVideoSession)
        linkVideo(pad, padName);
    else
        linkRxAudio(pad);
}

void GstPipeline::linkUdpSource(GstPad* pad)
{
    const std::string name = gst::nameOf(pad);
    TRACE(Debug) << "Try linking UDP source. Pad: " << name;
    const auto path =
        std::ranges::find_if(kReceivePaths, [&](const ReceivePath& each) { return contains(name, each.padName); });
    if (path == kReceivePaths.end()) {
        TRACE(Info) << "Recognized: " << name << "but not handled here!";
        return;
    }
    TRACE(Debug) << "Recognized: " << name << path->description;

    const gst::Pad source = gst::staticPad(m_udp[path - kReceivePaths.begin()].source.get(), "src");
    TRACE(Debug) << "Try to link " << gst::nameOf(source.get()) << " and " << name;
    if (gst::linkPads(source.get(), pad))
        TRACE(Debug) << "Link success!";
    else
        TRACE(Error) << name << "pad could not be linked.";
}

/// Keeps the pipeline's state still, which GStreamer changes by itself whenever a new sink has got its first data. A
/// bin that is added meanwhile would be started half linked, or be left behind in PAUSED. Empty, and nothing may be
/// linked, once the pipeline is going down. Needs `m_mutex`.
gst::Lock GstPipeline::lockForLinking()
{
    return m_acceptsLinks ? gst::lock(GST_STATE_GET_LOCK(m_pipeline.get())) : nullptr;
}

void GstPipeline::linkVideo(GstPad* pad, const std::string& padName)
{
    TRACE(Info) << "Link video to the pipeline.";
    const gst::Lock linking = lockForLinking();
    if (!linking)
        return;
    m_rtpVideoSSRC = parseSsrc(padName).value_or(m_rtpVideoSSRC);

    const bool wasSwitching = m_videoBin && m_videoBin->isSwitching();
    if (m_videoBin) {
        postBusMessage(VIDEO_RELINK);
        if (m_videoBin->isLinked())
            m_videoBin->removeFromPipeline(m_pipeline.get());
    }
    createVideoBin();
    if (m_videoBin->isReady()) {
        TRACE(Info) << "Call linkToPipeline";
        m_videoBin->linkToPipeline(m_pipeline.get(), pad);
    }
    postBusMessage(m_videoBin->isLinked() ? VIDEO_LINKED : PIPELINE_ERROR);

    // The old bin can no longer tell how the camera switch or the gap has ended: with a new video path.
    if (wasSwitching && m_videoBin->isLinked())
        postBusMessage(VIDEO_FLUSHING);
}

void GstPipeline::createVideoBin()
{
    TRACE(Info) << "Create VideoBin.";
    m_videoBin = std::make_unique<GstVideoBin>(*m_loop, m_mutex);
    TRACE(Info) << "VideoBin created.";

    TRACE(Info) << "Hm. Do something.";
    reportStateChange(GstVideoBin::kName, GST_STATE_PAUSED, GST_STATE_PLAYING, VIDEO_PLAYING);
    TRACE(Info) << "Hm. Do something.";
    reportStateChange(GstVideoBin::kSinkName, GST_STATE_READY, GST_STATE_NULL, VIDEO_PAUSED);
}

void GstPipeline::linkRxAudio(GstPad* pad)
{
    TRACE(Info) << "Link audio to the pipeline.";
    const gst::Lock linking = lockForLinking();
    if (!linking)
        return;
    // Only the agreed formats come this far, but the agreement may have changed since.
    const auto payloadType = payloadTypeOf(gst::nameOf(pad));
    const MediaFormat* agreed = payloadType ? formatOf(kAudioSession, *payloadType) : nullptr;
    const MediaFormat& codec = agreed && agreed->kind == MediaFormat::Kind::Audio ? *agreed : kPcmu;

    if (m_rxAudioBin) {
        postBusMessage(AUDIO_RELINK);
        if (m_rxAudioBin->isLinked())
            m_rxAudioBin->removeFromPipeline(m_pipeline.get());
        m_rxAudioBin->linkToPipeline(m_pipeline.get(), pad, codec);
        return;
    }

    m_rxAudioBin = std::make_unique<GstRxAudioBin>();
    m_stateChangeHandlers[GstRxAudioBin::kName] = [this](GstState from, GstState to) {
        // Set first, so that whoever hears the report finds the state that it reports.
        if (from == GST_STATE_PAUSED && to == GST_STATE_PLAYING) {
            m_audioPlaying = true;
            m_callback(AUDIO_PLAYING);
        }
    };
    m_rxAudioBin->linkToPipeline(m_pipeline.get(), pad, codec);
    postBusMessage(m_rxAudioBin->isLinked() ? AUDIO_LINKED : PIPELINE_ERROR);
    if (m_rxAudioBin->isLinked())
        TRACE(Info) << "Audio receive link succeeded.";
}

void GstPipeline::linkTxAudioToUdp(GstPad* pad)
{
    TRACE(Info) << "Link transmit audio to udp.";
    if (!gst::linkPads(pad, gst::staticPad(m_audioUdpSink.get(), "sink").get()))
        TRACE(Error) << "Audio send RTP pads could not be linked.";
    else if (!gst_element_sync_state_with_parent(m_audioUdpSink.get()))
        TRACE(Error) << "Receive transmit udp sink can't sync state with the pipeline";
}

void GstPipeline::start(const MediaAgreement& agreed)
{
    TRACE(Info) << "start pipeline." << Trace::Value("remoteAudioRecPort", agreed.audio.port)
                << Trace::Value("remoteIPAddress", agreed.audio.addressText());
    follow(agreed);
}

/// The latest agreement holds, also once the microphone sends.
void GstPipeline::follow(const MediaAgreement& agreed)
{
    m_remoteAudioRecPort = agreed.audio.port;
    if (std::string address = agreed.audio.addressText(); !address.empty())
        m_remoteIPAddress = std::move(address);
    m_remoteVideoPort = agreed.video.port;
    if (std::string address = agreed.video.addressText(); !address.empty())
        m_remoteVideoAddress = std::move(address);
    m_formats[kVideoSession] = agreed.video.formats;
    m_formats[kAudioSession] = agreed.audio.formats;
    m_plays[kVideoSession] = agreed.video.plays;
    m_plays[kAudioSession] = agreed.audio.plays;
    TRACE(Debug) << "agreed" << Trace::Value("sendsAudio", agreed.audio.sends)
                 << Trace::Value("playsAudio", agreed.audio.plays) << Trace::Value("playsVideo", agreed.video.plays);
    m_sendsAudio = agreed.audio.sends && !agreed.audio.formats.empty();
    nameFarEnd();
    moveMicrophone();
}

/// Where the call's own streams come from: the far end sends from where it receives. A stream from elsewhere still
/// plays while they are silent.
void GstPipeline::nameFarEnd()
{
    TRACE(Debug) << "far end's video" << Trace::Value("remoteVideoPort", m_remoteVideoPort)
                 << Trace::Value("remoteVideoAddress", m_remoteVideoAddress);
    const auto sourceAt = [](const std::string& host, int port) {
        const auto address = port != 0 ? kelo::toSocketAddress(host, port) : std::nullopt;
        return address ? Source{address->sin_addr.s_addr, address->sin_port} : Source{};
    };
    const Source ownVideo = sourceAt(m_remoteVideoAddress, m_remoteVideoPort);
    if (const std::lock_guard lock(m_ownVideoMutex); m_ownSources[kVideoSession].exchange(ownVideo) != ownVideo)
        m_ownVideoSsrcs.clear();
    m_ownSources[kAudioSession] = sourceAt(m_remoteIPAddress, m_remoteAudioRecPort);
}

void GstPipeline::accept()
{
    const std::lock_guard lock(m_mutex);
    TRACE(Info) << "Send audio.";
    if (m_txAudioBin) {
        TRACE(Warn) << "Send audio already accepted!!";
        return;
    }
    const gst::Lock linking = lockForLinking();
    if (!linking)
        return;

    const auto [port, reportPort] = remotePorts();
    m_audioUdpSink = addUdpSink("audio_udp_sink", kAudioRtp, port);
    m_audioRtcpUdpSink = addUdpSink("audio_rx_udp_ctrl_sink", kAudioRtcp, reportPort);

    // The request also adds "send_rtp_src_1", for which `onPadAdded` runs before it returns.
    const gst::Pad sendPad(gst_element_request_pad_simple(m_rtpBin.get(), "send_rtp_sink_1"));
    gateMicrophone(sendPad.get());
    linkTxAudio(sendPad.get());

    gst_element_sync_state_with_parent(m_audioRtcpUdpSink.get());
    if (linkRequestPort(m_audioRtcpUdpSink.get(), false, "send_rtcp_src_1"))
        TRACE(Error) << "Send pad could not be linked.";
}

/// The remote audio port and the port of its reports. Port 0 sends nothing, and so do the reports of a port that has
/// none above it.
std::pair<int, int> GstPipeline::remotePorts() const
{
    const int port = std::in_range<std::uint16_t>(m_remoteAudioRecPort) ? m_remoteAudioRecPort : 0;
    const int reportPort = port != 0 && std::in_range<std::uint16_t>(port + 1) ? port + 1 : 0;
    return {port, reportPort};
}

/// While the audio stream does not send, the microphone's packets stop at the RTP bin, and its reports go on. The
/// transmit bin goes on too, so that sending begins again at once.
void GstPipeline::gateMicrophone(GstPad* sendPad)
{
    const auto gate = [](GstPad*, GstPadProbeInfo*, gpointer self) {
        return static_cast<GstPipeline*>(self)->m_sendsAudio ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
    };
    gst_pad_add_probe(sendPad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      gate, this, nullptr);
}

/// A new transmit bin in the format that the call sends, on the RTP bin's send pad. Needs `m_mutex` and
/// `lockForLinking`.
void GstPipeline::linkTxAudio(GstPad* sendPad)
{
    const auto [format, payloadType] = sentFormatOf(m_formats[kAudioSession]);
    m_txAudioBin = std::make_unique<GstTxAudioBin>(*format, payloadType);
    m_gainControl->setVolumeCallback(std::bind_front(&GstTxAudioBin::setVolume, m_txAudioBin.get()));
    reportStateChange(GstTxAudioBin::kName, GST_STATE_PAUSED, GST_STATE_PLAYING, AUDIO_PLAYING);
    if (!m_txAudioBin->isCreated()) {
        TRACE(Error) << "txAudio isn't ready yet";
        postBusMessage(PIPELINE_ERROR);
    } else if (m_txAudioBin->linkToPipeline(m_pipeline.get(), sendPad)) {
        TRACE(Info) << "Audio transmit link succeeded.";
    } else {
        postBusMessage(PIPELINE_ERROR);
    }
}

/// Once the call is accepted, the microphone goes where the latest description says, at once: the sinks may be aimed
/// anew while they run. A change of the sent format or of its payload type replaces the transmit bin on the same send
/// pad, so that the RTP bin sends it under the new payload type. Nothing moves once the pipeline is going down.
void GstPipeline::moveMicrophone()
{
    const std::lock_guard lock(m_mutex);
    if (!m_txAudioBin)
        return;
    const gst::Lock linking = lockForLinking();
    if (!linking)
        return;

    // The old bin goes first, so that nothing in its format reaches the new far end.
    const auto [format, payloadType] = sentFormatOf(m_formats[kAudioSession]);
    const bool newLaw = format != &m_txAudioBin->format() || payloadType != m_txAudioBin->payloadType();
    if (newLaw) {
        TRACE(Info) << "send audio in another law." << Trace::Value("payloadType", static_cast<unsigned>(payloadType));
        // The gain control must not reach the old bin while it goes, and the old bin lets go of the microphone first.
        m_gainControl->setVolumeCallback({});
        m_txAudioBin->removeFromPipeline(m_pipeline.get());
        m_txAudioBin.reset();
    }
    const auto [port, reportPort] = remotePorts();
    aimUdpSink(m_audioUdpSink.get(), port);
    aimUdpSink(m_audioRtcpUdpSink.get(), reportPort);
    if (newLaw)
        linkTxAudio(gst::staticPad(m_rtpBin.get(), "send_rtp_sink_1").get());
}

/// A sink that already sends there is left alone: aiming it anew would drop the packet at hand. Its address and port
/// change in one step, so no packet goes to the new host at the old port.
void GstPipeline::aimUdpSink(GstElement* sink, int remotePort)
{
    gchar* clients = nullptr;
    g_object_get(sink, "clients", &clients, nullptr);
    const gst::Text aimedAt(clients);
    const std::string destination = fmt::format("{}:{}", m_remoteIPAddress, remotePort);
    if (destination != (clients ? clients : ""))
        g_object_set(sink, "clients", destination.c_str(), nullptr);
}

/// The sinks come from the same plug-in as the sources, so they exist.
gst::Element GstPipeline::addUdpSink(const char* name, PortIndex from, int remotePort)
{
    gst::Element sink = gst::hold(GstFactory::createElement("udpsink", name));
    g_object_set(sink.get(), "close-socket", FALSE, "socket", m_udp[from].socket.get(), "port", remotePort, "host",
                 m_remoteIPAddress.c_str(), "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(m_pipeline.get()), sink.get());
    return sink;
}

void GstPipeline::addCapsProbe()
{
    TRACE(Debug) << "Call addCapsProbe.";
    const std::lock_guard lock(m_mutex);
    if (m_videoBin)
        m_videoBin->addCapsProbe();
}

} // namespace ruv
