#pragma once

#include <string_view>

/// The words of the menu: clients find them in the menu channel's parameters and use them in their executions.
namespace ruv::guimenu {

constexpr const char* kCamerasSet = "Cameras";
constexpr const char* kDoorStationsSet = "DoorStations";
constexpr const char* kHomeStationsSet = "HomeStations";
constexpr const char* kActionsSet = "Actions";
constexpr const char* kRingTonesSet = "RingTones";
constexpr const char* kForwardingsSet = "Forwardings";

// The keys of these two are those of the application values that store the settings.
constexpr const char* kAudioSet = "Audio";
constexpr const char* kCallSet = "Call";

// A bell button has two keys, each a prefix and the button's index.
constexpr const char* kDoorCallsSet = "DoorCalls";
constexpr const char* kInternalCallsSet = "InternalCalls";
constexpr std::string_view kNamePrefix = "Name_";
constexpr std::string_view kRingtonePrefix = "Ringtone_";
constexpr const char* kCountKey = "Count";

constexpr const char* kDoorOpenerAutomaticSet = "DoorOpenerAutomatic";
constexpr const char* kStatusKey = "Status";
constexpr const char* kStatusOn = "On";
constexpr const char* kStatusOff = "Off";

} // namespace ruv::guimenu
