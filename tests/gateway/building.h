#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace test::gateway {

inline constexpr const char* kUser = "panel1";
inline constexpr const char* kPassword = "open-sesame-4711-xyz";

/// What a camera shows, at 25 frames a second with a key frame every second.
enum class Clip {
    Ball,      ///< 640x480, a white ball on black
    Bars,      ///< 640x480, moving colour bars
    SmallBall, ///< 320x240
};

struct Camera {
    int id;
    std::string name;
    Clip clip = Clip::Ball;
};

struct DoorStation {
    int id;
    std::string name;
    int cameraId = 0; ///< 0: none
};

struct HomeStation {
    int id;
    std::string name;
    std::string sipAddress{}; ///< of another panel; empty for a station that the gateway connects
};

struct BellButton {
    int id;
    std::string name;
    int melody;
    int callType = 0; ///< 0: a door call
    int callNumber = 0;
};

struct NamedId {
    int id;
    std::string name;
};

struct Forwarding {
    int id;
    int buttonId;
    std::string name;
    bool active;
};

struct FavouriteKey {
    int function;
    std::string text;
};

/// The pitch of a melody of the default building.
constexpr int melodyHz(int number)
{
    return 500 + 100 * number;
}

/// A WAV file of one tone.
std::string toneWav(int hz, std::chrono::milliseconds length = std::chrono::milliseconds(500));

/// What the gateway is configured with. Lists are sent in their order here; a later change reaches the panel with its
/// next load. Ids are unlike positions and unlike each other, so that a mix-up shows.
struct Building {
    Building();

    std::string user = kUser;
    std::string password = kPassword;

    /// The panel numbers them by ascending id: 1 and 2 share a format, 3 has another.
    std::vector<Camera> cameras = {
        {4, "Entrance camera", Clip::Ball}, {7, "Garden camera", Clip::Bars}, {9, "Garage camera", Clip::SmallBall}};
    int currentCameraId = 4;
    std::vector<DoorStation> doorStations = {{11, "Entrance", 4}, {12, "Back door"}};
    std::vector<HomeStation> homeStations = {{21, "Kitchen"}, {22, "Studio", "<sip:studio@192.0.2.1>"}};
    std::vector<BellButton> bellButtons = {{31, "Entrance", 3},
                                           {32, "Back door", 4},
                                           {33, "Kitchen", 5, 1, 21},
                                           {34, "Studio", 6, 2, 22},
                                           {35, "Landing", 7}};
    std::vector<NamedId> actions = {{41, "Stair light"}, {42, "Garage door"}};
    std::vector<Forwarding> forwardings = {{51, 31, "To the mobile", false}, {52, 32, "To the office", true}};
    /// Key 1 runs an action, key 2 calls a door station.
    std::map<int, FavouriteKey> favouriteKeys = {{1, {2, "Stair light"}}, {2, {3, "Entrance"}}};
    bool doorOpenerAutomatic = false;
    std::string lastFloorCall;

    /// Numbers 1 to 10: "Gong", "Chime" and eight without a name.
    std::vector<NamedId> ringTones;
    /// The WAV files by number.
    std::map<int, std::string> melodies;
};

} // namespace test::gateway
