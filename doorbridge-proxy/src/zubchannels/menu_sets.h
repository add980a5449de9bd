#pragma once

#include <string_view>

/// The words of the menu: clients find them in the menu channel's parameters and use them in their executions.
namespace ruv::guimenu {

inline constexpr const char* kCamerasSet = "Cameras";
inline constexpr const char* kDoorStationsSet = "DoorStations";
inline constexpr const char* kHomeStationsSet = "HomeStations";
inline constexpr const char* kActionsSet = "Actions";
inline constexpr const char* kRingTonesSet = "RingTones";
inline constexpr const char* kForwardingsSet = "Forwardings";

// The keys of these two are those of the application values that store the settings.
inline constexpr const char* kAudioSet = "Audio";
inline constexpr const char* kCallSet = "Call";

// A bell button has two keys, each a prefix and the button's index.
inline constexpr const char* kDoorCallsSet = "DoorCalls";
inline constexpr const char* kInternalCallsSet = "InternalCalls";
inline constexpr std::string_view kNamePrefix = "Name_";
inline constexpr std::string_view kRingtonePrefix = "Ringtone_";
inline constexpr const char* kCountKey = "Count";

inline constexpr const char* kDoorOpenerAutomaticSet = "DoorOpenerAutomatic";
inline constexpr const char* kStatusKey = "Status";
inline constexpr const char* kStatusOn = "On";
inline constexpr const char* kStatusOff = "Off";

} // namespace ruv::guimenu
