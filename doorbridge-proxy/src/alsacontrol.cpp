#include "alsacontrol.h"

#include "tracing.h"

#include <fmt/core.h>

#include <cmath>

namespace {

constexpr const char* kCard = "hw:0";
constexpr int kRoundUp = 1;

/// The calls in which the playback and the capture side of a mixer element differ.
struct Side {
    decltype(&snd_mixer_selem_get_playback_volume_range) getRange;
    decltype(&snd_mixer_selem_set_playback_volume_all) setVolume;
    decltype(&snd_mixer_selem_set_playback_dB_all) setDb;
    decltype(&snd_mixer_selem_get_playback_volume) getVolume;
    decltype(&snd_mixer_selem_get_playback_dB) getDb;
};

constexpr Side kPlayback{snd_mixer_selem_get_playback_volume_range, snd_mixer_selem_set_playback_volume_all,
                         snd_mixer_selem_set_playback_dB_all, snd_mixer_selem_get_playback_volume,
                         snd_mixer_selem_get_playback_dB};
constexpr Side kCapture{snd_mixer_selem_get_capture_volume_range, snd_mixer_selem_set_capture_volume_all,
                        snd_mixer_selem_set_capture_dB_all, snd_mixer_selem_get_capture_volume,
                        snd_mixer_selem_get_capture_dB};

/// Traces a failed ALSA call and hands its result on.
int failed(std::string_view text, int result)
{
    TRACE(Error) << text << snd_strerror(result);
    return result;
}

int failed(std::string_view text, const Trace::Value& value, int result)
{
    TRACE(Error) << text << value << snd_strerror(result);
    return result;
}

bool mixerStep(const char* name, int result)
{
    if (result < 0)
        TRACE(Error) << name;
    return result >= 0;
}

} // namespace

class AlsaControl::AlsaChannel : public IAlsaChannel {
public:
    AlsaChannel(snd_mixer_elem_t* elem, const Side& side) : m_elem(elem), m_side(side)
    {
        if (m_elem)
            m_side.getRange(m_elem, &m_minVolume, &m_maxVolume);
        else
            TRACE(Warn) << "could not open alsa channel";
    }

    bool isValid() const override { return m_elem != nullptr; }
    bool isInvalid() const override { return m_elem == nullptr; }

    void setVolume(float level) override
    {
        if (!m_elem)
            return;
        // Fused, so that every processor rounds alike.
        const auto volume = static_cast<long>(
            std::fma(static_cast<float>(m_maxVolume - m_minVolume), level, static_cast<float>(m_minVolume)));
        traceVolume(level, volume);
        if (m_side.setVolume(m_elem, volume) < 0)
            TRACE(Error) << "could not set volume";
    }

    void setVolumeDb(float decibels) override
    {
        if (!m_elem)
            return;
        const auto hundredths = static_cast<long>(decibels * 100.0F);
        TRACE(Info) << "set db" << Trace::Value("db", decibels) << Trace::Value("voldb", hundredths);
        if (m_side.setDb(m_elem, hundredths, kRoundUp) < 0)
            TRACE(Error) << "could not set volume";
    }

    float getVolume() override
    {
        long volume = 0;
        if (!m_elem || m_side.getVolume(m_elem, SND_MIXER_SCHN_FRONT_LEFT, &volume) < 0)
            return 0.0F;
        TRACE(Info) << "get volume" << Trace::Value("volume", volume);
        return static_cast<float>(volume);
    }

    float getVolumeDb() override
    {
        if (!m_elem)
            return 0.0F;
        long hundredths = 0;
        if (m_side.getDb(m_elem, SND_MIXER_SCHN_FRONT_LEFT, &hundredths) < 0) {
            TRACE(Error) << "get db failed";
            return 0.0F;
        }
        const double decibels = static_cast<double>(hundredths) * 0.01;
        TRACE(Info) << "get db" << Trace::Value("volume", hundredths) << Trace::Value("return", decibels);
        return static_cast<float>(decibels);
    }

protected:
    virtual void traceVolume(float level, long volume) const = 0;

