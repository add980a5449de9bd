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

} // namespace ruv
