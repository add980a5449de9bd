#include "statemachine/gui_buttons/gui_button_favorite.h"

#include "statemachine/call/call_events.h"
#include "statemachine/gui_menu/gui_menu_events.h"
#include "utility.h"
#include "zubchannels/datapoints.h"

namespace ruv::guiButton::state {

using namespace std::chrono_literals;

namespace {

constexpr int kNoIcon = 0;
constexpr Icons kDefaultActionIcons{50, 51};
constexpr Icons kAutomaticOffIcons{55, 56};
constexpr Icons kAutomaticOnIcons{57, 58};
constexpr Icons kDoorCallIcons{60, 61};
constexpr Icons kHomeStationIcons{62, 63};
constexpr Icons kActionIcons{65, 66};
constexpr Icons kForwardingOffIcons{67, 68};
constexpr Icons kForwardingOnIcons{69, 70};

constexpr auto kDoneDelay = 250ms;
constexpr auto kCallDoneDelay = 1000ms;
constexpr auto kDefaultActionTimeout = 25000ms;

constexpr int kDefaultActionId = 1;

/// The name in "prefix|name|address", or in "prefix|name"; a text without "|" is all name.
std::string homeStationName(const std::string& text)
{
    const auto bar = text.find('|');
    if (bar == std::string::npos)
        return text;
    const std::string rest = text.substr(bar + 1);
    return rest.substr(0, rest.find('|'));
}

} // namespace

GuiButtonFavorite::GuiButtonFavorite(int number, const DoorOpenerAutomaticState* doorOpenerAutomaticState)
    : GuiButton(number == 1 ? FAVORITE_ONE_CHANNEL : FAVORITE_TWO_CHANNEL, kNoIcon), m_number(number),
      m_doorOpenerAutomaticState(doorOpenerAutomaticState)
{
}

void GuiButtonFavorite::setup()
{
    using M = GuiButtonFavorite;
    using connection::event::NewDoorCallForwardingElement;
    using ruv::action::event::FunctionKeyUpdate;

    GuiButton::setup();
    addInitialState(ButtonLogic{});

    // clang-format off
    addTransition(ButtonLogic{}, FunctionKeyUpdate{},            ButtonLogic{}, action(&M::onFunctionKeyUpdate));
    addTransition(ButtonLogic{}, event::ToogleDoorOff{},         ButtonLogic{}, action(&M::onDoorAutomaticToggled));
    addTransition(ButtonLogic{}, event::ToogleDoorOn{},          ButtonLogic{}, action(&M::onDoorAutomaticToggled));
    addTransition(ButtonLogic{}, event::DoorStateTimeout{},      ButtonLogic{}, action(&M::onDoorStateTimeout));
    addTransition(ButtonLogic{}, NewDoorCallForwardingElement{}, ButtonLogic{}, action(&M::onDoorCallForwardingElement));
    // clang-format on
}

void GuiButtonFavorite::onEntry(const kelo::plex::Event& event)
{
    if (m_functionType != FUNCTION_TYPE::None)
        configure(m_functionType, getLabel(), false);
    else
        GuiButton::onEntry(event); // so that no label of an earlier run of the program stays on the service
}

void GuiButtonFavorite::onFunctionKeyUpdate(const ruv::action::event::FunctionKeyUpdate& update)
{
    if (update.m_key != m_number)
        return;
    m_functionType = update.m_type;
    configure(m_functionType, update.m_text, m_functionType == FUNCTION_TYPE::Forwarding);
}

void GuiButtonFavorite::onDoorCallForwardingElement(const connection::event::NewDoorCallForwardingElement& element)
{
    if (m_functionType != FUNCTION_TYPE::Forwarding || element.m_forwarding.doorCallId != m_forwardingButtonId ||
        element.m_id != m_forwardingId)
        return;
    m_forwardingActive = element.m_forwarding.activated;
    setLabel(element.m_forwarding.name);
    setIcons(forwardingIcons());
}

void GuiButtonFavorite::onDoorAutomaticToggled()
{
    if (m_functionType == FUNCTION_TYPE::DoorOpenerAutomatic)
        setNormalIcon(automaticIcons().normal);
}

void GuiButtonFavorite::onDoorStateTimeout()
{
    postDone();
    if (m_functionType == FUNCTION_TYPE::DoorOpenerAutomatic)
        setPressedIcon(automaticIcons().pressed);
}

void GuiButtonFavorite::configure(FUNCTION_TYPE type, const std::string& text, bool parseForwarding)
{
    if (showFunction(type, text, parseForwarding)) {
        dispatchEvent(event::Enable(getChannelId()));
        return;
    }
    dispatchEvent(event::Disable(getChannelId()));
    setIcons({kNoIcon, kNoIcon});
    setLabel("");
}

bool GuiButtonFavorite::showFunction(FUNCTION_TYPE type, const std::string& text, bool parseForwarding)
{
    switch (type) {
    case FUNCTION_TYPE::None:
        return false;
    case FUNCTION_TYPE::InternalCall:
    case FUNCTION_TYPE::HomeStationCall:
        setIcons(kHomeStationIcons);
        if (!text.empty())
            setLabel(homeStationName(text));
        return true;
    case FUNCTION_TYPE::Action:
    case FUNCTION_TYPE::DoorCall:
        setIcons(type == FUNCTION_TYPE::Action ? kActionIcons : kDoorCallIcons);
        if (!text.empty())
            setLabel(text);
        return true;
    case FUNCTION_TYPE::Forwarding:
        if (parseForwarding ? !selectForwarding(text) : m_forwardingId == kNoId)
            return false;
        setIcons(forwardingIcons());
        setLabel(parseForwarding ? "" : text);
        return true;
    case FUNCTION_TYPE::DoorOpenerAutomatic:
        setIcons(automaticIcons());
        setLabel("");
        return true;
    case FUNCTION_TYPE::DefaultAction:
        setIcons(kDefaultActionIcons);
        setLabel("");
        return true;
    default:
        return true;
    }
}

bool GuiButtonFavorite::selectForwarding(std::string_view text)
{
    const auto dash = text.find('-');
    if (dash == std::string_view::npos)
        return false;
    const auto buttonId = kelo::Utility::scanNumber<int>(text.substr(0, dash));
    const auto forwardingId = kelo::Utility::scanNumber<int>(text.substr(dash + 1));
    if (!buttonId || !forwardingId)
        return false;

    m_forwardingButtonId = *buttonId;
    m_forwardingId = *forwardingId;
    m_forwardingActive = kNotReported;
    return true;
}

Icons GuiButtonFavorite::forwardingIcons() const
{
    return m_forwardingActive == 1 ? kForwardingOnIcons : kForwardingOffIcons;
}

Icons GuiButtonFavorite::automaticIcons() const
{
    return m_doorOpenerAutomaticState->on ? kAutomaticOnIcons : kAutomaticOffIcons;
}

void GuiButtonFavorite::doAction()
{
    switch (m_functionType) {
    case FUNCTION_TYPE::InternalCall:
    case FUNCTION_TYPE::HomeStationCall:
        callStation(call::event::HomeStationCall(kNoId, getLabel()));
        break;
    case FUNCTION_TYPE::Action:
        dispatchEvent(ruv::action::event::ActionNameRequest(getLabel(), doneCallback()));
        break;
    case FUNCTION_TYPE::DoorCall:
        callStation(call::event::DoorStationCall(kNoId, getLabel()));
        break;
    case FUNCTION_TYPE::Forwarding:
        postDoneAfter(kDoneDelay);
        dispatchEvent(
            guimenu::event::ToggleDoorCallForwarding(m_forwardingButtonId, m_forwardingId, m_forwardingActive));
        break;
    case FUNCTION_TYPE::DoorOpenerAutomatic:
        toggleDoorAutomatic();
        break;
    case FUNCTION_TYPE::DefaultAction:
        dispatchEvent(ruv::action::event::ActionRequest(ruv::action::kDefaultAction, kDefaultActionId, doneCallback()));
        postDoneAfter(kDefaultActionTimeout);
        break;
    default:
        postDoneAfter(kDoneDelay);
        break;
    }
}

void GuiButtonFavorite::callStation(const kelo::plex::Event& request)
{
    dispatchEvent(event::RecallEnd{});
    postDoneAfter(kCallDoneDelay);
    dispatchEvent(request);
}

void GuiButtonFavorite::toggleDoorAutomatic()
{
    if (m_doorOpenerAutomaticState->available) {
        if (m_doorOpenerAutomaticState->on)
            dispatchEvent(event::ToogleDoorOff{});
        else
            dispatchEvent(event::ToogleDoorOn{});
    }
    dispatchEventDelayed(event::DoorStateTimeout{}, kDoneDelay);
}

ruv::action::DoneCallback GuiButtonFavorite::doneCallback()
{
    return [this] { postDoneAfter(kDoneDelay); };
}

} // namespace ruv::guiButton::state
