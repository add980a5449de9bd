#pragma once

#include "plex/dsc/dsc_events.h"

#include <vector>

namespace ruv {

/// The request for the panel's own IPv4 address. `onAddress` runs on the dispatcher thread if the device stack answers
/// with success; the address is empty if the answer has none.
kelo::dsc::event::StartRequest requestLocalIpAddress(std::function<void(const std::string& address)> onAddress);

struct ChannelParameter {
    std::string key;
    std::string value;
};

/// The well-formed parameters in the answer to a "GetConfiguration" request, in order and of all sets. Takes any text.
std::vector<ChannelParameter> readChannelParameters(const std::string& answer);

} // namespace ruv
