#include "statemachine/gui_display/gui_display.h"

#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/machine_rig.h"
#include "statemachine/outgoingcall/outgoingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"

namespace {

using namespace ruv;
using namespace ruv::guidisplay;
using namespace std::chrono_literals;
using namespace call::event;
using namespace connection::event;
using call::CallType;
using guiButton::event::RecallEnd;
using guiButton::event::RestRecallTimer;
using incomingcall::event::Accepted;
using incomingcall::event::Invite;
using outgoingcall::event::CallReady;
using outgoingcall::event::Rejected;
using pipeline::event::Released;
using pipeline::event::VideoPlaying;

const std::string kIdle = "name= state=0";

class Display : public test::MachineRig {
protected:
    Display()
    {
        start(state::GuiDisplay{});
        enter();
        post(StartConfigure{}, NewCameraElement{1, "Yard"}, NewCameraElement{2, "Garage"},
             NewDoorStationElement{0, "Gate"}, NewDoorStationElement{3, "Entrance"},
             NewHomeStationElement{3, "Kitchen"}, EndConfigure{});
        forget();
    }

    /// What has been written since the last time, these events' writes included.
    template <class... Events>
    std::string shown(const Events&... events)
    {
        static const std::map<unsigned long, std::string> labels = {
            {500801, "state"}, {500802, "name"}, {500803, "video"}, {500804, "camera"}, {500805, "floor"}};
        post(events...);
        std::string text;
        for (const auto& written : std::exchange(deviceStack.writes, {}))
            text += (text.empty() ? "" : " ") + labels.at(written.id) + "=" + written.value;
        return text;
    }

