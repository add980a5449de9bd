#pragma once

#include "plex/event.h"

namespace ruv::audio::event {

struct Level : kelo::plex::EventImpl<Level> {
    explicit Level(double value = 0.0) : value(value) {}

    double value; ///< linear, 1.0 being full scale
};

struct Attack : kelo::plex::EventImpl<Attack> {};
struct AttackStep : kelo::plex::EventImpl<AttackStep> {};
struct AttackRampeFinished : kelo::plex::EventImpl<AttackRampeFinished> {};
struct Decay : kelo::plex::EventImpl<Decay> {};
struct DecayStep : kelo::plex::EventImpl<DecayStep> {};
struct DecayRampeFinished : kelo::plex::EventImpl<DecayRampeFinished> {};
struct HangoverFinished : kelo::plex::EventImpl<HangoverFinished> {};

} // namespace ruv::audio::event
