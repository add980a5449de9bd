#pragma once

#include "rtp/gst_handles.h"
#include "sip/media_formats.h"

#include <atomic>
#include <cstdint>

/// Plays a received G.711 stream on the call device. Its owner serialises the calls.
class GstRxAudioBin {
public:
    static constexpr const char* kName = "GstAudioRxBin";

    /// Configured together with the gain control. No element of this bin measures levels, so nothing reads it.
    static inline std::atomic<std::int32_t> sLevelDetectTime = 50;

    GstRxAudioBin();
    ~GstRxAudioBin();

    bool isCreated() const { return m_created; }
    bool isLinked() const { return m_linked; }

    /// `srcPad` brings `format`, for which the bin is built anew if it was made for another.
    void linkToPipeline(GstElement* pipeline, GstPad* srcPad, const ruv::MediaFormat& format);

    /// Also builds the bin anew, ready for the next stream. The pad that fed the bin must no longer pass packets on.
    void removeFromPipeline(GstElement* pipeline);

private:
    void setup(const ruv::MediaFormat& format);
    void stop();

    ruv::gst::Element m_bin;
    ruv::gst::Element m_depay;
    ruv::gst::Element m_queue;
    ruv::gst::Element m_decoder;
    ruv::gst::Element m_resample;
    ruv::gst::Element m_sink;
    const ruv::MediaFormat* m_format = &ruv::kPcmu;
    bool m_linked = false;
    bool m_created = false;
};

/// Turns the microphone into a G.711 stream. Its owner serialises the calls, except those of `setVolume`.
class GstTxAudioBin {
public:
    static constexpr const char* kName = "GstAudioTxBin";

    /// Sends `format` under `payloadType`.
    GstTxAudioBin(const ruv::MediaFormat& format, std::uint8_t payloadType);
    ~GstTxAudioBin();

    bool isCreated() const { return m_created; }
    const ruv::MediaFormat& format() const { return *m_format; }
    std::uint8_t payloadType() const { return m_payloadType; }

    /// False if the bin has not been linked and started.
    bool linkToPipeline(GstElement* pipeline, GstPad* sinkPad);

    /// Lets go of the microphone and leaves the pipeline, for good.
    void removeFromPipeline(GstElement* pipeline);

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
    const ruv::MediaFormat* m_format;
    std::uint8_t m_payloadType;
    bool m_created = false;
};
