#pragma once

#include <array>
#include <string>

namespace ruv {

// How the program registers with the device stack, which keeps its application values under this name.
inline const std::string APP_NAME = "doorbridge";
inline const std::string APP_TYPE = "field";
inline const std::string APP_INSTANCE = "1";

/// The keys of the application values.
namespace keys {

inline const std::string TEST_MODE_AUTO_ANSWER = "TestModeAutoAnswer";
inline const std::string DIRECT_IP_CALL = "DirectIPCall";

inline const std::string GAIN_CONTROL_PARAMETERS = "GainControlParameters";
/// The members of that value's JSON object.
inline const std::array<std::string, 8> GAIN_CONTROL_FIELDS = {"ThresholdLevel", "LevelDetectTime", "AttackTimeBase",
                                                               "DecayTimeBase",  "HangoverTime",    "Logging",
                                                               "AttackLut",      "DecayLut"};

inline const std::string IP_ADDRESS = "IpAddress";
inline const std::string USERNAME = "Username";
inline const std::string PASSWORD = "Password";
inline const std::string DSC_CONFIG_RELEASE_DELAY = "DscConfigReleaseDelay";
inline const std::array<std::string, 4> CONNECTION_KEYS = {IP_ADDRESS, USERNAME, PASSWORD, DSC_CONFIG_RELEASE_DELAY};

inline const std::string CAMERA_CALL_TIMEOUT = "CameraCallTimeout";
inline const std::string DOOR_CALL_TIMEOUT = "DoorCallTimeout";
inline const std::string INTERNAL_CALL_TIMEOUT = "InternalCallTimeout";
inline const std::string JRO_FLOOR_CALL_NAME = "JroFloorCallName";
inline const std::string JRO_FLOOR_CALL_MELODY = "JroFloorCallMelody";

inline const std::string RINGTONE_MUTE = "RingtoneMute";
inline const std::string RINGTONE_VOLUME = "RingtoneVolume";
inline const std::string SPEAKER_VOLUME = "SpeakerVolume";
inline const std::string MICROPHONE_GAIN = "MicrophoneGain";
inline const std::string RECALL_TIMEOUT = "RecallTimeout";

} // namespace keys

} // namespace ruv