    snd_mixer_elem_t* m_elem; ///< owned by the control's mixer
    long m_minVolume = 0;
    long m_maxVolume = 0;

private:
    Side m_side;
};

class AlsaControl::AlsaChannelOut : public AlsaChannel {
public:
    explicit AlsaChannelOut(snd_mixer_elem_t* elem) : AlsaChannel(elem, kPlayback) {}

private:
    void traceVolume(float level, long volume) const override
    {
        TRACE(Info) << "set volume" << Trace::Value("percent", level) << Trace::Value("convertVolume", volume)
                    << Trace::Value("m_maxVolume", m_maxVolume) << Trace::Value("m_minVolume", m_minVolume);
    }
};

class AlsaControl::AlsaChannelIn : public AlsaChannel {
public:
    explicit AlsaChannelIn(snd_mixer_elem_t* elem) : AlsaChannel(elem, kCapture) {}

private:
    void traceVolume(float level, long volume) const override
    {
        TRACE(Info) << "set volume" << Trace::Value("percent", level) << Trace::Value("convertVolume", volume);
    }
};

AlsaControl::AlsaControl()
{
    initPcmDevice(m_ringDevice);
    initPcmDevice(m_callDevice);
    initMixer();
}

AlsaControl::~AlsaControl()
{
    m_playbackMixer.reset();
    m_captureMixer.reset();
}

std::unique_ptr<IAlsaControl::IAlsaChannel> AlsaControl::getChannel(const char* name, bool capture, unsigned index)
{
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, index);
    snd_mixer_selem_id_set_name(id, name);

    const Mixer& mixer = capture ? m_captureMixer : m_playbackMixer;
    snd_mixer_elem_t* elem = mixer ? snd_mixer_find_selem(mixer.get(), id) : nullptr;
    if (capture)
        return std::make_unique<AlsaChannelIn>(elem);
    return std::make_unique<AlsaChannelOut>(elem);
}

void AlsaControl::initPcmDevice(const std::string& name)
{
    TRACE(Debug) << "init alsa pcm device";
    snd_pcm_hw_params_t* hwParams = nullptr;
    snd_pcm_sw_params_t* swParams = nullptr;
    snd_pcm_hw_params_alloca(&hwParams);
    snd_pcm_sw_params_alloca(&swParams);

    snd_pcm_t* opened = nullptr;
    if (const int result = snd_pcm_open(&opened, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0); result < 0) {
        failed("Open error alsa pcm device: ", result);
        return;
    }
    const kelo::CHandle<snd_pcm_t, snd_pcm_close> pcm(opened);

    if (const int hwResult = setHwParams(pcm.get(), hwParams, SND_PCM_ACCESS_RW_INTERLEAVED); hwResult < 0)
        failed("Setting of hwparams failed: ", hwResult);
    else if (const int swResult = setSwParams(pcm.get(), swParams); swResult < 0)
        failed("Setting of swparams failed: ", swResult);
}

int AlsaControl::setHwParams(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_access_t access)
{
    if (const int result = chooseSampleFormat(pcm, params, access); result < 0)
        return result;
    if (const int result = chooseLargestBuffer(pcm, params); result < 0)
        return result;
    if (const int result = snd_pcm_hw_params(pcm, params); result < 0)
        return failed("Unable to set hw params for playback: ", result);

    snd_pcm_hw_params_get_buffer_size(params, &m_bufferSize);
    snd_pcm_hw_params_get_period_size(params, &m_periodSize, nullptr);
    TRACE(Debug) << "was set period_size " << Trace::Value("m_periodSize", m_periodSize);
    TRACE(Debug) << "was set buffer_size " << Trace::Value("m_bufferSize", m_bufferSize);
    if (m_bufferSize < 2 * m_periodSize) {
        TRACE(Error) << "Buffer to small, could not use.";
        return -EINVAL;
    }
    return 0;
}

