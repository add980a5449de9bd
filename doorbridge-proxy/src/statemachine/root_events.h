#pragma once

#include "plex/event.h"

namespace kelo {
class IZUBChannel;
}

namespace kelo::zub::event {

/// The device stack has accepted the application.
struct RegistrationSuccess : kelo::plex::EventImpl<RegistrationSuccess> {};

} // namespace kelo::zub::event

namespace ruv::event {

struct InitializationDone : kelo::plex::EventImpl<InitializationDone> {};
struct LoadTestFlagsDone : kelo::plex::EventImpl<LoadTestFlagsDone> {};
struct ProjectChanged : kelo::plex::EventImpl<ProjectChanged> {}; ///< the panel's project has a new configuration

struct EnableStartupChannels : kelo::plex::EventImpl<EnableStartupChannels> {};
struct EnableStartupChannelsDone : kelo::plex::EventImpl<EnableStartupChannelsDone> {};
struct EnableRegisterChannels : kelo::plex::EventImpl<EnableRegisterChannels> {};
struct EnableRegisterChannelsDone : kelo::plex::EventImpl<EnableRegisterChannelsDone> {};
struct DisableRegisterChannels : kelo::plex::EventImpl<DisableRegisterChannels> {};
struct DisableRegisterChannelsDone : kelo::plex::EventImpl<DisableRegisterChannelsDone> {};

/// The payload of the requests that add or remove a channel.
struct ChannelEvent : kelo::plex::Event {
    explicit ChannelEvent(kelo::IZUBChannel* channel = nullptr) : m_channel(channel) {}

    kelo::IZUBChannel* m_channel; ///< not owned
};

struct AddRegisterChannel : kelo::plex::EventImpl<AddRegisterChannel, ChannelEvent> {
    using EventImpl::EventImpl;
};

struct AddStartupChannel : kelo::plex::EventImpl<AddStartupChannel, ChannelEvent> {
    using EventImpl::EventImpl;
};

struct RemoveRegisterChannel : kelo::plex::EventImpl<RemoveRegisterChannel, ChannelEvent> {
    using EventImpl::EventImpl;
};

struct RemoveStartupChannel : kelo::plex::EventImpl<RemoveStartupChannel, ChannelEvent> {
    using EventImpl::EventImpl;
};

} // namespace ruv::event
