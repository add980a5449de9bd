#pragma once

#include "gateway/building.h"
#include "gateway/event_loop.h"

#include <optional>

namespace test::gateway {

inline constexpr std::size_t kBlockBytes = 256;

/// What the panel can ask for.
enum List {
    kActions = 0x02,
    kDoorStations = 0x03,
    kHomeStations = 0x04,
    kFavouriteKey = 0x05,
    kCameras = 0x07,
    kBellButtons = 0x09,
    kRingTones = 0x0A,
    kLastFloorCall = 0x0C,
    kCurrentCamera = 0x0D,
    kDoorOpenerAutomatic = 0x0E,
    kForwardings = 0x11,
};

/// As on the wire, where they differ from the panel's action types.
enum ActionCode { kRunAction = 3, kOpenDoor = 4, kSwitchCamera = 7 };
enum CommandNumber { kSetMelody = 1, kSetForwarding = 5, kPanelInfo = 8 };

/// A record that the panel has sent through the configuration channel.
struct Request {
    enum Type { Get = 3, Action = 4, Command = 5 };

    Type type{};
    int code = 0;      ///< a `List`, an `ActionCode` or a `CommandNumber`
    int kind = 0;      ///< of an action
    int parameter = 0; ///< of a get or an action
    std::string text;  ///< of a command
    bool refused = false;
    Clock::time_point time;
};

/// Nothing unless the block is a well-formed record filled up with zeros; so nothing for one under a wrong key.
std::optional<Request> parseRequest(std::string_view block);

/// The records that answer a get.
std::vector<std::string> listRecords(const Building& building, const Request& get);
std::string entryRecord(int itemCode, int id, int type, std::string text);
std::string acknowledgementRecord(bool success);

std::string littleEndian(int value, int byteCount);

} // namespace test::gateway