int AlsaControl::chooseSampleFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_access_t access)
{
    if (const int result = snd_pcm_hw_params_any(pcm, params); result < 0)
        return failed("Broken configuration for playback: no configurations available: ", result);
    if (const int result = snd_pcm_hw_params_set_access(pcm, params, access); result < 0)
        return failed("Access type not available for playback: ", result);
    if (const int result = snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16_LE); result < 0)
        return failed("Sample format not available for playback: ", result);
    if (const int result = snd_pcm_hw_params_set_channels(pcm, params, sChannels); result < 0)
        return failed("Channels count not available for playbacks: ", Trace::Value("sChannels", sChannels), result);
    if (const int result = snd_pcm_hw_params_set_rate(pcm, params, sRate, 0); result < 0)
        return failed("Rate not available for playback: ", Trace::Value("sRate", sRate), result);
    TRACE(Debug) << "Rate set to " << Trace::Value("sRate", sRate);
    return 0;
}

int AlsaControl::chooseLargestBuffer(snd_pcm_t* pcm, snd_pcm_hw_params_t* params)
{
    snd_pcm_uframes_t minBuffer = 0;
    snd_pcm_uframes_t maxBuffer = 0;
    snd_pcm_uframes_t minPeriod = 0;
    snd_pcm_uframes_t maxPeriod = 0;
    snd_pcm_hw_params_get_buffer_size_min(params, &minBuffer);
    snd_pcm_hw_params_get_buffer_size_max(params, &maxBuffer);
    snd_pcm_hw_params_get_period_size_min(params, &minPeriod, nullptr);
    snd_pcm_hw_params_get_period_size_max(params, &maxPeriod, nullptr);
    TRACE(Debug) << "Buffer size range from " << Trace::Value("buffer_size_min", minBuffer) << " to "
                 << Trace::Value("buffer_size_max", maxBuffer);
    TRACE(Debug) << "Period size range from " << Trace::Value("period_size_min", minPeriod) << " to "
                 << Trace::Value("period_size_max", maxPeriod);

    m_bufferSize = maxBuffer - maxBuffer % sNperiods;
    TRACE(Debug) << "Using max buffer size " << Trace::Value("m_bufferSize", m_bufferSize);
    if (const int result = snd_pcm_hw_params_set_buffer_size_near(pcm, params, &m_bufferSize); result < 0)
        return failed("Unable to set buffer size for playback.", result);

    TRACE(Debug) << "Periods " << Trace::Value("sNperiods", sNperiods);
    unsigned periods = sNperiods;
    if (const int result = snd_pcm_hw_params_set_periods_near(pcm, params, &periods, nullptr); result < 0)
        return failed(fmt::format("Unable to set nperiods {} for playback.", sNperiods), result);
    return 0;
}

int AlsaControl::setSwParams(snd_pcm_t* pcm, snd_pcm_sw_params_t* params) const
{
    if (const int result = snd_pcm_sw_params_current(pcm, params); result < 0)
        return failed("Unable to determine current swparams for playback: ", result);
    if (const int result = snd_pcm_sw_params_set_start_threshold(pcm, params, m_bufferSize); result < 0)
        return failed("Unable to set start threshold mode for playback: ", result);
    if (const int result = snd_pcm_sw_params_set_avail_min(pcm, params, m_periodSize); result < 0)
        return failed("Unable to set avail min for playback: ", result);
    if (const int result = snd_pcm_sw_params(pcm, params); result < 0)
        return failed("Unable to set sw params for playback: ", result);
    return 0;
}

void AlsaControl::initMixer()
{
    TRACE(Info) << "init alsa mixer";
    for (Mixer* mixer : {&m_playbackMixer, &m_captureMixer}) {
        snd_mixer_t* opened = nullptr;
        if (!mixerStep("open", snd_mixer_open(&opened, 0)))
            return;
        mixer->reset(opened);
        if (!mixerStep("attach", snd_mixer_attach(opened, kCard)) ||
            !mixerStep("register", snd_mixer_selem_register(opened, nullptr, nullptr)) ||
            !mixerStep("load", snd_mixer_load(opened)))
            return;
    }
}
