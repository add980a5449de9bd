#pragma once

#include "rtp/bus_loop.h"
#include "rtp/gst_audio_bins.h"
#include "rtp/guarded_callback.h"
#include "rtp/igst_pipeline.h"
#include "rtp/igst_video_bin.h"
#include "rtp/stream_choice.h"
#include "sip/media_formats.h"

#include <gio/gio.h>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <thread>
#include <utility>

namespace ruv {

namespace audio {
class GstGainControl;
}

/// The media of one call, in this process: it receives H.264 and G.711 over RTP and, once accepted, sends G.711 back
/// from the same ports, each as the call's latest agreement has it. GStreamer must have been initialised.
///
/// gst_pipeline.cpp builds and links it; gst_pipeline_bus.cpp runs and ends it.
class GstPipeline : public IGstPipeline {
public:
    explicit GstPipeline(const RtpPorts& ports);
    ~GstPipeline() override;

    GstInitStates init() override;
    void stop() override;
    /// The call plays each agreed format of a stream that it plays and, once accepted, sends the first agreed audio
    /// format while the audio stream sends. An address that the agreement leaves empty keeps the one before.
    void start(const MediaAgreement& agreed) override;
    void accept() override;
    void setCallback(Callback callback) override { m_callback = std::move(callback); }
    /// Counts received audio only.
    bool isAudioPlaying() override { return m_audioPlaying; }
    void addCapsProbe() override;

private:
    using Socket = kelo::CHandle<GSocket, g_object_unref>;
    using StateChangeHandler = std::function<void(GstState from, GstState to)>;

    /// A bound port and the source that reads it. The sinks send from the same sockets.
    struct UdpPort {
        Socket socket;
        gst::Element source;
    };
    enum PortIndex { kVideoRtp, kVideoRtcp, kAudioRtp, kAudioRtcp, kPortCount };
    enum Session { kVideoSession, kAudioSession, kSessionCount };
    /// Where a session's own stream comes from, in network order. Port 0 while the far end is unknown.
    struct Source {
        std::uint32_t address = 0;
        std::uint16_t port = 0;

        bool operator==(const Source&) const = default;
    };

    GstInitStates setupUdpSources();
    static Socket bindPort(unsigned port);
    GstInitStates setupRtpBin();
    void connectSignals();
    bool linkRequestPort(GstElement* element, bool elementIsSource, const char* padName);

    void filterPayloadTypes();
    template <Session session>
    static GstPadProbeReturn admitPacket(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    bool isAgreed(Session session, unsigned payloadType) const;
    GstCaps* onRequestPtMap(guint session, guint payloadType) const;
    void nameFarEnd();
    bool isOwn(Session session, GstBuffer* buffer) const;
    void noteOwnVideo(GstBuffer* buffer, std::uint32_t ssrc);
    bool isAwaited(Session session, std::optional<std::uint32_t> ssrc);
    void onPadAdded(GstElement* rtpBin, GstPad* pad);
    void onPadRemoved(GstPad* pad);
    void offerStream(Session session, GstPad* pad, const std::string& padName);
    template <Session session>
    static GstPadProbeReturn onStreamPacket(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    GstPadProbeReturn choose(Session session, GstPad* pad, GstBuffer* buffer);
    void linkStream(Session session, GstPad* pad, const std::string& padName);
    void linkUdpSource(GstPad* pad);
    void linkVideo(GstPad* pad, const std::string& padName);
    void createVideoBin();
    void linkRxAudio(GstPad* pad);
    void linkTxAudioToUdp(GstPad* pad);
    void follow(const MediaAgreement& agreed);
    const MediaFormat* formatOf(Session session, unsigned payloadType) const;
    void gateMicrophone(GstPad* sendPad);
    std::pair<int, int> remotePorts() const;
    void linkTxAudio(GstPad* sendPad);
    void moveMicrophone();
    void aimUdpSink(GstElement* sink, int remotePort);
    gst::Element addUdpSink(const char* name, PortIndex from, int remotePort);
    gst::Lock lockForLinking();

    void runMainLoop();
    void onBusMessage(GstMessage* message);
    void onApplicationMessage(int id);
    void onElementMessage(GstMessage* message);
    void onStateChanged(GstMessage* message);
    void onPipelineStateChanged(GstState from, GstState to);
    void reportStateChange(const char* element, GstState from, GstState to, EVENT event);
    void withVideoBin(const std::function<void()>& function);
    void restartVideo();
    void postBusMessage(EVENT id);
    bool isGoingDown();
    bool windDown(GstState state);
    void endPipeline();
    void killPipeline();
    void onTimeout(guint session, guint ssrc);
    void onSsrcActive(guint session, guint ssrc);
    void checkVideoSsrc(unsigned ssrc);

    const RtpPorts m_ports;
    GuardedCallback<EVENT> m_callback;
    std::unique_ptr<audio::GstGainControl> m_gainControl;
    std::string m_remoteIPAddress; ///< of the audio
    int m_remoteAudioRecPort = 0;
    std::string m_remoteVideoAddress;
    int m_remoteVideoPort = 0;
    std::array<std::atomic<AgreedFormats>, kSessionCount> m_formats;
    std::array<std::atomic<bool>, kSessionCount> m_plays;
    std::atomic<bool> m_sendsAudio = true;
    std::array<std::atomic<Source>, kSessionCount> m_ownSources;
    /// The SSRCs of the latest streams that have come from the own video source; emptied when that changes.
    static constexpr std::size_t kOwnVideoStreams = 4;
    std::mutex m_ownVideoMutex; ///< guards the SSRCs and the own video source's change; may be taken under `m_mutex`
    std::deque<std::uint32_t> m_ownVideoSsrcs;
    std::array<StreamChoice, kSessionCount> m_streams;
    std::atomic<bool> m_audioPlaying = false;
    std::atomic<std::uint32_t> m_rtpVideoSSRC = 0;
    std::atomic<bool> m_running = false;
    std::optional<gst::BusLoop> m_loop;
    std::thread m_thread;
    std::jthread m_preloadThread; ///< loads the video plug-ins while the first packet is on its way

    /// Guards what follows. Recursive, since `accept` is called back by the RTP bin. Streaming threads take it, so it
    /// is never held across a state change of the pipeline, which waits for them.
    std::recursive_mutex m_mutex;
    bool m_acceptsLinks = false; ///< from a successful `init` until the pipeline starts to go down
    std::array<UdpPort, kPortCount> m_udp;
    gst::Element m_pipeline; ///< released by the main-loop thread, which alone may read it without the lock
    gst::Element m_rtpBin;
    gst::Element m_audioUdpSink;
    gst::Element m_audioRtcpUdpSink;
    std::unique_ptr<IGstVideoBin> m_videoBin;
    std::unique_ptr<GstRxAudioBin> m_rxAudioBin;
    std::unique_ptr<GstTxAudioBin> m_txAudioBin; ///< exists once the call is accepted

    /// By element name.
    std::map<std::string, StateChangeHandler> m_stateChangeHandlers;
};

} // namespace ruv
