#pragma once

#include "panelpath.h"

#include <fstream>
#include <string>

/// What can be observed of the stand-in sound card from outside.
namespace platform::card {

/// The pitch of the microphone's steady tone.
inline constexpr int kMicrophoneHz = 620;

/// Recordings are mono, signed 16-bit little-endian at this rate, and untouched by the mixer.
inline constexpr unsigned kRecordingRateHz = 48000;

/// Every mixer element runs from 0 (-50 dB) to this level (0 dB), where it starts.
inline constexpr long kMaxLevel = 100;

inline std::string recordingPath(const std::string& device)
{
    return kelo::panelPath("/audio/" + device + ".raw");
}

inline std::string levelPath(const std::string& element)
{
    return kelo::panelPath("/mixer/" + element);
}

/// The level of "Ringtone", "Call" or "Mic 1".
inline long level(const std::string& element)
{
    long stored = 0;
    return std::ifstream(levelPath(element)) >> stored ? stored : kMaxLevel;
}

} // namespace platform::card
