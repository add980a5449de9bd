#pragma once

#include "plex/event.h"

namespace ruv::zubchannel {

/// The `guimenu::event` that an execution asks for; null, after one warning, if it asks for none. Takes any text.
///
/// An execution is "set:key" or "set:key:value". With more colons than that, all that follows the set is the value
/// and the key is empty, which lets a value be JSON.
std::unique_ptr<kelo::plex::Event> parseMenuExecution(const std::string& text);

} // namespace ruv::zubchannel
