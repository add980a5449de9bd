#pragma once

#include "plex/basestatemachine.h"
#include "statemachine/gui_buttons/gui_button_events.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace ruv::guiButton::state {

// States that several buttons use for their own logic.
struct ButtonLogic : kelo::plex::StateImpl<ButtonLogic> {};
struct StartingOtherCall : kelo::plex::StateImpl<StartingOtherCall> {};
struct WaitForRelease : kelo::plex::StateImpl<WaitForRelease> {};

/// The icon numbers of an enabled button. The user interface decides what they look like.
struct Icons {
    int normal;
    int pressed;
};

/// What all buttons share: the press cycle, and the channel's enabled, icon and label data points, which nobody else
/// writes. A derived machine adds its own regions behind these, and posts `Enable`, `Disable` and `Done` for its
/// channel. Dispatcher thread only.
class GuiButton : public kelo::plex::StateMachine {
public:
    /// `defaultIcon` is shown while the button is disabled.
    GuiButton(std::uint64_t channelId, int defaultIcon);

    void onEntry(const kelo::plex::Event& event) override;
    void onExit(const kelo::plex::Event& event) override;

protected:
    /// An override calls this first.
    void setup() override;

    /// Runs when a pressed button is released. The button then ignores presses until it gets `Done` or `Disable`.
    virtual void doAction() = 0;

    std::uint64_t getChannelId() const { return m_channelId; }

    /// Shown as soon as the button is enabled and not pressed.
    void setNormalIcon(int icon);
    /// Shown from the next press on.
    void setPressedIcon(int icon) { m_pressedIcon = icon; }
    void setIcons(Icons icons);

    void setLabel(const std::string& text);
    /// The label that was set last, although disabling has blanked the data point.
    std::string getLabel() const { return m_label; }

    /// Post `Done` for this button from the root. Any thread.
    void postDone();
    void postDoneAfter(std::chrono::milliseconds delay);

    void write(std::uint64_t datapoint, const std::string& value);

private:
    void enable();
    void disable();
    void publishIcon(unsigned icon);

    void showPressedIcon();
    void showNormalIcon();
    void onIconChange(const event::IconChange& change);
    void onSetNormalIcon(const event::SetNormalIcon& change);
    bool isOwnChannel(const event::ChannelClass& event) const;

    int m_normalIcon = 0;
    int m_pressedIcon = 0;
    int m_defaultIcon;
    std::uint64_t m_channelId;
    std::uint64_t m_enabledValueId;
    std::uint64_t m_iconValueId;
    std::uint64_t m_labelValueId;
    unsigned m_lastIcon = 0;
    std::string m_label;
};

template <class T>
using GuiButtonImpl = kelo::plex::StateMachineImpl<T, GuiButton>;

} // namespace ruv::guiButton::state
