#pragma once

#include "plex/event.h"

#include <cstdint>

namespace ruv::guiButton::event {

using kelo::plex::EventImpl;

/// Every button hears these events; only the one with this channel id reacts.
struct ChannelClass : kelo::plex::Event {
    explicit ChannelClass(std::uint64_t channelId = 0) : m_channelId(channelId) {}

    std::uint64_t m_channelId;
};

// clang-format off
struct Press   : EventImpl<Press,   ChannelClass> { using EventImpl::EventImpl; };
struct Release : EventImpl<Release, ChannelClass> { using EventImpl::EventImpl; };
/// The press is withdrawn: the button's action does not run.
struct Cancel  : EventImpl<Cancel,  ChannelClass> { using EventImpl::EventImpl; };
/// The button's action is over, and it takes presses again.
struct Done    : EventImpl<Done,    ChannelClass> { using EventImpl::EventImpl; };
struct Enable  : EventImpl<Enable,  ChannelClass> { using EventImpl::EventImpl; };
struct Disable : EventImpl<Disable, ChannelClass> { using EventImpl::EventImpl; };
// clang-format on

/// Ends the window in which the last caller can be called back.
struct RecallEnd : EventImpl<RecallEnd> {};
/// The display has begun to wait for a recall: an open window starts anew.
struct RestRecallTimer : EventImpl<RestRecallTimer> {};

/// Show and hide the picture of the running call.
struct VideoStreamOn : EventImpl<VideoStreamOn> {};
struct VideoStreamOff : EventImpl<VideoStreamOff> {};

/// Switch the door-opener automatic.
struct ToogleDoorOn : EventImpl<ToogleDoorOn> {};
struct ToogleDoorOff : EventImpl<ToogleDoorOff> {};
/// Ends the press of a favourite key that has switched the automatic. Both keys take it.
struct DoorStateTimeout : EventImpl<DoorStateTimeout> {};

/// A client has written the ring tone's mute state.
struct MuteActive : EventImpl<MuteActive> {
    explicit MuteActive(bool muted = false) : muted(muted) {}

    bool muted;
};

// The events below concern only the button that posts them.

struct IconClass : kelo::plex::Event {
    explicit IconClass(int icon = 0) : m_icon(icon) {}

    int m_icon;
};

// clang-format off
struct IconChange    : EventImpl<IconChange,    IconClass> { using EventImpl::EventImpl; };
struct SetNormalIcon : EventImpl<SetNormalIcon, IconClass> { using EventImpl::EventImpl; };
// clang-format on

/// The call button may now offer the incoming call, if that still rings.
struct EnableDue : EventImpl<EnableDue> {};
struct DoDoorOpen : EventImpl<DoDoorOpen> {};
struct CheckDoorState : EventImpl<CheckDoorState> {};
struct MuteReaded : EventImpl<MuteReaded> {};
struct MutePressed : EventImpl<MutePressed> {};

} // namespace ruv::guiButton::event
