#pragma once

#include "statemachine/connection/connection_events.h"
#include "statemachine/gui_buttons/gui_button_base.h"
#include "statemachine/outgoingcall/outgoingcall_events.h"

#include <map>

namespace ruv::guiButton::state {

/// Starts and ends a call to the first camera. During any other call it hides and shows the picture, or brings that
/// camera into a call that has none. Dispatcher thread only.
class GuiButtonCamera : public GuiButtonImpl<GuiButtonCamera> {
public:
    GuiButtonCamera();

    void onExit(const kelo::plex::Event& event) override;

private:
    void setup() override;
    void doAction() override;

    void clearCameras();
    void forgetCameras();
    void openRun();
    void closeRun();
    void endRun();
    void restartCameraList(const connection::event::NewCameraElement& camera);
    void addCamera(const connection::event::NewCameraElement& camera);

    void showIdle();
    void showCameraOn();
    void disableButton();

    void startCameraCall();
    void cameraCallReady();
    void hangUpCameraCall();
    bool isCameraCall(const outgoingcall::event::CallReady& ready) const;

    void selectCurrentCamera();
    void videoOn();
    void videoOff();

    std::map<int, std::string> m_cameras; ///< id to name
    int m_currentCamera = 0;              ///< the first that the gateway reported
    bool m_runOpen = false;               ///< a run that began during a call has not ended yet
};

} // namespace ruv::guiButton::state
