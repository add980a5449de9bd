#pragma once

#include "plex/basestate.h"

namespace kelo::zub::state {

/// Reads application values, one after the other.
struct Configuration : plex::StateImpl<Configuration> {};

} // namespace kelo::zub::state
