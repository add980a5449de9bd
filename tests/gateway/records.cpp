#include "gateway/records.h"

#include <fmt/format.h>

namespace test::gateway {

namespace {

constexpr std::size_t kTextBytes = 100;
constexpr char kAcknowledgement = 1;
constexpr char kEntry = 2;
constexpr char kForwardingEntry = 6;
constexpr char kSequenceNumber = 1;

int numberAt(std::string_view block, int offset, int byteCount)
{
    unsigned value = 0;
    for (int i = byteCount - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(block[offset + i]);
    return static_cast<int>(value);
}

template <class Entries, class Function>
std::vector<std::string> each(const Entries& entries, Function toRecord)
{
    std::vector<std::string> records;
    for (const auto& entry : entries)
        records.push_back(toRecord(entry));
    return records;
}

std::string doorStationRecord(const DoorStation& station)
{
    return entryRecord(0x03, station.id, station.cameraId != 0 ? 2 : 1, station.name);
}

std::string homeStationRecord(const HomeStation& station)
{
    const bool isPanel = !station.sipAddress.empty();
    return entryRecord(0x02, station.id, 0, isPanel ? "2|" + station.name + "|" + station.sipAddress : station.name);
}

std::string bellButtonRecord(const BellButton& button)
{
    return entryRecord(0x08, button.id, button.melody,
                       fmt::format("{}|{}|{}", button.callType, button.callNumber, button.name));
}

std::string forwardingRecord(const Forwarding& forwarding)
{
    std::string record = entryRecord(0x11, forwarding.buttonId, 0, forwarding.name);
    record[0] = kForwardingEntry;
    return record + littleEndian(forwarding.id, 4) + littleEndian(forwarding.active, 4);
}

} // namespace

std::optional<Request> parseRequest(std::string_view block)
{
    if (block.size() != kBlockBytes || block[1] != kSequenceNumber)
        return std::nullopt;

    Request request;
    request.time = Clock::now();
    std::size_t size = 8;
    switch (const int type = numberAt(block, 0, 1)) {
    case Request::Get:
    case Request::Action:
        request.type = static_cast<Request::Type>(type);
        request.code = numberAt(block, 2, type == Request::Get ? 2 : 1);
        request.kind = type == Request::Get ? 0 : numberAt(block, 3, 1);
        request.parameter = numberAt(block, 4, 4);
        break;
    case Request::Command:
        request.type = Request::Command;
        request.code = numberAt(block, 2, 1);
        request.text = block.substr(3, std::min(block.find('\0', 3) - 3, kTextBytes - 1));
        size = 3 + request.text.size();
        break;
    default:
        return std::nullopt;
    }
    return block.find_first_not_of('\0', size) == std::string_view::npos ? std::optional(request) : std::nullopt;
}

std::vector<std::string> listRecords(const Building& building, const Request& get)
{
    const auto named = [](int itemCode) {
        return [itemCode](const auto& entry) { return entryRecord(itemCode, entry.id, 0, entry.name); };
    };
    switch (get.code) {
    case kActions:
        return each(building.actions, named(0x01));
    case kCameras:
        return each(building.cameras, named(0x06));
    case kRingTones:
        return each(building.ringTones, named(0x09));
    case kDoorStations:
        return each(building.doorStations, doorStationRecord);
    case kHomeStations:
        return each(building.homeStations, homeStationRecord);
    case kBellButtons:
        return each(building.bellButtons, bellButtonRecord);
    case kForwardings:
        return each(building.forwardings, forwardingRecord);
    case kLastFloorCall:
        return {entryRecord(0x0B, 0, 0, building.lastFloorCall)};
    case kCurrentCamera:
        return {entryRecord(0x0C, building.currentCameraId, 0, "")};
    case kDoorOpenerAutomatic:
        return {entryRecord(0x0D, 0, building.doorOpenerAutomatic, "")};
    case kFavouriteKey:
        if (const auto key = building.favouriteKeys.find(get.parameter); key != building.favouriteKeys.end())
            return {entryRecord(0x04, key->first, key->second.function, key->second.text)};
        return {};
    default:
        return {};
    }
}

std::string entryRecord(int itemCode, int id, int type, std::string text)
{
    text.resize(kTextBytes);
    return kEntry + littleEndian(itemCode, 3) + littleEndian(id, 4) + littleEndian(type, 4) + text;
}

std::string acknowledgementRecord(bool success)
{
    return {kAcknowledgement, kSequenceNumber, static_cast<char>(success)};
}

std::string littleEndian(int value, int byteCount)
{
    std::string bytes;
    for (int i = 0; i < byteCount; ++i)
        bytes += static_cast<char>(value >> 8 * i);
    return bytes;
}

} // namespace test::gateway
