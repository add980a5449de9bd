#include "statemachine/gui_buttons/gui_button_base.h"

#include "plex/dsc/dsc_events.h"
#include "zubchannels/datapoints.h"

namespace ruv::guiButton::state {

using kelo::plex::StateImpl;

struct Disabled : StateImpl<Disabled> {};
struct Enabled : StateImpl<Enabled> {};
struct Selected : StateImpl<Selected> {};
/// Released, and waiting for its action to end.
struct Stucked : StateImpl<Stucked> {};
/// Still held, but the release will do nothing.
struct SelectedCancel : StateImpl<SelectedCancel> {};
struct IconChange : StateImpl<IconChange> {};

GuiButton::GuiButton(std::uint64_t channelId, int defaultIcon)
    : m_defaultIcon(defaultIcon), m_channelId(channelId), m_enabledValueId(channelId + kButtonEnabledOffset),
      m_iconValueId(channelId + kButtonIconOffset), m_labelValueId(channelId + kButtonLabelOffset)
{
}

void GuiButton::setup()
{
    using M = GuiButton;
    const auto own = guard(&M::isOwnChannel);

    addInitialState(Disabled{});
    addInitialState(IconChange{});

    // clang-format off
    addTransition(Disabled{},       event::Enable{},        Enabled{},        action(&M::enable),          own);
    addTransition(Enabled{},        event::Disable{},       Disabled{},       action(&M::disable),         own);
    addTransition(Selected{},       event::Disable{},       Disabled{},       action(&M::disable),         own);
    addTransition(Stucked{},        event::Disable{},       Disabled{},       action(&M::disable),         own);
    addTransition(SelectedCancel{}, event::Disable{},       Disabled{},       action(&M::disable),         own);
    addTransition(Enabled{},        event::Press{},         Selected{},       action(&M::showPressedIcon), own);
    addTransition(Selected{},       event::Release{},       Stucked{},        action(&M::doAction),        own);
    addTransition(Selected{},       event::Done{},          SelectedCancel{}, {},                          own);
    addTransition(SelectedCancel{}, event::Release{},       Enabled{},        action(&M::showNormalIcon),  own);
    addTransition(Stucked{},        event::Done{},          Enabled{},        action(&M::showNormalIcon),  own);
    addTransition(Selected{},       event::Cancel{},        Enabled{},        action(&M::showNormalIcon),  own);
    addTransition(SelectedCancel{}, event::Cancel{},        Enabled{},        action(&M::showNormalIcon),  own);
    addTransition(Enabled{},        event::SetNormalIcon{}, Enabled{},        action(&M::onSetNormalIcon));

    addTransition(IconChange{}, event::IconChange{}, IconChange{}, action(&M::onIconChange));
    // clang-format on
}

void GuiButton::onEntry(const kelo::plex::Event&)
{
    disable();
}

void GuiButton::onExit(const kelo::plex::Event&)
{
    disable();
}

void GuiButton::setNormalIcon(int icon)
{
    if (icon == m_normalIcon)
        return;
    m_normalIcon = icon;
    localEvent(event::SetNormalIcon(icon));
}

void GuiButton::setIcons(Icons icons)
{
    setNormalIcon(icons.normal);
    setPressedIcon(icons.pressed);
}

void GuiButton::setLabel(const std::string& text)
{
    m_label = text;
    write(m_labelValueId, m_label);
}

void GuiButton::postDone()
{
    dispatchEvent(event::Done(m_channelId));
}

void GuiButton::postDoneAfter(std::chrono::milliseconds delay)
{
    dispatchEventDelayed(event::Done(m_channelId), delay);
}

void GuiButton::write(std::uint64_t datapoint, const std::string& value)
{
    dispatchEvent(kelo::dsc::event::SetValue(datapoint, value));
}

void GuiButton::enable()
{
    write(m_enabledValueId, "1");
    publishIcon(m_normalIcon);
}

void GuiButton::disable()
{
    write(m_enabledValueId, "0");
    publishIcon(m_defaultIcon);
    write(m_labelValueId, "");
}

void GuiButton::publishIcon(unsigned icon)
{
    if (icon == m_lastIcon)
        return;
    m_lastIcon = icon;
    write(m_iconValueId, std::to_string(icon));
}

void GuiButton::showPressedIcon()
{
    localEvent(event::IconChange(m_pressedIcon));
}

void GuiButton::showNormalIcon()
{
    localEvent(event::IconChange(m_normalIcon));
}

void GuiButton::onIconChange(const event::IconChange& change)
{
    // The button may have been disabled while the change was queued.
    if (!isInState(Disabled{}))
        publishIcon(change.m_icon);
}

void GuiButton::onSetNormalIcon(const event::SetNormalIcon& change)
{
    publishIcon(change.m_icon);
}

bool GuiButton::isOwnChannel(const event::ChannelClass& event) const
{
    return event.m_channelId == m_channelId;
}

} // namespace ruv::guiButton::state
