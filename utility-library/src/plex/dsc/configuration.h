#pragma once

#include "plex/basestate.h"

/// The steps with the device-stack service that several machines go through.
namespace kelo::zub::state {

/// Waits for the answer to the application's registration.
struct Registration : plex::StateImpl<Registration> {};

/// Reads application values, one after the other.
struct Configuration : plex::StateImpl<Configuration> {};

} // namespace kelo::zub::state
