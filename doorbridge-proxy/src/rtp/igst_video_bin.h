#pragma once

#include <gst/gst.h>

namespace ruv {

/// The receive side of a call's video.
///
/// The video device cannot change its format while it is open. So once it has been told to expect a new format, the bin
/// waits for it, has its chain stopped, waits for the device to be free, has the chain rebuilt, and drops the stream in
/// between. It asks for the stop and the restart over the bus, because a streaming thread cannot do them itself.
class IGstVideoBin {
public:
    /// The ids that the bin posts on its pipeline's bus.
    enum BusMessage : int {
        VIDEO_CAPS_TIMEOUT = 112,   ///< the format has stayed the same since `addCapsProbe`
        VIDEO_FORMAT_STOP = 113,    ///< call `stopDueToFormatChange`
        VIDEO_FORMAT_RESTART = 114, ///< call `restartDueToFormatChange`, then `removeDropProbe`
        VIDEO_RESUMED = 115,        ///< frames are shown again, in the same format, since `forceEventProbe`
    };

    virtual ~IGstVideoBin() = default;

    /// Adds the bin to the pipeline and starts it on `srcPad`. Success shows in `isLinked`.
    virtual void linkToPipeline(GstElement* pipeline, GstPad* srcPad) = 0;
    /// The pad that fed the bin must no longer pass packets on.
    virtual void removeFromPipeline(GstElement* pipeline) = 0;
    virtual bool isLinked() = 0;

    /// Built, and not in the middle of a restart.
    virtual bool isReady() = 0;

    /// Expects a new format, and says so if none comes in time.
    virtual void addCapsProbe() = 0;

    /// Expects the stream back after a gap, in whatever format, with no time limit.
    virtual void forceEventProbe() = 0;

    virtual void removeDropProbe() = 0;
    virtual void stopDueToFormatChange() = 0;
    virtual void restartDueToFormatChange() = 0;

    /// Whether the outcome of `addCapsProbe` or `forceEventProbe` is still to be posted.
    virtual bool isSwitching() = 0;
};

} // namespace ruv
