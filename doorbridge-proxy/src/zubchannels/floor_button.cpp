#include "zubchannels/floor_button.h"

#include "jsonutility.h"
#include "plex/dsc/dsc_events.h"
#include "settings.h"
#include "statemachine/call/call_events.h"
#include "utility.h"
#include "zubchannels/datapoints.h"

#include <fmt/core.h>

namespace ruv::zubchannel {

namespace {

namespace json = kelo::json;

bool isParameter(const json::Value& element)
{
    const auto hasText = [&](const char* key) { return element.contains(key) && element[key].is_string(); };
    return hasText("set") && hasText("key") && hasText("value");
}

std::optional<call::event::FloorCall> readFloorCall(const std::string& answer)
{
    const json::Value document = json::parse(answer);
    const json::Value::json_pointer path("/response/object/parameters");
    if (!document.contains(path) || !document[path].is_array())
        return std::nullopt;

    std::string name;
    int melody = 0;
    for (const json::Value& element : document[path]) {
        if (!isParameter(element))
            continue;
        const std::string key = json::text(element["key"]);
        const std::string value = json::text(element["value"]);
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
