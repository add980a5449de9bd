#include "statemachine/gui_buttons/gui_button_base.h"

#include "statemachine/gui_buttons/button_rig.h"
#include "statemachine/gui_buttons/gui_button_call.h"
#include "statemachine/gui_buttons/gui_button_camera.h"
#include "statemachine/gui_buttons/gui_button_door_opener.h"
#include "statemachine/gui_buttons/gui_button_favorite.h"
#include "statemachine/gui_buttons/gui_button_ringtone.h"
#include "statemachine/melody_downloader/melody_downloader_events.h"
#include "support/trace_capture.h"

#include <random>

namespace {

using namespace std::chrono_literals;
using namespace ruv;
using namespace ruv::guiButton::event;
using namespace ruv::guiButton::state;
using Writes = std::vector<test::FakeDeviceStack::Write>;

struct Acted : kelo::plex::EventImpl<Acted> {};

class PlainButton : public GuiButtonImpl<PlainButton> {
public:
    PlainButton() : StateMachineImpl(CALL_BUTTON_CHANNEL, 7) { setIcons({8, 9}); }

private:
    void doAction() override { dispatchEvent(Acted{}); }
};

class PressCycle : public test::ButtonRig {
protected:
    PressCycle()
    {
        startAndEnter(PlainButton{});
        post(Enable(kCall));
    }
};

TEST_F(PressCycle, WritesItsDataPointsInOrderAndRepeatsNoIcon)
{
    post(Enable(kCall), Disable(kCamera), Disable(kCall));
    leave();
    // Entered, enabled, disabled, left.
    EXPECT_EQ(deviceStack.writes, (Writes{{500202, "0"},
                                          {500203, "7"},
                                          {500204, ""},
                                          {500202, "1"},
                                          {500203, "8"},
                                          {500202, "0"},
                                          {500203, "7"},
                                          {500204, ""},
                                          {500202, "0"},
                                          {500204, ""}}));
}

TEST_F(PressCycle, ActsOnlyOnTheReleaseOfAnUndisturbedPress)
{
    // Digits are written by a client; D is Done, X is Disable, E is Enable, and c taps another button.
    const struct {
        std::string steps;
        std::string look;
        int actions;
    } cases[] = {
        {"1", "on 9", 0},     {"10", "on 9", 1},   {"1010", "on 9", 1}, {"102", "on 9", 1},  {"10D", "on 8", 1},
        {"10D10", "on 9", 2}, {"0", "on 8", 0},    {"120", "on 8", 0},  {"1D0", "on 8", 0},  {"1D210", "on 9", 1},
        {"1DX0", "off 7", 0}, {"1XE0", "on 8", 0}, {"10XE", "on 8", 1}, {"X10", "off 7", 0}, {"c", "on 8", 0},
    };
    for (const auto& [steps, expectedLook, actions] : cases) {
        post(Disable(kCall), Enable(kCall));
        forget();
        for (const char step : steps) {
            if (step == 'D')
                post(Done(kCall));
            else if (step == 'X')
                post(Disable(kCall));
            else if (step == 'E')
                post(Enable(kCall));
            else if (step == 'c')
                tap(kCamera);
            else
                write(kCall + 1, {step});
        }
        EXPECT_EQ(look(kCall), expectedLook) << steps;
        EXPECT_EQ(count<Acted>(), actions) << steps;
    }
}

TEST_F(PressCycle, PressJustBeforeDisablingLeavesTheDefaultIcon)
{
    post(Press(kCall), Disable(kCall));
    EXPECT_EQ(look(kCall), "off 7");
}

class AllButtons : public test::ButtonRig {
protected:
    AllButtons()
    {
        startAndEnter(GuiButtonCamera{}, GuiButtonCall{}, GuiButtonFavoriteOne(&automatic),
                      GuiButtonFavoriteTwo(&automatic), GuiButtonRingtone{}, GuiButtonDoorOpener(&automatic));
        post(connection::event::NewCameraElement(1, "Garden"), connection::event::EndConfigure{},
             action::event::FunctionKeyUpdate(1, FUNCTION_TYPE::DoorCall, "Gate"),
             action::event::FunctionKeyUpdate(2, FUNCTION_TYPE::DefaultAction),
             melody_downloader::event::MelodyDownloadFinished{});
    }

