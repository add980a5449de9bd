#pragma once

#include "izubchannel.h"
#include "plex/basestatemachine.h"

namespace ruv::zubchannel {

/// The bell push at the apartment's own door. A press rings the floor call whose name and melody the call manager has
/// left in this channel's parameters. Dispatcher thread only.
class FloorButton : public kelo::IZUBChannel {
public:
    /// `target` posts the events, and must outlive the channel.
    explicit FloorButton(kelo::plex::StateMachine* target);

private:
    void onPress(const std::string& text);
    void onConfiguration(const std::string& answer);

    kelo::plex::StateMachine* m_target;
};

} // namespace ruv::zubchannel
