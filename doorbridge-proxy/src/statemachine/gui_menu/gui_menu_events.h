#pragma once

#include "plex/event.h"

namespace ruv::guimenu {

enum class AudioChannel { MicrophoneGain = 0, SpeakerVolume = 1, RingtoneVolume = 2 };

} // namespace ruv::guimenu

namespace ruv::guimenu::event {

// The commands of the menu channel

/// The payload of the commands that choose an entry of a list.
struct EntryEvent : kelo::plex::Event {
    explicit EntryEvent(int id = 0) : id(id) {}

    int id;
};

struct StartDoorStationCall : kelo::plex::EventImpl<StartDoorStationCall, EntryEvent> {
    using EventImpl::EventImpl;
};

struct StartHomeStationCall : kelo::plex::EventImpl<StartHomeStationCall, EntryEvent> {
    using EventImpl::EventImpl;
};

struct CameraPress : kelo::plex::EventImpl<CameraPress, EntryEvent> {
    using EventImpl::EventImpl;
};

struct ActionPress : kelo::plex::EventImpl<ActionPress, EntryEvent> {
    using EventImpl::EventImpl;
};

/// The payload of the commands that give a bell button another melody.
struct ButtonMelodyEvent : kelo::plex::Event {
    explicit ButtonMelodyEvent(int id = 0, int melody = 0) : id(id), melody(melody) {}

    int id; ///< the button's index in its list
    int melody;
};

struct DoorCallRingTone : kelo::plex::EventImpl<DoorCallRingTone, ButtonMelodyEvent> {
    using EventImpl::EventImpl;
};

struct InternalCallRingTone : kelo::plex::EventImpl<InternalCallRingTone, ButtonMelodyEvent> {
    using EventImpl::EventImpl;
};

struct DoorOpenerAutomaticPress : kelo::plex::EventImpl<DoorOpenerAutomaticPress> {
    explicit DoorOpenerAutomaticPress(bool on = false) : on(on) {}

    bool on;
};

struct AudioPress : kelo::plex::EventImpl<AudioPress> {
    explicit AudioPress(AudioChannel channel = {}, int value = 0) : channel(channel), value(value) {}

    AudioChannel channel;
    int value; ///< per cent
};

struct RingtonePress : kelo::plex::EventImpl<RingtonePress> {
    explicit RingtonePress(int melody = 0) : melody(melody) {}

    int melody;
};

struct RecallTimeoutPress : kelo::plex::EventImpl<RecallTimeoutPress> {
    explicit RecallTimeoutPress(int seconds = 0) : seconds(seconds) {}

    int seconds;
};

struct DoorCallForwarding : kelo::plex::EventImpl<DoorCallForwarding> {
    explicit DoorCallForwarding(std::string key = {}, std::string value = {})
        : m_key(std::move(key)), m_value(std::move(value))
    {
    }

    std::string m_key;
    std::string m_value; ///< unchecked; should be a JSON array of objects with "bid", "fid" and "active"
};

// Between the machines

/// A favourite key switches a forwarding over.
struct ToggleDoorCallForwarding : kelo::plex::EventImpl<ToggleDoorCallForwarding> {
    explicit ToggleDoorCallForwarding(int doorButtonId = 0, int forwardingId = 0, int active = 0)
        : doorButtonId(doorButtonId), forwardingId(forwardingId), active(active)
    {
    }

    int doorButtonId;
    int forwardingId;
    int active; ///< the state before the switch; 1 is active
};

/// Tells the call button the length of its recall window.
struct SetRecallTimeout : kelo::plex::EventImpl<SetRecallTimeout> {
    explicit SetRecallTimeout(int seconds = 0) : seconds(seconds) {}

    int seconds; ///< a stored value comes unchecked
};

struct UpdateForwardingsStatusTimeout : kelo::plex::EventImpl<UpdateForwardingsStatusTimeout> {
    explicit UpdateForwardingsStatusTimeout(int counter = 0) : counter(counter) {}

    int counter;
};

struct NextAppValue : kelo::plex::EventImpl<NextAppValue> {};

} // namespace ruv::guimenu::event
