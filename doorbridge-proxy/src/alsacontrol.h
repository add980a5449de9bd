#pragma once

#include "chandle.h"
#include "ialsacontrol.h"

#include <alsa/asoundlib.h>

#include <string>

/// The panel's sound card. Construction prepares the ring and call PCM devices, closes them again, and opens the
/// mixers for good. ALSA's failures are only traced. One thread at a time.
class AlsaControl : public IAlsaControl {
public:
    AlsaControl();
    ~AlsaControl() override;

    std::unique_ptr<IAlsaChannel> getChannel(const char* name, bool capture, unsigned index) override;

private:
    class AlsaChannel;
    class AlsaChannelOut;
    class AlsaChannelIn;
    using Mixer = kelo::CHandle<snd_mixer_t, snd_mixer_close>;

    static constexpr unsigned sChannels = 1;
    static constexpr unsigned sRate = 48000; ///< Hz
    static constexpr unsigned sNperiods = 4;

    void initPcmDevice(const std::string& name);
    void initMixer();

    /// These return ALSA's result: negative on failure.
    int setHwParams(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_access_t access);
    static int chooseSampleFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_access_t access);
    int chooseLargestBuffer(snd_pcm_t* pcm, snd_pcm_hw_params_t* params);
    int setSwParams(snd_pcm_t* pcm, snd_pcm_sw_params_t* params) const;

    const std::string m_ringDevice = "ringdevice";
    const std::string m_callDevice = "calldevice";
    snd_pcm_uframes_t m_bufferSize = 0;
    snd_pcm_uframes_t m_periodSize = 0;
    Mixer m_playbackMixer;
    Mixer m_captureMixer;
};
