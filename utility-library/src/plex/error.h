#pragma once

#include "plex/basestate.h"

namespace kelo::error::event {

/// A failure that the logic cannot recover from. Dispatched to the root machine.
struct FATAL : plex::EventImpl<FATAL> {
    explicit FATAL(std::string description = {}) : m_description(std::move(description)) {}

    std::string m_description;
};

} // namespace kelo::error::event

namespace kelo::error::state {

/// Where a region rests for good after a fatal error.
struct End : plex::StateImpl<End> {};

} // namespace kelo::error::state
