#pragma once

#include "izubchannel.h"
#include "plex/basestatemachine.h"

namespace ruv::zubchannel {

/// A button's channel: turns the press states that clients write into `Press`, `Release` and `Cancel`.
/// Dispatcher thread only.
class VirtualGuiButton : public kelo::IZUBChannel {
public:
    /// `target` posts the events, and must outlive the channel.
    VirtualGuiButton(kelo::plex::StateMachine* target, std::uint64_t channelId);

private:
    void onPressState(const std::string& text);

    kelo::plex::StateMachine* m_target;
};

/// The ring-tone button's channel, on which clients may also write the mute state directly.
class VirtualGuiButtonRingTone : public VirtualGuiButton {
public:
    VirtualGuiButtonRingTone(kelo::plex::StateMachine* target, std::uint64_t channelId);
};

} // namespace ruv::zubchannel
