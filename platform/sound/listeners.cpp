#include "listeners.h"

#include "card.h"

#include <numeric>

namespace platform {

namespace {

constexpr unsigned kSpeakerBufferMicroseconds = 500'000;
constexpr snd_pcm_sframes_t kSpeakerLeadFrames = card::kRecordingRateHz / 10;

} // namespace

Listeners::Listeners(const std::string& device, std::string volume) : m_volume(std::move(volume))
{
    if (const char* record = std::getenv("PANEL_RECORD"); record && std::string_view(record) == "1")
        m_recording.reset(open(card::recordingPath(device).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (const char* speaker = std::getenv("PANEL_SPEAKER"); speaker && *speaker)
        openSpeaker(speaker);
}

void Listeners::play(std::span<const std::int16_t> samples, unsigned channels, unsigned rateHz)
{
    if (!m_recording && !m_speaker)
        return;
    std::vector<std::int16_t> mono = toRecordingFormat(samples, channels, rateHz);
    if (m_recording && write(m_recording.get(), mono.data(), std::span(mono).size_bytes()) < 0)
        m_recording.reset();
    if (m_speaker)
        playOnSpeaker(std::move(mono));
}

std::vector<std::int16_t> Listeners::toRecordingFormat(std::span<const std::int16_t> samples, unsigned channels,
                                                       unsigned rateHz)
{
    std::vector<std::int16_t> mono;
    for (auto frame = samples.begin(); frame != samples.end(); frame += channels) {
        const int mean = std::accumulate(frame, frame + channels, 0) / static_cast<int>(channels);
        for (m_resamplingPhase += card::kRecordingRateHz; m_resamplingPhase >= rateHz; m_resamplingPhase -= rateHz)
            mono.push_back(static_cast<std::int16_t>(mean));
    }
    return mono;
}

void Listeners::openSpeaker(const char* name)
{
    snd_pcm_t* speaker = nullptr;
    if (snd_pcm_open(&speaker, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return;
    m_speaker.reset(speaker);
    if (snd_pcm_set_params(speaker, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, card::kRecordingRateHz, 1,
                           kSpeakerBufferMicroseconds) < 0)
        m_speaker.reset();
}

void Listeners::playOnSpeaker(std::vector<std::int16_t> samples)
{
    const long level = card::level(m_volume);
    for (std::int16_t& sample : samples)
        sample = static_cast<std::int16_t>(sample * level / card::kMaxLevel);

    snd_pcm_t* speaker = m_speaker.get();
    if (const auto result = snd_pcm_writei(speaker, samples.data(), samples.size()); result < 0 && result != -EAGAIN)
        snd_pcm_recover(speaker, static_cast<int>(result), 1);

    // Left to itself it would start only with a full buffer, which leaves no room for our uneven pace.
    snd_pcm_sframes_t queued = 0;
    if (snd_pcm_state(speaker) == SND_PCM_STATE_PREPARED && snd_pcm_delay(speaker, &queued) == 0 &&
        queued >= kSpeakerLeadFrames)
        snd_pcm_start(speaker);
}

} // namespace platform
