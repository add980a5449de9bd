#pragma once

#include "statemachine/call/call_events.h"
#include "statemachine/gui_buttons/gui_button_base.h"
#include "statemachine/gui_menu/gui_menu_events.h"
#include "timehelper.h"

namespace ruv::guiButton::state {

/// Accepts calls and hangs them up. For a while after an accepted call, the recall window, it calls that party back.
/// Dispatcher thread only.
class GuiButtonCall : public GuiButtonImpl<GuiButtonCall> {
public:
    GuiButtonCall();
    ~GuiButtonCall() override;

private:
    void setup() override;
    void doAction() override;

    void enableForIncomingCall();
    void doneAndEnableForIncomingCall();
    void acceptCall();
    void callAccepted();
    void hangUp();
    void outgoingCallActive();
    void goIdle();

    void checkForRecall();
    void openRecallWindow();
    void resetRecallTimer();
    void startRecall();
    void recallReady();
    void endRecall();

    void setRecallTimeout(const guimenu::event::SetRecallTimeout& timeout);
    void markCallAccepted();
    void markForeignRecall(const call::event::ReCall& recall);

    void postEnable();
    void postRecallEnd();

    kelo::TimeHelper::Handle m_recallTimer;
    std::chrono::milliseconds m_recallTimeoutMs{3000};
    bool m_callAccepted = false;
    bool m_foreignRecall = false; ///< a recall that this button did not ask for: its call opens no window
};

} // namespace ruv::guiButton::state
