#pragma once

#include <cstdint>

// The channels and data points that the program publishes, and the codes that clients see on them.

namespace ruv {

inline constexpr std::uint64_t CONNECTION_CHANNEL = 500001;
inline constexpr std::uint64_t CONNECTION_REQUEST_DATAPOINT = 500002; ///< "1" connects, any other text disconnects
inline constexpr std::uint64_t CONNECTION_STATE_DATAPOINT = 500003;   ///< a `connection::StateCode`
inline constexpr std::uint64_t CONNECTION_STATUS_DATAPOINT = 500004;  ///< a `connection::ResultCode`

inline constexpr std::uint64_t CAMERA_BUTTON_CHANNEL = 500100;
inline constexpr std::uint64_t CALL_BUTTON_CHANNEL = 500200;
inline constexpr std::uint64_t FAVORITE_ONE_CHANNEL = 500400;
inline constexpr std::uint64_t FAVORITE_TWO_CHANNEL = 500500;
inline constexpr std::uint64_t RINGTONE_BUTTON_CHANNEL = 500600;
inline constexpr std::uint64_t RINGTONE_MUTE_DATAPOINT = 500605; ///< "1" is muted
inline constexpr std::uint64_t DOOR_OPENER_BUTTON_CHANNEL = 500700;

// A button's data points, as offsets from its channel id.
inline constexpr std::uint64_t kButtonPressOffset = 1; ///< a `PressState`, written by clients
inline constexpr std::uint64_t kButtonEnabledOffset = 2;
inline constexpr std::uint64_t kButtonIconOffset = 3;
inline constexpr std::uint64_t kButtonLabelOffset = 4;

enum class PressState { Released = 0, Pressed = 1, Canceled = 2 };

inline constexpr std::uint64_t DISPLAY_CHANNEL = 500800; ///< holds the `guidisplay::DisplayValue`s

inline constexpr std::uint64_t MENU_CHANNEL = 500900; ///< its parameters are the menu lists
inline constexpr std::uint64_t MENU_EXECUTION_DATAPOINT = 500901;

inline constexpr std::uint64_t FLOOR_BUTTON_CHANNEL = 501000; ///< its parameters are the floor call's name and melody
inline constexpr std::uint64_t FLOOR_BUTTON_PRESS_DATAPOINT = 501001;

// These two belong to no channel of this program.
inline constexpr std::uint64_t CONFIG_MODE_DATAPOINT = 501011;        ///< "1" while the gateway sends its configuration
inline constexpr std::uint64_t FORWARDINGS_ACTIVE_DATAPOINT = 501021; ///< "1" while any forwarding is active

namespace connection {

enum class StateCode {
    Unregistered = 1,
    Registering = 2,
    Registered = 3,
    Unregistering = 4,
    ConnectionLost = 5, ///< the gateway or the network is gone
};

/// How the last registration or unregistration ended. Also the reason in `event::Failed`.
enum ResultCode : int {
    kNoFailure = 0, ///< also a failure of unknown kind
    kUnregistered = 1,
    kLoginIncomplete = 2,
    kLoginRejected = 3,
    kRegistrationTimedOut = 4,
    kRegistrationForbidden = 5,
    kRegistrationFailed = 6,
};

} // namespace connection

namespace guidisplay {

/// The data points of the display channel.
enum DisplayValue : std::uint64_t {
    State = 500801, ///< a `DisplayStateCode`
    PeerName = 500802,
    VideoShown = 500803,
    CameraIndex = 500804,
    FloorCall = 500805, ///< the name of the floor call on show
};

enum class DisplayStateCode {
    Idle = 0,
    Busy = 1,
    WaitForRecall = 2,
    IncomingDoorCall = 3,
    DoorCall = 4,
    CallingDoorStation = 5,
    IncomingInternalCall = 9,
    InternalCall = 10,
    CallingHomeStation = 11,
    Stopped = 12,
    Configure = 13,
    CameraCalling = 14,
    Camera = 15,
};

} // namespace guidisplay

} // namespace ruv
