// The ALSA PCM plug-in: a sound device that takes and gives samples at the pace of the clock.

#include "card.h"
#include "listeners.h"

#include <alsa/pcm_external.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using Frames = snd_pcm_uframes_t;

constexpr double kMicrophoneAmplitude = 8000;
constexpr long kTickNanoseconds = 10'000'000;

/// One open stream. ALSA calls it from several threads, and deletes it on closing.
class Stream {
public:
    Stream(std::string device, std::string volume) : m_device(std::move(device)), m_volume(std::move(volume)) {}

    int create(snd_pcm_t** handle, const char* name, snd_pcm_stream_t direction, int mode);

private:
    template <auto Method, class... Arguments>
    static auto locked(snd_pcm_ioplug_t* io, Arguments... arguments)
    {
        Stream& self = *static_cast<Stream*>(io->private_data);
        const std::lock_guard lock(self.m_mutex);
        return (self.*Method)(arguments...);
    }

    bool isPlayback() const { return m_io.stream == SND_PCM_STREAM_PLAYBACK; }
    void limitParameters();
    int takeSoftwareParameters(snd_pcm_sw_params_t* parameters);
    int prepare();
    int start();
    int stop();
    snd_pcm_sframes_t pointer();
    snd_pcm_sframes_t transfer(const snd_pcm_channel_area_t* areas, Frames offset, Frames count);
    int takeTick(pollfd* descriptors, unsigned count, unsigned short* events);
    void hum(std::span<std::int16_t> samples) const;

    const std::string m_device;
    const std::string m_volume;
    snd_pcm_ioplug_t m_io{};
    snd_pcm_ioplug_callback_t m_callbacks{};
    const kelo::UniqueFd m_ticks{timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)};

    std::mutex m_mutex;
    /// Made for the first sample: a sound server's client library does not survive the fork of a media process.
    std::optional<Listeners> m_listeners;
    std::optional<Clock::time_point> m_startTime;
    Frames m_boundary = std::numeric_limits<snd_pcm_sframes_t>::max();
    Frames m_position = 0;
    Frames m_transferred = 0;
    Frames m_skipped = 0;
};

int Stream::create(snd_pcm_t** handle, const char* name, snd_pcm_stream_t direction, int mode)
{
    m_callbacks.sw_params = locked<&Stream::takeSoftwareParameters>;
    m_callbacks.prepare = locked<&Stream::prepare>;
    m_callbacks.start = locked<&Stream::start>;
    m_callbacks.stop = locked<&Stream::stop>;
    m_callbacks.pointer = locked<&Stream::pointer>;
    m_callbacks.transfer = locked<&Stream::transfer>;
    m_callbacks.poll_revents = locked<&Stream::takeTick>;
    m_callbacks.close = [](snd_pcm_ioplug_t* io) {
        delete static_cast<Stream*>(io->private_data);
        return 0;
    };

    m_io.version = SND_PCM_IOPLUG_VERSION;
    m_io.name = "Panel sound card";
    m_io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    m_io.poll_fd = m_ticks.get();
    m_io.poll_events = POLLIN;
    m_io.callback = &m_callbacks;
    m_io.private_data = this;
    if (const int error = snd_pcm_ioplug_create(&m_io, name, direction, mode); error < 0)
        return error;

    limitParameters();
    const itimerspec ticks = {{0, kTickNanoseconds}, {0, kTickNanoseconds}};
    timerfd_settime(m_ticks.get(), 0, &ticks, nullptr);
    *handle = m_io.pcm;
    return 0;
}

void Stream::limitParameters()
{
    // ALSA's conversion of other sample formats needs mapped access. A mapped capture would ask for frames twice.
    const unsigned accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
    const unsigned format = SND_PCM_FORMAT_S16_LE;
    snd_pcm_ioplug_set_param_list(&m_io, SND_PCM_IOPLUG_HW_ACCESS, isPlayback() ? 2 : 1, accesses);
    snd_pcm_ioplug_set_param_list(&m_io, SND_PCM_IOPLUG_HW_FORMAT, 1, &format);
    snd_pcm_ioplug_set_param_minmax(&m_io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
    snd_pcm_ioplug_set_param_minmax(&m_io, SND_PCM_IOPLUG_HW_RATE, 4000, 192000);
    snd_pcm_ioplug_set_param_minmax(&m_io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024);
    snd_pcm_ioplug_set_param_minmax(&m_io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 64 * 1024);
    snd_pcm_ioplug_set_param_minmax(&m_io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 128 * 1024);
}

int Stream::takeSoftwareParameters(snd_pcm_sw_params_t* parameters)
{
    return snd_pcm_sw_params_get_boundary(parameters, &m_boundary);
}

int Stream::prepare()
{
    m_position = m_transferred = m_skipped = 0;
    return stop();
}

int Stream::start()
{
    m_startTime = Clock::now();
    return 0;
}

int Stream::stop()
{
    m_startTime.reset();
    return 0;
}

// A client that falls behind causes no overrun or underrun: the device skips the time that it had to wait.
snd_pcm_sframes_t Stream::pointer()
{
    if (m_startTime) {
        const std::chrono::duration<double> elapsed = Clock::now() - *m_startTime;
        const Frames due = static_cast<Frames>(elapsed.count() * m_io.rate) - m_skipped;
        m_position = std::min(due, m_transferred + (isPlayback() ? 0 : m_io.buffer_size));
        m_skipped += due - m_position;
    }
    return static_cast<snd_pcm_sframes_t>(m_position % m_boundary);
}

snd_pcm_sframes_t Stream::transfer(const snd_pcm_channel_area_t* areas, Frames offset, Frames count)
{
    const std::span samples(static_cast<std::int16_t*>(areas->addr) + (areas->first + offset * areas->step) / 16,
                            count * m_io.channels);
    if (isPlayback()) {
        if (!m_listeners)
            m_listeners.emplace(m_device, m_volume);
        m_listeners->play(samples, m_io.channels, m_io.rate);
    } else {
        hum(samples);
    }
    m_transferred += count;
    return static_cast<snd_pcm_sframes_t>(count);
}

int Stream::takeTick(pollfd*, unsigned, unsigned short* events)
{
    std::uint64_t ticks = 0;
    const bool hasTicked = read(m_ticks.get(), &ticks, sizeof ticks) > 0;
    *events = !hasTicked ? 0 : isPlayback() ? POLLOUT : POLLIN;
    return 0;
}

void Stream::hum(std::span<std::int16_t> samples) const
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double seconds = static_cast<double>((m_transferred + i / m_io.channels) % m_io.rate) / m_io.rate;
        samples[i] = static_cast<std::int16_t>(kMicrophoneAmplitude *
                                               std::sin(2 * std::numbers::pi * card::kMicrophoneHz * seconds));
    }
}

std::string setting(snd_config_t* configuration, const char* key)
{
    snd_config_t* node = nullptr;
    const char* text = "";
    if (snd_config_search(configuration, key, &node) == 0)
        snd_config_get_string(node, &text);
    return text;
}

} // namespace

extern "C" {

int SND_PCM_PLUGIN_ENTRY(panel)(snd_pcm_t** handle, const char* name, snd_config_t*, snd_config_t* configuration,
                                snd_pcm_stream_t direction, int mode)
{
    auto* stream = new Stream(setting(configuration, "device"), setting(configuration, "volume"));
    const int result = stream->create(handle, name, direction, mode);
    if (result < 0)
        delete stream;
    return result;
}

SND_PCM_PLUGIN_SYMBOL(panel)
}

} // namespace platform
