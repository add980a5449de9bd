#pragma once

#include <cstdint>
#include <string>

// The entries of the gateway's configuration, as they leave the library. Texts are the gateway's bytes, unconverted.

namespace ruv {

/// A call button whose calls ring at this panel.
struct Button {
    int id = 0;
    int callNumber = 0; ///< addresses an internal-call button in place of `id`
    int callType = 0;   ///< 0 for a door-call button, anything else for an internal-call button
    int melody = 0;
    std::string name;

    bool operator==(const Button&) const = default;
};

/// A named function of the gateway, run by its `id`.
struct ActionData {
    std::string name;
    int id = 0;
    int number = 0; ///< equals `id` in what the gateway delivers

    bool operator==(const ActionData&) const = default;
};

struct DoorStationData {
    std::string name;
    int kind = 0; ///< 0 for a station without a camera

    bool operator==(const DoorStationData&) const = default;
};

/// Another indoor station of the installation.
struct HomeStationData {
    std::string name;
    int prefixed = 0;    ///< 1 when the gateway put a prefix before the name
    std::string address; ///< the SIP address of a panel like this one; empty when the gateway connects by id
    bool flag = false;   ///< false exactly for a prefixed name without an address piece

    bool operator==(const HomeStationData&) const = default;
};

/// A home station with its prefix kept as text.
struct InternalCallData {
    std::string prefix;
    std::string name;
    std::string address;
    bool flag = false;

    bool operator==(const InternalCallData&) const = default;
};

/// A door-call forwarding; its number travels beside it.
struct Forwarding {
    std::string name;
    int doorCallId = 0;
    int activated = 0; ///< 1 when switched on

    bool operator==(const Forwarding&) const = default;
};

/// What a favourite key does. The gateway's value is passed on unchecked, so others than these occur.
enum class FUNCTION_TYPE : std::int32_t {
    Unknown = -1, ///< not loaded yet
    None = 0,
    InternalCall = 1,
    Action = 2,
    DoorCall = 3,
    Forwarding = 4,
    DoorOpenerAutomatic = 5,
    HomeStationCall = 6, ///< acts as InternalCall
    DefaultAction = 7,   ///< runs the gateway action of type 0
};

} // namespace ruv