    std::string looks() const
    {
        std::string all;
        for (const auto channel : kChannels)
            all += look(channel) + "; ";
        return all;
    }

    static constexpr unsigned long kChannels[] = {kCamera, kCall, kKeyOne, kKeyTwo, kBell, kDoor};
    static constexpr const char* kIdle = "on 3; off 10; on 60 Gate; on 50; on 30; on 40; ";
    test::TraceCapture m_trace{Trace::Fatal};
};

TEST_F(AllButtons, NoTextButAPressDoesAnything)
{
    const std::string texts[] = {
        "",  " 1",         "1 ",         "1\n", "1.0", "0x1",  "true",     "-1",
        "3", "4294967297", "2147483648", "+-1", "%n",  "\xff", {"1\0", 2}, std::string(99999, '1')};
    ASSERT_EQ(looks(), kIdle);
    forget();

    for (const auto channel : kChannels) {
        for (const std::string& text : texts) {
            write(channel + 1, text);
            release(channel);
            write(RINGTONE_MUTE_DATAPOINT, text);
        }
        // Only the press state is listened to.
        for (const auto datapoint : {channel, channel + 2, channel + 3, channel + 4}) {
            write(datapoint, "1");
            write(datapoint, "0");
        }
    }
    advance(30s);
    EXPECT_EQ(count<Press>(), 0);
    EXPECT_EQ(count<action::event::DoorOpenerRequest>(), 0);
    EXPECT_EQ(deviceStack.writes, Writes{});

    tap(kDoor);
    EXPECT_EQ(count<action::event::DoorOpenerRequest>(), 1);
}

TEST_F(AllButtons, NoneStaysStuckHoweverPressesAndCallEventsInterleave)
{
    std::vector<std::function<void()>> steps;
    const auto addEvents = [&](auto... events) {
        (steps.emplace_back([this, events] { root().dispatchEvent(events); }), ...);
    };
    addEvents(incomingcall::event::Invite{}, incomingcall::event::CallReady(CALLER_DOOR_STATION),
              incomingcall::event::Accepted{}, outgoingcall::event::Ringing{}, outgoingcall::event::Accepted{},
              outgoingcall::event::Rejected{}, outgoingcall::event::CallReady(call::CallType::Camera),
              call::event::HangUp{}, call::event::AudioOnlyCall{}, call::event::PlayRingtone{},
              pipeline::event::VideoPlaying{}, pipeline::event::Released{}, RestRecallTimer{});
    for (const auto channel : {kCamera, kCall, kKeyOne, kKeyTwo, kBell}) {
        steps.emplace_back([this, channel] { deviceStack.tap(channel); });
        for (const char* state : {"0", "1", "2"})
            steps.emplace_back([this, channel, state] { deviceStack.write(channel + 1, state); });
    }
    for (const auto pause : {0ms, 0ms, 0ms, 0ms, 100ms, 250ms, 500ms, 1000ms})
        steps.emplace_back([this, pause] { advance(pause); });

    std::mt19937 random(1);
    for (int round = 0; round < 200; ++round) {
        for (int step = 0; step < 50; ++step)
            steps[random() % steps.size()]();

        // The user lets go, and the call ends.
        for (const auto channel : kChannels)
            cancel(channel);
        post(pipeline::event::Released{}, MuteActive(false));
        advance(30s);
        ASSERT_EQ(looks(), kIdle) << "round " << round;
        ASSERT_EQ(count<action::event::DoorOpenerRequest>(), 0);
        forget();
    }
}

} // namespace
