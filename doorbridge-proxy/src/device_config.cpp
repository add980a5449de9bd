#include "device_config.h"

#include "jsonutility.h"

namespace ruv {

kelo::dsc::event::StartRequest requestLocalIpAddress(std::function<void(const std::string& address)> onAddress)
{
    using kelo::json::member, kelo::json::text;

    const auto onAnswer = [onAddress = std::move(onAddress)](const std::string& answer, const auto&) {
        auto document = kelo::json::parse(answer);
        auto& response = member(document, "response");
        if (text(member(member(response, "error"), "code")) == "0")
            onAddress(text(member(member(member(response, "deviceConfig"), "ipc"), "IpAddress")));
    };
    return kelo::dsc::event::StartRequest(R"({"command":"GetDeviceConfig","ipc":"true"})", onAnswer);
}

std::vector<ChannelParameter> readChannelParameters(const std::string& answer)
{
    using kelo::json::text, kelo::json::Value;

    const Value document = kelo::json::parse(answer);
    const Value::json_pointer path("/response/object/parameters");
    if (!document.contains(path) || !document[path].is_array())
        return {};

    std::vector<ChannelParameter> parameters;
    for (const Value& element : document[path]) {
        const auto hasText = [&](const char* name) { return element.contains(name) && element[name].is_string(); };
        if (hasText("set") && hasText("key") && hasText("value"))
            parameters.push_back({text(element["key"]), text(element["value"])});
    }
    return parameters;
}

} // namespace ruv
