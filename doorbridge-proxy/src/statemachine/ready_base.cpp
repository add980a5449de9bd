#include "statemachine/ready_base.h"

#include "statemachine/gui_buttons/gui_button_call.h"
#include "statemachine/gui_buttons/gui_button_camera.h"
#include "statemachine/gui_buttons/gui_button_door_opener.h"
#include "statemachine/gui_buttons/gui_button_favorite.h"
#include "statemachine/gui_buttons/gui_button_ringtone.h"
#include "statemachine/gui_display/gui_display.h"
#include "statemachine/gui_menu/gui_menu.h"
#include "statemachine/ringtone/ringtone.h"

namespace ruv {

void ReadyBase::addUserInterfaceRegions()
{
    addInitialState(ringtone::state::Ringtone{});
    addInitialState(guidisplay::state::GuiDisplay{});
    addInitialState(guimenu::state::GuiMenu(&m_doorOpenerAutomatic));
    addInitialState(guiButton::state::GuiButtonCamera{});
    addInitialState(guiButton::state::GuiButtonCall{});
    addInitialState(guiButton::state::GuiButtonFavoriteOne(&m_doorOpenerAutomatic));
    addInitialState(guiButton::state::GuiButtonFavoriteTwo(&m_doorOpenerAutomatic));
    addInitialState(guiButton::state::GuiButtonRingtone{});
    addInitialState(guiButton::state::GuiButtonDoorOpener(&m_doorOpenerAutomatic));
}

} // namespace ruv
