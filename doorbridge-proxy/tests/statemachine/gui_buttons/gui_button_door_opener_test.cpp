#include "statemachine/gui_buttons/gui_button_door_opener.h"

#include "statemachine/gui_buttons/button_rig.h"

namespace {

using namespace std::chrono_literals;
using ruv::action::event::DoorOpenerRequest;
using ruv::call::event::PlayRingtone;
using ruv::guiButton::event::ToogleDoorOff;
using ruv::guiButton::event::ToogleDoorOn;
using ruv::incomingcall::event::CallReady;
using ruv::pipeline::event::Released;

class DoorOpenerButton : public test::ButtonRig {
protected:
    DoorOpenerButton() { startAndEnter(ruv::guiButton::state::GuiButtonDoorOpener(&automatic)); }

    /// How often the door opens in the time after these events.
    template <class... Events>
    int openingsAfter(const Events&... events)
    {
        forget();
        post(events...);
        advance(10s);
        return count<DoorOpenerRequest>();
    }

    const CallReady m_doorCall{ruv::CALLER_DOOR_STATION};
};

TEST_F(DoorOpenerButton, OpensOncePerPressCycle)
{
    tap(kDoor);
    tap(kDoor);
    ASSERT_EQ(count<DoorOpenerRequest>(), 1);
    EXPECT_EQ(events<DoorOpenerRequest>()[0].m_doorId, 0);
    EXPECT_EQ(look(kDoor), "on 41");
    EXPECT_TRUE(turnsAfter(1000ms, kDoor, "on 40"));

    press(kDoor);
    cancel(kDoor);
    release(kDoor);
    press(kDoor);
    leave();
    enter();
    release(kDoor);
    EXPECT_EQ(count<DoorOpenerRequest>(), 1);
}

TEST_F(DoorOpenerButton, AutomaticPressesTheButtonAfterTheLastRing)
{
    post(ToogleDoorOn{}, m_doorCall);
    advance(1s);
    post(PlayRingtone{});
    EXPECT_TRUE(turnsAfter(1500ms, kDoor, "on 44"));
    advance(499ms);
    EXPECT_EQ(count<DoorOpenerRequest>(), 0);
    advance(1ms);
    EXPECT_EQ(count<DoorOpenerRequest>(), 1);
    EXPECT_TRUE(turnsAfter(1000ms, kDoor, "on 43"));
}

TEST_F(DoorOpenerButton, AutomaticOpensOnlyWhileOnAndOnlyForARunningDoorCall)
{
    EXPECT_EQ(openingsAfter(m_doorCall, PlayRingtone{}), 0);
    EXPECT_EQ(openingsAfter(ToogleDoorOn{}, PlayRingtone{}), 0);
    EXPECT_EQ(openingsAfter(CallReady(ruv::CALLER_INTERNAL), PlayRingtone{}), 0);

    EXPECT_EQ(openingsAfter(m_doorCall, Released{}), 1) << "a pending opening outlasts its call";
    EXPECT_EQ(openingsAfter(PlayRingtone{}), 0);

    EXPECT_EQ(openingsAfter(m_doorCall, ToogleDoorOff{}), 0);
    EXPECT_EQ(openingsAfter(Released{}, ToogleDoorOn{}, PlayRingtone{}), 0);
}

TEST_F(DoorOpenerButton, NewConnectionKeepsTheAutomaticButNotTheCall)
{
    post(ToogleDoorOn{}, m_doorCall);
    leave();
    EXPECT_EQ(openingsAfter(), 0);
    EXPECT_EQ(look(kDoor), "off 45");

    enter();
    EXPECT_EQ(look(kDoor), "on 43");
    EXPECT_EQ(openingsAfter(PlayRingtone{}), 0);
    EXPECT_EQ(openingsAfter(m_doorCall), 1);

    post(m_doorCall);
    leave();
    enter();
    EXPECT_EQ(openingsAfter(), 0) << "however quickly the connection returns";
}

} // namespace
