#pragma once

#include <functional>
#include <string>

namespace ruv {

/// Sounds one ring tone at a time. One thread drives it. The callbacks are set before anything plays; they run on any
/// thread, also from within `stop`, and must do no more than hand the news over.
class IGstBell {
public:
    /// Ends the sound. No callback is called afterwards.
    virtual ~IGstBell() = default;

    /// 0 on success, 1 on failure. Called once.
    virtual int init() = 0;

    /// Called once when a playback is over: by `stop`, by an error, or at the end of a file played without silence.
    virtual void setStoppedCallback(std::function<void()> callback) = 0;

    /// Called whenever sound starts or continues.
    virtual void setPlayingCallback(std::function<void()> callback) = 0;

    virtual void stop() = 0;

    /// Plays the WAV file at `location`. With `withSilence`, silence runs beside it and goes on until `stop`.
    virtual void play(const std::string& location, bool withSilence) = 0;

    virtual void pause() = 0;

    /// Continues after `pause`; otherwise starts the last request again, unless that was stopped.
    virtual void resume() = 0;

    /// Plays silence until `stop`.
    virtual void playSilence() = 0;
};

} // namespace ruv
