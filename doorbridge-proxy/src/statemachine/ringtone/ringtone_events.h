#pragma once

#include "plex/event.h"

namespace ruv::ringtone::event {

/// Rings for a call.
struct Play : kelo::plex::EventImpl<Play> {
    explicit Play(int ringtone = 0, bool withSilence = false) : ringtone(ringtone), withSilence(withSilence) {}

    int ringtone;     ///< the melody number
    bool withSilence; ///< the player runs its silence branch beside the melody
};

/// Plays a melody as a preview, also while ring tones are muted.
struct ForcePlay : kelo::plex::EventImpl<ForcePlay> {
    explicit ForcePlay(int ringtone = 0) : ringtone(ringtone) {}

    int ringtone;
};

struct Stop : kelo::plex::EventImpl<Stop> {};
struct Mute : kelo::plex::EventImpl<Mute> {};
struct UnMute : kelo::plex::EventImpl<UnMute> {};

// The player's reports

struct Playing : kelo::plex::EventImpl<Playing> {};
struct Stopped : kelo::plex::EventImpl<Stopped> {};

} // namespace ruv::ringtone::event
