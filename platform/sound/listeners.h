#pragma once

#include "chandle.h"
#include "uniquefd.h"

#include <alsa/asoundlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

/// Where the sound of one playback stream goes: with PANEL_RECORD=1 into the device's recording, and with
/// PANEL_SPEAKER set to the ALSA device of that name, at the level of the mixer element `volume`.
class Listeners {
public:
    Listeners(const std::string& device, std::string volume);

    /// Takes interleaved frames. Never waits for the speaker.
    void play(std::span<const std::int16_t> samples, unsigned channels, unsigned rateHz);

private:
    std::vector<std::int16_t> toRecordingFormat(std::span<const std::int16_t> samples, unsigned channels,
                                                unsigned rateHz);
    void openSpeaker(const char* name);
    void playOnSpeaker(std::vector<std::int16_t> samples);

    std::string m_volume;
    kelo::UniqueFd m_recording;
    kelo::CHandle<snd_pcm_t, snd_pcm_close> m_speaker;
    unsigned m_resamplingPhase = 0;
};

} // namespace platform
