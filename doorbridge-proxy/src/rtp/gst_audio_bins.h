#pragma once

#include "rtp/gst_handles.h"

#include <atomic>
#include <cstdint>

/// Plays a received PCMU stream on the call device. Its owner serialises the calls.
class GstRxAudioBin {
public:
    static constexpr const char* kName = "GstAudioRxBin";

    /// Configured together with the gain control. No element of this bin measures levels, so nothing reads it.
    static inline std::atomic<std::int32_t> sLevelDetectTime = 50;

    GstRxAudioBin();
    ~GstRxAudioBin();

    bool isCreated() const { return m_created; }
    bool isLinked() const { return m_linked; }

    void linkToPipeline(GstElement* pipeline, GstPad* srcPad);

    /// Also builds the bin anew, ready for the next stream.
    void removeFromPipeline(GstElement* pipeline);

private:
    void setup();
    void stop();

    ruv::gst::Element m_bin;
    ruv::gst::Element m_depay;
    ruv::gst::Element m_queue;
    ruv::gst::Element m_decoder;
    ruv::gst::Element m_resample;
    ruv::gst::Element m_sink;
    bool m_linked = false;
    bool m_created = false;
};

/// Turns the microphone into a PCMU stream. Its owner serialises the calls, except those of `setVolume`.
class GstTxAudioBin {
public:
    static constexpr const char* kName = "GstAudioTxBin";

    GstTxAudioBin();
    ~GstTxAudioBin();

    bool isCreated() const { return m_created; }

    /// False if the bin has not been linked and started.
    bool linkToPipeline(GstElement* pipeline, GstPad* sinkPad);

    /// 1.0 leaves the microphone as it is. Any thread.
    void setVolume(double volume);

private:
    void chooseSoundCard();

    ruv::gst::Element m_bin;
    ruv::gst::Element m_src;
    ruv::gst::Element m_volumeElement;
    ruv::gst::Element m_convert;
    ruv::gst::Element m_resample;
    ruv::gst::Element m_encoder;
    ruv::gst::Element m_payloader;
    bool m_created = false;
};
