#pragma once

namespace ruv {

// The "device" and "io-mode" of the sink that feeds the panel's screen.
inline constexpr const char* kVideoDevice = "/dev/video90";
inline constexpr int kIoModeMemoryMapped = 2;

} // namespace ruv
