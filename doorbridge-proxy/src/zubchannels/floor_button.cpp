#include "zubchannels/floor_button.h"

#include "device_config.h"
#include "plex/dsc/dsc_events.h"
#include "settings.h"
#include "statemachine/call/call_events.h"
#include "utility.h"
#include "zubchannels/datapoints.h"

#include <fmt/core.h>

namespace ruv::zubchannel {

namespace {

std::optional<call::event::FloorCall> readFloorCall(const std::string& answer)
{
    std::string name;
    int melody = 0;
    for (const auto& [key, value] : readChannelParameters(answer)) {
        if (key == keys::JRO_FLOOR_CALL_NAME)
            name = value;
        else if (key == keys::JRO_FLOOR_CALL_MELODY)
            melody = kelo::Utility::scanNumber<int>(value).value_or(melody);
    }
    if (name.empty() || melody == 0)
        return std::nullopt;
    return call::event::FloorCall{name, melody};
}

} // namespace

FloorButton::FloorButton(kelo::plex::StateMachine* target) : IZUBChannel(FLOOR_BUTTON_CHANNEL), m_target(target)
{
    const auto onWrite = [this](std::uint64_t, const std::string& text) { onPress(text); };
    addDatapoint({.id = FLOOR_BUTTON_PRESS_DATAPOINT, .defaultValue = "0", .writeValue = onWrite});
}

void FloorButton::onPress(const std::string& text)
{
    if (text != "1")
        return;
    m_target->dispatchEvent(kelo::dsc::event::StartRequest{
        fmt::format(R"({{"command":"GetConfiguration","object":{{"id":"{}"}}}})", getId()),
        [this](const std::string& answer, const kelo::IDeviceStackClient::Error&) { onConfiguration(answer); }});
}

void FloorButton::onConfiguration(const std::string& answer)
{
    if (const auto floorCall = readFloorCall(answer))
        m_target->dispatchEvent(*floorCall);
}

} // namespace ruv::zubchannel
