#pragma once

#include "rtp/bus_loop.h"
#include "rtp/igst_video_bin.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace ruv {

/// Decodes RTP H.264 onto the video device.
class GstVideoBin : public IGstVideoBin {
public:
    static constexpr const char* kName = "GstVideoBin";
    static constexpr const char* kSinkName = "videosink";

    /// The owner holds `ownerMutex` for every call and for the destruction. It and `loop` outlive the bin.
    GstVideoBin(gst::BusLoop& loop, std::recursive_mutex& ownerMutex);
    /// The bin has been removed from its pipeline, or that has stopped.
    ~GstVideoBin() override;

    /// Loads what the first bin would have to, which takes long enough to lose a key frame. Any thread.
    static void preload();

    void linkToPipeline(GstElement* pipeline, GstPad* srcPad) override;
    void removeFromPipeline(GstElement* pipeline) override;
    bool isLinked() override { return m_linked; }
    bool isReady() override { return m_ready; }
    void addCapsProbe() override;
    void forceEventProbe() override;
    void removeDropProbe() override;
    void stopDueToFormatChange() override;
    void restartDueToFormatChange() override;
    bool isSwitching() override;

private:
    void createElements();
    bool linkElements();
    std::vector<GstElement*> chain() const;
    void restartQueue();
    bool isInFormatChange();
    void postBusMessage(BusMessage id);

    // These need `m_mutex`.
    void expectFormatChange();
    void addEventProbe();
    void removeEventProbe();
    void addEventTimeout();
    void removeEventTimeout();
    void addDataProbe();
    void removeDataProbe();

    void onEventTimeout();
    GstPadProbeReturn onDecoderEvent(GstPad* pad, GstPadProbeInfo* info);
    GstPadProbeReturn onQueueOutput(GstPad* pad, GstPadProbeInfo* info);
    GstPadProbeReturn onFrameAfterGap(GstPad* pad, GstPadProbeInfo* info);

    template <auto Handler>
    gulong addProbe(const gst::Element& element, const char* padName, GstPadProbeType type);

    gst::BusLoop& m_loop;
    std::recursive_mutex& m_ownerMutex;

    gst::Element m_bin;
    gst::Element m_queue;

    // The chain, which a restart renews.
    gst::Element m_depay;
    gst::Element m_queue_dec;
    gst::Element m_decoder;
    gst::Element m_colorimetryFilter;
    gst::Element m_queue_etnaconvert;
    gst::Element m_etnaconvert;
    gst::Element m_sink;

    std::atomic<bool> m_linked = false;
    std::atomic<bool> m_ready = false;
    std::atomic<bool> m_stoppedForFormatChange = false;

    /// Guards what follows against the probes. Never held across a state change, which waits for them.
    std::mutex m_mutex;
    bool m_dropping = false;
    gulong m_eventProbeId = 0; ///< 0: not installed
    gulong m_dataProbeId = 0;  ///< 0: not installed
    gst::Source m_eventTimeout;
    bool m_capsAwaited = false;      ///< `addCapsProbe` has had no answer yet
    bool m_eventProbeForced = false; ///< nor has `forceEventProbe`
};

} // namespace ruv
