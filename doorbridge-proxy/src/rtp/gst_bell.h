#pragma once

#include "rtp/bus_loop.h"
#include "rtp/guarded_callback.h"
#include "rtp/igst_bell.h"

#include <atomic>
#include <optional>
#include <thread>

namespace ruv {

/// The bell in this process. GStreamer must have been initialised.
class GstBell : public IGstBell {
public:
    ~GstBell() override;

    int init() override;
    void setStoppedCallback(std::function<void()> callback) override { m_stoppedCallback = std::move(callback); }
    void setPlayingCallback(std::function<void()> callback) override { m_playingCallback = std::move(callback); }
    void stop() override;
    void play(const std::string& location, bool withSilence) override;
    void pause() override;
    void resume() override;
    void playSilence() override;

private:
    bool createElements();
    void setSoundCard(const char* device);
    bool linkElements();

    bool refuseWithoutPipeline();
    bool holds(const gst::Element& bin) const;
    void addBin(const gst::Element& bin);
    void startPlayback();
    void reportStopped();

    void runMainLoop();
    void onBusMessage(GstMessage* message);
    void onStateChanged(GstMessage* message);
    bool isFromCurrentPlayback(GstMessage* message) const;
    static GstPadProbeReturn onPadEvent(GstPad* pad, GstPadProbeInfo* info, gpointer bell);
    void onEndOfFile();

    std::thread m_thread;
    gst::Element m_pipeline;
    gst::Element m_fileBin;
    gst::Element m_wavParse;
    gst::Element m_fileSrc;
    gst::Element m_fileSink;
    gst::Element m_silenceBin;
    gst::Element m_silenceSrc;
    gst::Element m_silenceSink;
    std::optional<gst::BusLoop> m_mainLoop; ///< empty unless `init` has succeeded

    // The end of a file is met on a streaming thread, which cannot take the bell's mutex: its holder may be waiting
    // for that thread to end. What it touches is atomic.
    std::atomic<bool> m_isPlaying = false;
    std::string m_location;
    bool m_isActive = false;
    GuardedCallback<> m_stoppedCallback;
    GuardedCallback<> m_playingCallback;
    std::atomic<bool> m_withSilence = false;
    std::atomic<bool> m_owesStoppedReport = false;
    guint32 m_firstSeqnum = 0; ///< older messages belong to a playback that is over
};

} // namespace ruv
