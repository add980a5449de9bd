#pragma once

#include "statemachine/door_opener_automatic_state.h"
#include "statemachine/gui_buttons/gui_button_base.h"
#include "statemachine/incomingcall/incomingcall_events.h"
#include "timehelper.h"

namespace ruv::guiButton::state {

/// Asks for the door to be opened. While the automatic is on, a door call makes the button press itself, so that this
/// looks and acts exactly like a press by hand. Dispatcher thread only.
class GuiButtonDoorOpener : public GuiButtonImpl<GuiButtonDoorOpener> {
public:
    /// The record must outlive the machine.
    explicit GuiButtonDoorOpener(const DoorOpenerAutomaticState* doorOpenerAutomaticState);
    ~GuiButtonDoorOpener() override;

    void onEntry(const kelo::plex::Event& event) override;

private:
    void setup() override;
    void doAction() override;

    void applyAutomaticState();
    void showAutomaticOn();
    void showAutomaticOff();

    void openOnCallReady(const incomingcall::event::CallReady& ready);
    void doDoorOpen();
    void pressAndRelease();

    void resetDoorId();
    void forgetCall();

    const DoorOpenerAutomaticState* m_doorOpenerAutomaticState;
    int m_doorId = 0;
    kelo::TimeHelper::Handle m_automaticOpenTimer;
    /// The kind of the running call's caller, if the automatic was on when the call became ready.
    int m_callType = CALLER_NONE;
};

} // namespace ruv::guiButton::state
