// The steps are executions that a client writes to the menu of a configured panel.

#include "fuzz.h"
#include "statemachine/gui_menu/gui_menu.h"
#include "statemachine/machine_rig.h"
#include "support/fake_session.h"
#include "zubchannels/datapoints.h"
#include "zubchannels/menu.h"

namespace fuzz {

namespace {

using namespace ruv;

class Story : test::MachineRig {
public:
    Story()
    {
        using namespace connection::event;

        start(guimenu::state::GuiMenu(&automatic));
        publish(std::make_unique<zubchannel::Menu>(&root()));
        enter(std::make_shared<test::FakeSession>());
        post(StartConfigure{}, NewCameraElement{1, "Yard"}, NewDoorStationElement{1, "Gate"},
             NewHomeStationElement{1, "Kitchen"}, action::event::NewActionElement{{"Light", 1, 1}},
             NewButtonElement{1, {1, 0, 0, 3, "Entrance"}}, NewButtonElement{2, {2, 21, 1, 9, "Office"}},
             NewDoorCallForwardingElement{1, {"Mobile", 1, 0}}, DoorOpenerAutomatic{true}, EndConfigure{});
    }

    void play(std::string_view step)
    {
        write(MENU_EXECUTION_DATAPOINT, std::string(step));
        require(!HasFailure(), "no execution is fatal");
    }

private:
    void TestBody() override {}
};

} // namespace

void run(std::string_view input)
{
    Story story;
    for (const std::string_view step : steps(input))
        story.play(step);
}

} // namespace fuzz
