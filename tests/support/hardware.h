#pragma once

#include "sound/card.h"
#include "support/eventually.h"
#include "support/temp_root.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace test {

using platform::card::kMicrophoneHz;

enum class Colour { None, Red, Green, Blue };

/// The generated media of demonstration mode. Videos last 30 s and have a steady tone; ring tones last 6 s.
namespace media {

struct Video {
    const char* name;
    Colour colour;
    int hertz;
};
inline constexpr Video kCamera1 = {"Garage", Colour::Blue, 262};
inline constexpr Video kCamera2 = {"Garden", Colour::Green, 392};
inline constexpr Video kDoor = {"Entrance", Colour::Red, 330};

struct Ringtone {
    const char* name;
    int hertz; ///< of its first note
};
inline constexpr Ringtone kRingtones[] = {{"Bell", 880}, {"Chime", 1046}, {"Gong", 588}};

} // namespace media

/// A stretch of mono sound.
class Sound {
public:
    explicit Sound(std::span<const std::int16_t> samples, unsigned rateHz = platform::card::kRecordingRateHz);

    std::chrono::milliseconds duration() const { return m_duration; }

    bool isSilent() const;
    /// Whether this pitch, give or take 3 %, sounds for 60 ms or more.
    bool hasTone(double hertz) const;
    /// The median pitch of what is not silent; 0 if there is none.
    double frequency() const;

private:
    std::chrono::milliseconds m_duration;
    double m_peak = 0;
    std::vector<double> m_pitches;
};

/// Hears what a sound device plays from the moment of its construction on.
class Ear {
public:
    /// `device` is "ringdevice", "calldevice" or "default".
    explicit Ear(const std::string& device);

    Sound heard() const;
    [[nodiscard]] bool awaitTone(double hertz, std::chrono::milliseconds patience = kPatience) const;
    /// Waits until the device has played nothing, or only silence, for `length`.
    [[nodiscard]] bool awaitSilence(std::chrono::milliseconds length = std::chrono::milliseconds(700)) const;

private:
    std::string m_path;
    std::uintmax_t m_mark;
};

/// Lays out `root` as a panel, and makes this process and its children use the stand-ins for video and sound, with
/// recording on and without windows or speakers. Create it before GStreamer or ALSA is first used and before any
/// thread that reads the environment. For ISOLATED tests.
class Hardware {
public:
    explicit Hardware(const TempRoot& root);

    /// Fills /opt/userdata/demo-mode with a copy of `media`.
    void installDemoMedia() const;

    Ear listen(const std::string& device) const { return Ear(device); }
    /// The level, 0 to 100, of "Ringtone", "Call" or "Mic 1".
    long mixerLevel(const std::string& element) const { return platform::card::level(element); }

    /// Whether a sink has /dev/video90 open.
    bool isScreenInUse() const;
    /// The newest frame as JPEG, which stays when the video ends; empty if there has been none.
    std::string frame() const;

    /// The colour that clearly dominates the newest frame, if one does.
    Colour frameColour() const;

    [[nodiscard]] bool awaitColour(Colour colour) const;
    /// Waits for two further frames, each different from the one before.
    [[nodiscard]] bool awaitMovingPicture() const;

private:
    const TempRoot& m_root;
};

} // namespace test
