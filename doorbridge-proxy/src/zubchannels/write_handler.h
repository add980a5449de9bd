#pragma once

#include "idevicestackclient.h"

namespace ruv::zubchannel {

/// Hands the text of each write to `onText`, and answers it as accepted whatever that makes of it.
inline kelo::IDeviceStackClient::WriteValueCallback writeHandler(std::function<void(const std::string& text)> onText)
{
    return [onText = std::move(onText)](std::uint64_t, const std::string& text) {
        onText(text);
        return true;
    };
}

} // namespace ruv::zubchannel
