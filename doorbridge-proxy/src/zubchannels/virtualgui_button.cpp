#include "zubchannels/virtualgui_button.h"

#include "statemachine/gui_buttons/gui_button_events.h"
#include "tracing.h"
#include "utility.h"
#include "zubchannels/datapoints.h"

namespace ruv::zubchannel {

namespace {

/// One optional sign and digits, with nothing around them.
std::optional<int> parseStrictly(std::string_view text)
{
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    return kelo::Utility::parseNumber<int>(text);
}

} // namespace

VirtualGuiButton::VirtualGuiButton(kelo::plex::StateMachine* target, std::uint64_t channelId)
    : IZUBChannel(channelId), m_target(target)
{
    TRACE(Debug) << "VirtualGuiButton" << Trace::Value("channelDwID", channelId);
    const auto onWrite = [this](std::uint64_t, const std::string& text) { onPressState(text); };
    addDatapoint({.id = channelId + kButtonPressOffset, .defaultValue = "0", .writeValue = onWrite});
    for (const auto offset : {kButtonEnabledOffset, kButtonIconOffset, kButtonLabelOffset})
        addDatapoint({.id = channelId + offset});
}

void VirtualGuiButton::onPressState(const std::string& text)
{
    const auto state = parseStrictly(text);
    if (!state) {
        TRACE(Error) << "bad lexical cast: source type value could not be interpreted as target";
        return;
    }
    switch (static_cast<PressState>(*state)) {
    case PressState::Pressed:
        TRACE(Debug) << "VirtualGui Button Pressed";
        m_target->dispatchEvent(guiButton::event::Press{getId()});
        break;
    case PressState::Released:
        TRACE(Debug) << "VirtualGui Button Released";
        m_target->dispatchEvent(guiButton::event::Release{getId()});
        break;
    case PressState::Canceled:
        TRACE(Debug) << "VirtualGui Button Canceled";
        m_target->dispatchEvent(guiButton::event::Cancel{getId()});
        break;
    default:
        TRACE(Debug) << "VirtualGui Button unknown Pressed State" << Trace::Value("sValue", text);
    }
}

VirtualGuiButtonRingTone::VirtualGuiButtonRingTone(kelo::plex::StateMachine* target, std::uint64_t channelId)
    : VirtualGuiButton(target, channelId)
{
    const auto onWrite = [target](std::uint64_t, const std::string& text) {
        target->dispatchEvent(guiButton::event::MuteActive{text == "1"});
    };
    addDatapoint({.id = RINGTONE_MUTE_DATAPOINT, .writeValue = onWrite});
}

} // namespace ruv::zubchannel
