#include "statemachine/gui_buttons/gui_button_favorite.h"

#include "statemachine/gui_buttons/button_rig.h"
#include "statemachine/gui_menu/gui_menu_events.h"

namespace {

using namespace std::chrono_literals;
using namespace ruv::action::event;
using namespace ruv::guiButton::event;
using ruv::call::event::DoorStationCall;
using ruv::call::event::HomeStationCall;
using ruv::connection::event::NewDoorCallForwardingElement;
using ruv::guimenu::event::ToggleDoorCallForwarding;

class FavoriteKey : public test::ButtonRig {
protected:
    FavoriteKey()
    {
        using namespace ruv::guiButton::state;
        startAndEnter(GuiButtonFavoriteOne(&automatic), GuiButtonFavoriteTwo(&automatic));
    }

    void assign(int type, const std::string& text = {}, int key = 1)
    {
        post(FunctionKeyUpdate(key, static_cast<ruv::FUNCTION_TYPE>(type), text));
    }
};

TEST_F(FavoriteKey, ShowsItsFunctionAlsoAfterAReconnection)
{
    const struct {
        int type;
        std::string text;
        std::string look;
        std::string pressedIcon;
    } cases[] = {
        {1, "A|Hall|B", "on 62 Hall", "63"},
        {6, "A|Attic", "on 62 Attic", "63"},
        {1, "Den", "on 62 Den", "63"},
        {2, "Light", "on 65 Light", "66"},
        {3, "", "on 60 Light", "61"},
        {3, "Gate", "on 60 Gate", "61"},
        {99, "x", "on 60 Gate", "61"},
        {4, " 12x-+3", "on 67", "68"},
        {5, "x", "on 55", "56"},
        {7, "x", "on 50", "51"},
        {0, "x", "off 0", "0"},
    };
    assign(2, "Other", 2);
    for (const auto& [type, text, expectedLook, pressedIcon] : cases) {
        SCOPED_TRACE(testing::Message() << type << " " << text);
        assign(type, text);
        EXPECT_EQ(look(kKeyOne), expectedLook);
        press(kKeyOne);
        EXPECT_EQ(value(kKeyOne + 3), pressedIcon);

        leave();
        EXPECT_EQ(look(kKeyOne), "off 0");
        enter();
        if (type != 99) { // an unknown function sets no label
            EXPECT_EQ(look(kKeyOne), expectedLook);
        }
        EXPECT_EQ(look(kKeyTwo), "on 65 Other");
    }
}

TEST_F(FavoriteKey, ShowsNoLabelOfAnEarlierRun)
{
    assign(2, "Light");
    assign(3, "Gate", 2);
    using namespace ruv::guiButton::state;
    startAndEnter(GuiButtonFavoriteOne(&automatic), GuiButtonFavoriteTwo(&automatic));
    for (const auto key : {kKeyOne, kKeyTwo}) {
        EXPECT_EQ(value(key + 2), "0");
        EXPECT_EQ(value(key + 4), "");
    }
}

TEST_F(FavoriteKey, CallsStationsByName)
{
    assign(3, "Gate");
    assign(6, "A|Hall|B", 2);

    tap(kKeyOne);
    EXPECT_TRUE(turnsAfter(1000ms, kKeyOne, "on 60 Gate"));
    tap(kKeyTwo);
    EXPECT_TRUE(turnsAfter(1000ms, kKeyTwo, "on 62 Hall"));

    EXPECT_EQ(events<DoorStationCall>().at(0).name, "Gate");
    EXPECT_EQ(events<HomeStationCall>().at(0).name, "Hall");
    EXPECT_EQ(events<HomeStationCall>().at(0).id, -1);
    EXPECT_EQ(count<RecallEnd>(), 2);
}

TEST_F(FavoriteKey, StaysPressedUntilItsActionIsOver)
{
    assign(2, "Light");
    tap(kKeyOne);
    advance(60s);
    EXPECT_EQ(events<ActionNameRequest>().at(0).m_name, "Light");
    events<ActionNameRequest>().at(0).m_doneCallback();
    EXPECT_TRUE(turnsAfter(250ms, kKeyOne, "on 65 Light"));

    assign(7);
    tap(kKeyOne);
    EXPECT_TRUE(turnsAfter(25s, kKeyOne, "on 50"));
    tap(kKeyOne);
    const ActionRequest request = events<ActionRequest>().at(1);
    EXPECT_EQ(std::pair(request.m_actionType, request.m_id), std::pair(0, 1));
    request.m_doneCallback();
    EXPECT_TRUE(turnsAfter(250ms, kKeyOne, "on 50"));
}

TEST_F(FavoriteKey, OfUnknownTypeComesBack)
{
    assign(7);
    for (const int type : {8, -1}) {
        assign(type);
        tap(kKeyOne);
        EXPECT_TRUE(turnsAfter(250ms, kKeyOne, "on 50")) << type;
    }
    EXPECT_EQ(count<ActionRequest>(), 0);
}

TEST_F(FavoriteKey, TogglesItsForwardingAndShowsItsState)
{
    const auto lastToggle = [this] {
        const auto toggle = events<ToggleDoorCallForwarding>().at(count<ToggleDoorCallForwarding>() - 1);
        return std::tuple(toggle.doorButtonId, toggle.forwardingId, toggle.active);
    };
    assign(4, "12-3");
    post(NewDoorCallForwardingElement(4, {"Day", 12, 1}), NewDoorCallForwardingElement(3, {"Day", 13, 1}));
    tap(kKeyOne);
    EXPECT_EQ(lastToggle(), std::tuple(12, 3, 255));
    EXPECT_TRUE(turnsAfter(250ms, kKeyOne, "on 67"));

    post(NewDoorCallForwardingElement(3, {"Night", 12, 1}));
    leave();
    enter();
    EXPECT_EQ(look(kKeyOne), "on 69 Night");

    for (const char* malformed : {"7", "x-1", "7-x", "7-", "-1", "7-99999999999"}) {
        assign(4, malformed);
        EXPECT_EQ(look(kKeyOne), "off 0") << malformed;
        leave();
        enter();
        tap(kKeyOne);
        EXPECT_EQ(lastToggle(), std::tuple(12, 3, 1)) << malformed;
    }
}

TEST_F(FavoriteKey, SwitchesTheDoorAutomaticOnlyIfItIsAvailable)
{
    assign(5);
    tap(kKeyOne);
    EXPECT_TRUE(turnsAfter(250ms, kKeyOne, "on 55"));
    EXPECT_FALSE(automatic.on);

    automatic.available = true;
    tap(kKeyOne);
    EXPECT_TRUE(automatic.on);
    EXPECT_TRUE(turnsAfter(250ms, kKeyOne, "on 57"));
    tap(kKeyOne);
    EXPECT_EQ(look(kKeyOne), "on 58");
    EXPECT_FALSE(automatic.on);
    EXPECT_TRUE(turnsAfter(250ms, kKeyOne, "on 55"));

    post(ToogleDoorOn{});
    EXPECT_EQ(look(kKeyOne), "on 57");
}

} // namespace
