#pragma once

#include "plex/dsc/dsc_events.h"

namespace ruv {

/// The request for the panel's own IPv4 address. `onAddress` runs on the dispatcher thread if the device stack answers
/// with success; the address is empty if the answer has none.
kelo::dsc::event::StartRequest requestLocalIpAddress(std::function<void(const std::string& address)> onAddress);

} // namespace ruv
