#pragma once

#include "statemachine/gui_buttons/gui_button_base.h"

namespace ruv::guiButton::state {

/// Mutes and unmutes the ring tone. It keeps the stored setting, the mute data point and the ring-tone machine in
/// step, and stays disabled until there are melodies to play. Dispatcher thread only.
class GuiButtonRingtone : public GuiButtonImpl<GuiButtonRingtone> {
public:
    GuiButtonRingtone();

    void onEntry(const kelo::plex::Event& event) override;
    void onExit(const kelo::plex::Event& event) override;

private:
    void setup() override;
    void doAction() override;

    void onStoredMute(const std::string& value);
    void applyStoredMute();
    void disableRingtone();
    void mute();
    void unmute();
    kelo::plex::TransitionGuard isMuteActive(bool muted);

    bool m_muted = false;
};

} // namespace ruv::guiButton::state
