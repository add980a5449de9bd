#pragma once

#include "rtp/bus_loop.h"
#include "rtp/guarded_callback.h"

#include <optional>
#include <thread>

/// Plays one QuickTime file with an H.264 and an AAC stream, once, on the panel's screen and default sound device.
/// One thread calls it; the callbacks run on its own thread, "demo_play", and may call `setVolume`.
class GstDemo {
public:
    /// Stops the playback. No callback begins any more, and none is running afterwards.
    ~GstDemo();

    /// Starts, silently. After a result of 0, `onFinished` is called exactly once, however the playback ends; after a
    /// result of 1, neither callback is.
    int play(const std::string& location, std::function<void()> onFinished, std::function<void()> onPlaying);

    /// Asks for the end of the playback. False if it is over already.
    bool stop();

    /// 0.0 is silent, 1.0 leaves the sound as it is.
    void setVolume(double volume);

private:
    /// The pipeline owns the elements.
    struct PipelineData {
        ruv::gst::Element pipeline;
        GstElement* source = nullptr;
        GstElement* demuxer = nullptr;
        GstElement* videoQueue = nullptr;
        GstElement* videoDecoder = nullptr;
        GstElement* videoConverter = nullptr;
        GstElement* videoSink = nullptr;
        GstElement* audioConverter = nullptr;
        GstElement* audioVolume = nullptr;
        GstElement* audioSink = nullptr;
        GstElement* audioQueue = nullptr;
        GstElement* audioDecoder = nullptr;
        std::optional<ruv::gst::BusLoop> loop;
    };

    bool createElements();
    bool linkElements();
    void run();
    void onBusMessage(GstMessage* message);
    static void onPadAdded(GstElement* demuxer, GstPad* pad, const PipelineData* data);
    static void onNoMorePads(GstElement* demuxer, const PipelineData* data);

    std::thread m_thread;
    PipelineData m_data;
    ruv::GuardedCallback<> m_onFinished;
    ruv::GuardedCallback<> m_onPlaying;
};
