#include "support/hardware.h"

#include "support/process.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace test {

namespace fs = std::filesystem;

namespace {

constexpr int kAudibleSample = 100;
constexpr double kFullScale = 32768;
constexpr unsigned kWindowsPerSecond = 50;
constexpr int kWindowsOfATone = 3;
constexpr double kPitchTolerance = 0.03;
constexpr const char* kFramePath = "/video90.jpg";

/// The pitch from the first to the last rise through the audible band; 0 without two rises.
double pitchOf(std::span<const std::int16_t> window, unsigned rateHz)
{
    std::vector<std::size_t> rises;
    bool isLow = false;
    for (std::size_t i = 0; i < window.size(); ++i) {
        if (window[i] < -kAudibleSample)
            isLow = true;
        else if (window[i] > kAudibleSample && std::exchange(isLow, false))
            rises.push_back(i);
    }
    return rises.size() < 2 ? 0 : rateHz * (rises.size() - 1.0) / (rises.back() - rises.front());
}

std::uintmax_t sizeOf(const fs::path& path)
{
    return fs::exists(path) ? fs::file_size(path) : 0;
}

} // namespace

Sound::Sound(std::span<const std::int16_t> samples, unsigned rateHz) : m_duration(samples.size() * 1000 / rateHz)
{
    for (const std::int16_t sample : samples)
        m_peak = std::max(m_peak, std::abs(sample) / kFullScale);

    const std::size_t window = rateHz / kWindowsPerSecond;
    for (; samples.size() >= window; samples = samples.subspan(window)) {
        if (const double pitch = pitchOf(samples.first(window), rateHz); pitch > 0)
            m_pitches.push_back(pitch);
    }
    std::ranges::sort(m_pitches);
}

bool Sound::isSilent() const
{
    return m_peak <= kAudibleSample / kFullScale;
}

bool Sound::hasTone(double hertz) const
{
    const auto isClose = [&](double pitch) { return std::abs(pitch - hertz) <= hertz * kPitchTolerance; };
    return std::ranges::count_if(m_pitches, isClose) >= kWindowsOfATone;
}

double Sound::frequency() const
{
    return m_pitches.empty() ? 0 : m_pitches[m_pitches.size() / 2];
}

Ear::Ear(const std::string& device)
    : m_path(platform::card::recordingPath(device)), m_mark(sizeOf(m_path) & ~std::uintmax_t{1})
{
}

Sound Ear::heard() const
{
    std::vector<std::int16_t> samples((sizeOf(m_path) - m_mark) / sizeof(std::int16_t));
    std::ifstream(m_path, std::ios::binary)
        .seekg(static_cast<std::streamoff>(m_mark))
        .read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(std::span(samples).size_bytes()));
    return Sound(samples);
}

bool Ear::awaitTone(double hertz, std::chrono::milliseconds patience) const
{
    return eventually([&] { return heard().hasTone(hertz); }, patience);
}

bool Ear::awaitSilence(std::chrono::milliseconds length) const
{
    Ear recent = *this;
    auto lastSound = std::chrono::steady_clock::now();
    return eventually([&] {
        const auto now = std::chrono::steady_clock::now();
        const std::uintmax_t size = sizeOf(m_path) & ~std::uintmax_t{1};
        if (!recent.heard().isSilent())
            lastSound = now;
        recent.m_mark = size;
        return now - lastSound >= length;
    });
}

Hardware::Hardware(const TempRoot& root) : m_root(root)
{
    fs::copy(buildPath("hardware/root"), root.path(), fs::copy_options::recursive | fs::copy_options::skip_existing);

    std::ifstream environment(buildPath("hardware/environment"));
    for (std::string name, value; std::getline(environment, name, '=') && std::getline(environment, value);)
        setenv(name.c_str(), value.c_str(), 1);
    setenv("PANEL_RECORD", "1", 1);
    setenv("PANEL_SPEAKER", "", 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SND_CARD"})
        unsetenv(name);
}

void Hardware::installDemoMedia() const
{
    fs::copy(buildPath("hardware/demo-mode"), m_root.path("/opt/userdata/demo-mode"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

bool Hardware::isScreenInUse() const
{
    const kelo::UniqueFd lock(open(m_root.path("/video90.lock").c_str(), O_RDONLY | O_CLOEXEC));
    return lock && flock(lock.get(), LOCK_EX | LOCK_NB) != 0;
}

std::string Hardware::frame() const
{
    return m_root.read(kFramePath);
}

Colour Hardware::frameColour() const
{
    if (!fs::exists(m_root.path(kFramePath)))
        return Colour::None;

    // In a process of its own, so that a test which forks need not have used GStreamer.
    const std::string pixelsPath = m_root.path("/tmp/frame.rgb");
    run({"gst-launch-1.0", "-q", "filesrc", "location=" + m_root.path(kFramePath).string(), "!", "jpegdec", "!",
         "videoconvertscale", "add-borders=false", "!", "video/x-raw,format=RGB,width=8,height=8", "!", "filesink",
         "location=" + pixelsPath});

    std::array<int, 3> sums{};
    const std::string pixels = readFile(pixelsPath);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        sums[i % sums.size()] += static_cast<unsigned char>(pixels[i]);

    const auto strongest = std::ranges::max_element(sums);
    if (*strongest <= sums[0] + sums[1] + sums[2] - *strongest)
        return Colour::None;
    return std::array{Colour::Red, Colour::Green, Colour::Blue}[strongest - sums.begin()];
}

bool Hardware::awaitColour(Colour colour) const
{
    std::string judged;
    return eventually([&] {
        const std::string newest = frame();
        return std::exchange(judged, newest) != newest && frameColour() == colour;
    });
}

bool Hardware::awaitMovingPicture() const
{
    std::string previous = frame();
    int changes = 0;
    return eventually([&] {
        const std::string newest = frame();
        changes += std::exchange(previous, newest) != newest;
        return changes == 2;
    });
}

} // namespace test
