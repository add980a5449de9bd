#include "demomode/demo_ready.h"

#include "demomode/demo_action.h"
#include "demomode/demo_call.h"
#include "statemachine/gui_buttons/gui_button_events.h"

namespace ruv::demo::state {

void Ready::setup()
{
    addInitialState(DemoAction{});
    addUserInterfaceRegions();
    addInitialState(DemoCall{});
}

void Ready::onEntry(const kelo::plex::Event&)
{
    m_doorOpenerAutomatic = {.available = true, .on = false};
    dispatchEvent(guiButton::event::ToogleDoorOff{});
}

} // namespace ruv::demo::state
