#pragma once

#include "sip/media_formats.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ruv {

/// The local RTP ports of one call. RTCP uses the port above each.
struct RtpPorts {
    std::int32_t videoPort = 0;
    std::int32_t audioPort = 0;
};

/// The media of one call. One thread drives it; no operation waits for media to flow.
class IGstPipeline {
public:
    enum GstInitStates : int {
        GST_INIT_OK = 0,
        GST_INIT_PIPELINE_FAILED = 1,
        GST_INIT_UDP_FAILED = 2,
        GST_INIT_RTP_FAILED = 4,
    };

    enum EVENT : int {
        PIPELINE_PLAYING = 2, ///< comes again whenever the video path has been added or restarted
        VIDEO_RELINK = 3,
        VIDEO_LINKED = 4,
        AUDIO_RELINK = 5,
        AUDIO_LINKED = 6,
        VIDEO_PLAYING = 7,
        CAPS_DETECTION_TIMEOUT = 8, ///< no new video format followed `addCapsProbe`
        VIDEO_PAUSED = 9,           ///< the video device has been let go
        VIDEO_FLUSHING = 10,        ///< the video path has been restarted
        AUDIO_PLAYING = 11,
        PIPELINE_PAUSED = 12,
        RTP_TIMEOUT = 14,
        RTP_ACTIVE = 15,
        UDP_TIMEOUT = 16,   ///< repeats for every three seconds without a video packet
        STOP_PIPELINE = 18, ///< internal, never reported
        KILL_PIPELINE = 19, ///< internal, never reported
        PIPELINE_ERROR = 20,
        SHUTDOWN = 21, ///< nothing is reported after it
    };

    /// Runs on any thread and must return quickly.
    using Callback = std::function<void(EVENT)>;

    /// Ends the media. The callback is not called afterwards.
    virtual ~IGstPipeline() = default;

    /// Starts to receive. Called once.
    virtual GstInitStates init() = 0;

    /// Asks for the end, which is reported with `SHUTDOWN`.
    virtual void stop() = 0;

    /// What the call sends and plays, as the offer and answer agreed on the far end's description (the offer of an
    /// incoming call, the answer to the panel's own): each stream's formats under their agreed numbers, its address and
    /// port, and whether the panel sends and plays on it. The latest start holds: `accept` sends there, and a
    /// microphone that sends already moves there at once, in the format that it names, or falls silent while the audio
    /// stream does not send. The far end's streams are those that come from the ports of its media.
    virtual void start(const MediaAgreement& agreed) = 0;

    /// Starts to send the microphone, to where the latest start says.
    virtual void accept() = 0;

    /// Called before `init`.
    virtual void setCallback(Callback callback) = 0;

    /// Whether audio has been playing at any time.
    virtual bool isAudioPlaying() = 0;

    /// Announces a change of camera: the video path is restarted when the next format arrives.
    virtual void addCapsProbe() = 0;
};

} // namespace ruv
