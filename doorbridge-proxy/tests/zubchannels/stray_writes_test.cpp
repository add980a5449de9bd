#include "statemachine/gui_buttons/gui_button_call.h"
#include "statemachine/gui_buttons/gui_button_camera.h"
#include "statemachine/gui_buttons/gui_button_door_opener.h"
#include "statemachine/gui_buttons/gui_button_favorite.h"
#include "statemachine/gui_buttons/gui_button_ringtone.h"
#include "statemachine/gui_display/gui_display.h"
#include "statemachine/gui_menu/gui_menu.h"
#include "statemachine/machine_rig.h"
#include "statemachine/melody_downloader/melody_downloader_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "support/fake_session.h"
#include "support/trace_capture.h"
#include "zubchannels/connection.h"
#include "zubchannels/display.h"
#include "zubchannels/floor_button.h"
#include "zubchannels/menu.h"
#include "zubchannels/virtualgui_button.h"

namespace {

using namespace ruv;
using namespace ruv::zubchannel;
using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr std::uint64_t kButtons[] = {CAMERA_BUTTON_CHANNEL, CALL_BUTTON_CHANNEL,     FAVORITE_ONE_CHANNEL,
                                      FAVORITE_TWO_CHANNEL,  RINGTONE_BUTTON_CHANNEL, DOOR_OPENER_BUTTON_CHANNEL};

/// Texts that are no press state and no execution, alone and in every place of an execution.
std::vector<std::string> strayTexts()
{
    const std::vector<std::string> pieces = {"",
                                             " 0",
                                             "0 ",
                                             "0x0",
                                             "0\0"s,
                                             "-",
                                             "-1",
                                             "4294967296",
                                             "-2147483648",
                                             "99999999999999999999",
                                             ":::",
                                             "%s%n{}",
                                             "\xFF\xFE",
                                             R"([{"bid":"12","fid":{},"active":null},[],"x"])",
                                             R"({"a":"b"})" + std::string(20000, '9'),
                                             R"([{"a":{"b":)" + std::string(20000, '[')};
    std::vector<std::string> texts;
    for (const char* start :
         {"", "Cameras:", "DoorStations:", "HomeStations:", "Actions:", "RingTones:", "Audio:SpeakerVolume:",
          "Call:RecallTimeout:", "DoorCalls:Ringtone_",
          "DoorCalls:Ringtone_4:", "InternalCalls:", "DoorOpenerAutomatic:Status:", "Forwardings:"}) {
        for (const auto& piece : pieces)
            texts.push_back(start + piece);
    }
    return texts;
}

/// The whole user interface, configured, with a door call ringing so that every button is enabled.
class StrayWrites : public test::MachineRig {
protected:
    StrayWrites()
    {
        using namespace guiButton::state;
        using namespace connection::event;
        using action::event::FunctionKeyUpdate;

        start(guidisplay::state::GuiDisplay{}, guimenu::state::GuiMenu(&automatic), GuiButtonCamera{}, GuiButtonCall{},
              GuiButtonFavoriteOne(&automatic), GuiButtonFavoriteTwo(&automatic), GuiButtonRingtone{},
              GuiButtonDoorOpener(&automatic));
        for (const auto button : kButtons) {
            if (button == RINGTONE_BUTTON_CHANNEL)
                add<VirtualGuiButtonRingTone>(&root(), button);
            else
                add<VirtualGuiButton>(&root(), button);
        }
        add<Connection>(&root(), nullptr);
        add<Display>();
        add<Menu>(&root());
        add<FloorButton>(&root());

        enter(std::make_shared<test::FakeSession>());
        post(StartConfigure{}, NewCameraElement{1, "Yard"}, NewButtonElement{4, {12, 0, 0, 3, "Entrance"}},
             NewDoorCallForwardingElement{3, {"Mobile", 12, 1}}, DoorOpenerAutomatic{true},
             FunctionKeyUpdate{1, FUNCTION_TYPE::Action, "Light"},
             FunctionKeyUpdate{2, FUNCTION_TYPE::DoorOpenerAutomatic, "Automatic"}, EndConfigure{},
             melody_downloader::event::MelodyDownloadFinished{});
        post(incomingcall::event::Invite{"Entrance", CALLER_DOOR_STATION},
             incomingcall::event::CallReady{CALLER_DOOR_STATION}, pipeline::event::VideoPlaying{});
        advance(2s);
    }

    template <class Channel, class... Arguments>
    void add(Arguments... arguments)
    {
        auto channel = std::make_unique<Channel>(arguments...);
        for (const auto& datapoint : channel->datapoints())
            m_datapoints.push_back(datapoint.id);
        publish(std::move(channel));
    }

    void writeEverywhere()
    {
        for (const auto& text : strayTexts()) {
            for (const auto datapoint : m_datapoints)
                write(datapoint, text);
        }
    }

    void setEveryPressState(const std::string& text)
    {
        for (const auto button : kButtons)
            write(button + kButtonPressOffset, text);
    }

private:
    std::vector<std::uint64_t> m_datapoints;
};

TEST_F(StrayWrites, NeitherOpenTheDoorNorLeaveAButtonStuck)
{
    const test::TraceCapture trace(Trace::Fatal);
    writeEverywhere();
    // A held button is one release away from acting, and a release that follows no press must not act either.
    setEveryPressState("1");
    writeEverywhere();
    setEveryPressState("2");
    setEveryPressState("0");
    advance(30s);

    EXPECT_EQ(trace.text(), "");
    EXPECT_FALSE(automatic.on);
    EXPECT_EQ(count<action::event::DoorOpenerRequest>(), 0);
    EXPECT_EQ(count<action::event::ActionRequest>() + count<action::event::ActionNameRequest>(), 0);
    EXPECT_EQ(count<incomingcall::event::AcceptCall>(), 0);

    forget();
    setEveryPressState("1");
    for (const auto button : kButtons)
        EXPECT_EQ(deviceStack.writesTo(button + kButtonIconOffset).size(), 1) << "no pressed icon on " << button;
    write(DOOR_OPENER_BUTTON_CHANNEL + kButtonPressOffset, "0");
    EXPECT_EQ(count<action::event::DoorOpenerRequest>(), 1);
}

} // namespace
