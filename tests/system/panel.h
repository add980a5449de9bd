#pragma once

#include "support/hardware.h"
#include "support/service.h"
#include "zubchannels/datapoints.h"

#include <filesystem>
#include <type_traits>
#include <vector>

namespace test {

using Display = ruv::guidisplay::DisplayStateCode;
using ConnectionState = ruv::connection::StateCode;

inline constexpr auto kConnectionState = ruv::CONNECTION_STATE_DATAPOINT;
inline constexpr auto kDisplayState = ruv::guidisplay::State;
inline constexpr auto kPeerName = ruv::guidisplay::PeerName;
inline constexpr auto kVideoShown = ruv::guidisplay::VideoShown;
inline constexpr auto kCameraIndex = ruv::guidisplay::CameraIndex;
inline constexpr auto kFloorCall = ruv::guidisplay::FloorCall;

inline constexpr auto kCameraButton = ruv::CAMERA_BUTTON_CHANNEL;
inline constexpr auto kCallButton = ruv::CALL_BUTTON_CHANNEL;
inline constexpr auto kFavoriteOne = ruv::FAVORITE_ONE_CHANNEL;
inline constexpr auto kFavoriteTwo = ruv::FAVORITE_TWO_CHANNEL;
inline constexpr auto kMuteButton = ruv::RINGTONE_BUTTON_CHANNEL;
inline constexpr auto kDoorButton = ruv::DOOR_OPENER_BUTTON_CHANNEL;

constexpr unsigned long iconOf(unsigned long button)
{
    return button + ruv::kButtonIconOffset;
}

/// A whole panel for ISOLATED tests: the real `devlinkd` and `doorbridge` on the stand-in hardware, and a client in the
/// place of the user. What waits throws if it waits in vain, which ends the test with the programs' output.
///
/// Create it before any thread that reads the environment. At first only the service runs, so that a test can prepare
/// files and stored values.
class Panel {
public:
    Panel() = default;
    /// Stops a `doorbridge` that still runs, and so checks its shutdown in every test.
    ~Panel() { stopIfRunning(); }

    /// Starts `doorbridge` and waits for its connection channel. `environment` holds NAME=value entries.
    void start(std::vector<std::string> environment = {});
    /// Sends SIGINT, and fails the test unless the program ends with status 0.
    void stop();
    void stopIfRunning();
    /// `stop`, then `start` as before. The service and its values stay; `await` disregards what was written so far.
    void restart();
    /// Asks for the connection and waits until the panel is registered.
    void connect();

    /// Waits for the next write of `value` to `id`. Each data point is followed on its own, from the last write that
    /// was awaited on it, so successive calls describe a sequence and miss nothing.
    void await(unsigned long id, const std::string& value, std::chrono::milliseconds patience = kPatience);
    template <class Code>
    void await(unsigned long id, Code code,
               std::chrono::milliseconds patience = kPatience) requires std::is_enum_v<Code> || std::is_integral_v<Code>
    {
        await(id, std::to_string(static_cast<long>(code)), patience);
    }

    /// As a user does: waits until the button can be pressed, presses it, sees it react, and lets go.
    void tap(unsigned long button);
    /// Writes a menu execution, such as "Cameras:2".
    void menu(const std::string& execution) { client.set(ruv::MENU_EXECUTION_DATAPOINT, execution); }
    /// Sets one of `doorbridge`'s application values, such as "RecallTimeout".
    void store(const std::string& key, const std::string& value);

    /// Valid after `start`.
    Process& doorbridge() { return *m_doorbridge; }

    TempRoot root;
    Hardware hardware{root};
    Service service;
    Client client;

private:
    std::vector<std::string> m_environment;
    std::optional<Process> m_doorbridge;
};

/// The processes of this test's namespace that were started from the build folder's programs, as /proc/<id>.
std::vector<std::filesystem::path> runningPrograms();

} // namespace test
