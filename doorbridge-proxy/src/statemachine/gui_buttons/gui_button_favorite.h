#pragma once

#include "statemachine/action/action_events.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/door_opener_automatic_state.h"
#include "statemachine/gui_buttons/gui_button_base.h"

namespace ruv::guiButton::state {

/// A key whose function the gateway assigns: a station call, an action, or a switch for a forwarding or the door-opener
/// automatic. The label doubles as the name of what is called. Dispatcher thread only.
class GuiButtonFavorite : public GuiButton {
public:
    /// `number` is 1 or 2. The record must outlive the machine.
    GuiButtonFavorite(int number, const DoorOpenerAutomaticState* doorOpenerAutomaticState);

    void onEntry(const kelo::plex::Event& event) override;

private:
    static constexpr int kNoId = -1;
    static constexpr int kNotReported = 255;

    void setup() override;
    void doAction() override;

    void onFunctionKeyUpdate(const ruv::action::event::FunctionKeyUpdate& update);
    void onDoorCallForwardingElement(const connection::event::NewDoorCallForwardingElement& element);
    void onDoorAutomaticToggled();
    void onDoorStateTimeout();

    void configure(FUNCTION_TYPE type, const std::string& text, bool parseForwarding);
    /// Sets the icons and the label. False if the key has no usable function.
    bool showFunction(FUNCTION_TYPE type, const std::string& text, bool parseForwarding);
    /// Takes a text of the form "<door button id>-<forwarding id>". Any other gives false and changes nothing.
    bool selectForwarding(std::string_view text);
    Icons forwardingIcons() const;
    Icons automaticIcons() const;

    void callStation(const kelo::plex::Event& request);
    void toggleDoorAutomatic();
    ruv::action::DoneCallback doneCallback();

    FUNCTION_TYPE m_functionType = FUNCTION_TYPE::None;
    int m_number;
    const DoorOpenerAutomaticState* m_doorOpenerAutomaticState;
    int m_forwardingId = kNoId;
    int m_forwardingButtonId = kNoId;
    int m_forwardingActive = kNotReported;
};

class GuiButtonFavoriteOne : public kelo::plex::StateMachineImpl<GuiButtonFavoriteOne, GuiButtonFavorite> {
public:
    explicit GuiButtonFavoriteOne(const DoorOpenerAutomaticState* automatic) : StateMachineImpl(1, automatic) {}
};

class GuiButtonFavoriteTwo : public kelo::plex::StateMachineImpl<GuiButtonFavoriteTwo, GuiButtonFavorite> {
public:
    explicit GuiButtonFavoriteTwo(const DoorOpenerAutomaticState* automatic) : StateMachineImpl(2, automatic) {}
};

} // namespace ruv::guiButton::state