    /// What is written at the very end of this time; nothing may come earlier.
    std::string shownAfter(std::chrono::milliseconds time)
    {
        advance(time - 1ms);
        EXPECT_EQ(shown(), "");
        advance(1ms);
        return shown();
    }
};

TEST_F(Display, StopsWhenLeftAndStartsAfreshWhenEntered)
{
    EXPECT_EQ(shown(Invite{"Entrance", 1}, CameraChange{1}, CameraChange{1}), "name=Entrance state=3 camera=1");
    leave();
    EXPECT_EQ(shown(), "state=12");
    enter();
    EXPECT_EQ(shown(), kIdle + " video=0");
    EXPECT_EQ(shown(CameraChange{1}), "camera=1");
}

TEST_F(Display, FollowsAnIncomingCallIntoTheRecallWindow)
{
    const std::tuple<int, std::string, std::string> cases[] = {
        {0, "3", "4"}, {1, "3", "4"}, {3, "9", "10"}, {4, "9", "10"}};
    for (const auto& [callerKind, ringing, talking] : cases) {
        forget();
        EXPECT_EQ(shown(Invite{"Caller", callerKind}, Invite{"Second", 1}), "name=Caller state=" + ringing);
        EXPECT_EQ(shown(Accepted{callerKind, callerKind}),
                  "state=" + talking + " camera=" + std::to_string(callerKind));
        EXPECT_EQ(shown(Released{}), "state=2");
        EXPECT_EQ(count<RestRecallTimer>(), 1);
        EXPECT_EQ(shown(RecallEnd{}), kIdle);
    }
}

TEST_F(Display, ShowsAFailedAnswerAsBusyForFiveSeconds)
{
    EXPECT_EQ(shown(Invite{"Entrance", 1}, incomingcall::event::Rejected{}, Released{}),
              "name=Entrance state=3 state=1");
    EXPECT_EQ(shownAfter(5000ms), kIdle);
}

TEST_F(Display, FollowsEachKindOfOutgoingCallToEachOfItsEnds)
{
    const auto follow = [this](const auto& request, const std::string& calling, const std::string& connectedAndEnded) {
        SCOPED_TRACE(calling);
        EXPECT_EQ(shown(request, Released{}), calling + " " + kIdle);
        EXPECT_EQ(shown(request, Rejected{}), calling + " state=1");
        EXPECT_EQ(shown(request, CallReady{}, CallReady{}, Released{}), calling + " " + connectedAndEnded);
        EXPECT_EQ(shown(request, Released{}), calling + " " + kIdle);
    };
    follow(CameraCall{2}, "name=Garage state=14", "state=15 " + kIdle);
    follow(DoorStationCall{3}, "name=Entrance state=5", "state=4 state=2");
    follow(HomeStationCall{3}, "name=Kitchen state=11", "state=10 state=2");
}

TEST_F(Display, FindsAStationByNameAndShowsNoNameForAnUnknownOne)
{
    EXPECT_EQ(shown(DoorStationCall{-1, "Entrance"}, Released{}), "name=Entrance state=5 " + kIdle);
    EXPECT_EQ(shown(DoorStationCall{-1, "Nowhere"}, Released{}), "state=5 " + kIdle);
    EXPECT_EQ(shown(HomeStationCall{9}, Released{}), "state=11 " + kIdle);
    EXPECT_EQ(shown(CameraCall{9}, Released{}), "state=14 " + kIdle);
    EXPECT_EQ(shown(ReCall{}, ReCallType{CallType::DoorStation}), "name=Entrance state=5");
}

TEST_F(Display, ARecallShowsTheLastPartyOnceItsKindIsKnown)
{
    shown(Invite{"Kitchen", 4}, Released{});
    EXPECT_EQ(shown(ReCall{}, ReCallType{CallType::None}), "");
    EXPECT_EQ(shown(ReCallType{CallType::HomeStation}, CallReady{}, Released{}),
              "name=Kitchen state=11 state=10 state=2");
    EXPECT_EQ(shown(ReCall{}, ReCallType{CallType::DoorStation}, CallReady{}, Released{}),
              "name=Kitchen state=5 state=4 state=2");
    EXPECT_EQ(shown(ReCall{}, Rejected{}), "state=1");
    EXPECT_EQ(shown(ReCall{}, Released{}), kIdle);
}

TEST_F(Display, ACameraCallReturnsToTheRecallWindowUnlessThatHasEnded)
{
    shown(Invite{"Entrance", 1}, Released{});
    EXPECT_EQ(shown(CameraCall{1}, CallReady{}, Released{}), "name=Yard state=14 state=15 state=2");
    EXPECT_EQ(shown(CameraCall{1}, CallReady{}, RecallEnd{}, Released{}), "name=Yard state=14 state=15 " + kIdle);
    EXPECT_EQ(shown(ReCall{}, ReCallType{CallType::DoorStation}), "name=Entrance state=5");
}

TEST_F(Display, KeepsTheNamesOfAConfigurationThatComesDuringACallOrInTheRecallWindow)
{
    shown(CameraCall{1});
    EXPECT_EQ(shown(StartConfigure{}, NewCameraElement{1, "Porch"}, EndConfigure{}, Released{}), kIdle);
    EXPECT_EQ(shown(CameraCall{1}, Released{}), "name=Porch state=14 " + kIdle);

    shown(Invite{"Entrance", 1}, Released{});
    EXPECT_EQ(
        shown(StartConfigure{}, NewCameraElement{1, "Shed"}, NewDoorStationElement{3, "Side door"}, EndConfigure{}),
        "");
    EXPECT_EQ(shown(CameraCall{1}, Released{}, DoorStationCall{3}),
              "name=Shed state=14 " + kIdle + " name=Side door state=5");
}

TEST_F(Display, ShowsACallThatCameDuringAConfigurationOnceItIsOver)
{
    // The call's camera stays, though a run that finds one camera alone clears the index.
    EXPECT_EQ(
        shown(StartConfigure{}, NewCameraElement{1, "Porch"}, Invite{"Entrance", 1}, CameraChange{1}, Accepted{1, 1}),
        "state=13 camera=1");
    EXPECT_EQ(shown(EndConfigure{}), kIdle + " name=Entrance state=3 state=4");
    EXPECT_EQ(shown(Released{}), "state=2");
    shown(RecallEnd{});

    // A call answered and ended meanwhile goes on into its recall window, as the call button does.
    EXPECT_EQ(shown(StartConfigure{}, Invite{"Entrance", 1}, Accepted{1, 1}, Released{}), "state=13");
    EXPECT_EQ(shown(EndConfigure{}), kIdle + " name=Entrance state=3 state=4 state=2");
    EXPECT_EQ(shown(RecallEnd{}), kIdle);
    EXPECT_EQ(shown(StartConfigure{}, Invite{"Entrance", 1}, Accepted{1, 1}, Released{}, RecallEnd{}, EndConfigure{}),
              "state=13 " + kIdle + " name=Entrance state=3 state=4 state=2 " + kIdle);

    EXPECT_EQ(shown(StartConfigure{}, Invite{"Entrance", 3}, incomingcall::event::Rejected{}), "state=13");
    EXPECT_EQ(shown(EndConfigure{}), kIdle + " name=Entrance state=9 state=1");
    advance(5000ms);
    shown(Released{});

    // A call that has ended before the configuration is over, or that the connection took along, leaves nothing.
    EXPECT_EQ(shown(StartConfigure{}, Invite{"Entrance", 1}, Released{}, EndConfigure{}), "state=13 " + kIdle);
    post(StartConfigure{}, Invite{"Entrance", 1});
    leave();
    enter();
    forget();
    EXPECT_EQ(shown(StartConfigure{}, EndConfigure{}), "state=13 " + kIdle);
}

TEST_F(Display, ReportsVideoOnlyAfterItHasPlayedForAWhile)
{
    const auto endWith = [this](const auto& end) {
        SCOPED_TRACE(end.getName());
        post(VideoPlaying{}, end);
        EXPECT_EQ(shownAfter(1500ms), "");
        post(VideoPlaying{});
        EXPECT_EQ(shownAfter(1500ms), "video=1");
        EXPECT_EQ(shown(end), "video=0");
    };
    endWith(pipeline::event::VideoPaused{});
    endWith(pipeline::event::Shutdown{});
    endWith(Released{});
    endWith(SelectCamera{2});
}

TEST_F(Display, KeepsVideoHiddenWhileTheUserHasSwitchedItOff)
{
    using namespace guiButton::event;
    post(VideoPlaying{}, VideoStreamOff{}, VideoPlaying{});
    EXPECT_EQ(shownAfter(1500ms), "");
    EXPECT_EQ(shown(VideoStreamOn{}, VideoStreamOff{}), "video=1 video=0");

    post(pipeline::event::Shutdown{}, VideoPlaying{});
    EXPECT_EQ(shownAfter(1500ms), "video=1");
}

TEST_F(Display, AFloorCallEndsTheRecallWindowAndStaysUntilTheLastHasRunOut)
{
    shown(Invite{"Entrance", 1}, Released{});
    EXPECT_EQ(shown(call::event::FloorCall{"Flat"}), "floor=Flat " + kIdle);
    advance(3000ms);
    EXPECT_EQ(shown(call::event::FloorCall{"Loft"}), "floor=Loft");
    EXPECT_EQ(shownAfter(5000ms), "floor=");
}

TEST_F(Display, AFloorCallDoesNotOutliveTheConnection)
{
    for (const auto timeAway : {6000ms, 1000ms}) {
        post(call::event::FloorCall{"Flat"});
        leave();
        advance(timeAway);
        enter();
        EXPECT_EQ(value(500805), "");
        advance(5000ms);

        shown(call::event::FloorCall{"Flat"});
        advance(3000ms);
        shown(call::event::FloorCall{"Loft"});
        EXPECT_EQ(shownAfter(5000ms), "floor=");
    }
}

} // namespace
