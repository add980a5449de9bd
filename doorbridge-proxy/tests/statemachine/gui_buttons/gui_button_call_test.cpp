#include "statemachine/gui_buttons/gui_button_call.h"

#include "statemachine/gui_buttons/button_rig.h"

#include <climits>

namespace {

using namespace std::chrono_literals;
using namespace ruv::call::event;
using ruv::guiButton::event::RecallEnd;
using ruv::guiButton::event::RestRecallTimer;
using ruv::guimenu::event::SetRecallTimeout;
using ruv::pipeline::event::Released;
namespace in = ruv::incomingcall::event;
namespace out = ruv::outgoingcall::event;

class CallButton : public test::ButtonRig {
protected:
    CallButton() { startAndEnter(ruv::guiButton::state::GuiButtonCall{}); }

    void talk()
    {
        post(in::CallReady{});
        advance(500ms);
        tap(kCall);
        post(in::Accepted{});
    }

    void openRecallWindow()
    {
        talk();
        post(Released{});
        forget();
    }
};

TEST_F(CallButton, AcceptsThenHangsUpThenOffersARecall)
{
    post(in::CallReady{});
    tap(kCall);
    EXPECT_EQ(count<in::AcceptCall>(), 0);
    EXPECT_TRUE(turnsAfter(500ms, kCall, "on 11"));

    tap(kCall);
    tap(kCall);
    EXPECT_EQ(count<in::AcceptCall>(), 1);
    post(in::Accepted{});
    tap(kCall);
    EXPECT_EQ(count<HangUp>(), 1);

    post(Released{});
    EXPECT_TRUE(turnsAfter(3000ms, kCall, "off 10"));
    EXPECT_THAT(deviceStack.writesTo(kCall + 3), testing::ElementsAre("10", "11", "12", "13", "14", "15", "10"));
    EXPECT_EQ(count<RecallEnd>(), 2);
}

TEST_F(CallButton, StaysDisabledAfterACallThatEndedAtOnce)
{
    post(in::CallReady{});
    advance(499ms);
    post(Released{});
    advance(1s);
    EXPECT_EQ(look(kCall), "off 10");
    EXPECT_EQ(count<RecallEnd>(), 1);
}

TEST_F(CallButton, EndsTheDisplaysWaitAfterACallThatNeverGotReady)
{
    post(in::Invite{}, Released{}, RestRecallTimer{});
    EXPECT_EQ(count<RecallEnd>(), 1);
}

TEST_F(CallButton, OpensNoWindowAfterAForeignRecallOrHangUp)
{
    talk();
    post(ReCall(false), Released{});
    EXPECT_EQ(look(kCall), "off 10");

    openRecallWindow();
    EXPECT_EQ(look(kCall), "on 15") << "a foreign recall counts once";

    talk();
    post(HangUp{}, Released{});
    EXPECT_EQ(look(kCall), "off 10");
}

TEST_F(CallButton, RecallsAndHangsTheRecallUp)
{
    const out::Ringing ringing;
    const out::CallReady ready;
    for (const kelo::plex::Event* progress : std::initializer_list<const kelo::plex::Event*>{&ringing, &ready}) {
        SCOPED_TRACE(progress->getName());
        openRecallWindow();
        press(kCall);
        EXPECT_EQ(look(kCall), "on 16");
        release(kCall);
        tap(kCall); // too early to hang up
        advance(3s);
        ASSERT_EQ(count<ReCall>(), 1);
        EXPECT_TRUE(events<ReCall>()[0].fromButton);
        EXPECT_EQ(look(kCall), "on 13");

        post(*progress, out::Accepted{});
        tap(kCall);
        EXPECT_EQ(count<HangUp>(), 1);
        EXPECT_EQ(look(kCall), "on 14");
        post(Released{});
        EXPECT_TRUE(turnsAfter(3s, kCall, "off 10"));
    }
}

TEST_F(CallButton, WindowHasTheSetLengthAndCanBeRestartedOrCutShort)
{
    post(SetRecallTimeout(10));
    openRecallWindow();
    advance(9s);
    post(RestRecallTimer{}, SetRecallTimeout(INT_MAX));
    EXPECT_TRUE(turnsAfter(10s, kCall, "off 10"));

    openRecallWindow();
    EXPECT_TRUE(turnsAfter(std::chrono::milliseconds(INT32_MAX), kCall, "off 10"));

    openRecallWindow();
    post(RecallEnd{});
    EXPECT_EQ(look(kCall), "off 10");
}

TEST_F(CallButton, OffersACallInTheWindowAtOnce)
{
    openRecallWindow();
    post(in::CallReady{});
    EXPECT_EQ(look(kCall), "on 11");
    tap(kCall);
    advance(10s);
    EXPECT_EQ(count<in::AcceptCall>(), 1);
    EXPECT_EQ(count<RecallEnd>(), 0);
}

TEST_F(CallButton, ARecallEndsWhenRejectedAndGivesWayToAnIncomingCall)
{
    openRecallWindow();
    tap(kCall);
    post(out::Rejected{});
    EXPECT_EQ(look(kCall), "off 10");

    openRecallWindow();
    tap(kCall);
    press(kCall);
    post(in::CallReady{});
    release(kCall);
    EXPECT_EQ(count<in::AcceptCall>(), 0) << "that press was meant for the recall";
    EXPECT_EQ(look(kCall), "on 11");
    tap(kCall);
    EXPECT_EQ(count<in::AcceptCall>(), 1);
}

TEST_F(CallButton, HangsUpStationCallsStartedElsewhere)
{
    post(HomeStationCall{}, out::Rejected{}, out::Ringing{});
    EXPECT_EQ(look(kCall), "off 10");

    post(DoorStationCall{}, out::Ringing{}, out::Accepted{});
    EXPECT_EQ(look(kCall), "on 13");
    post(Released{});

    post(HomeStationCall{});
    tap(kCall); // still enabled by the recall window
    post(out::CallReady{});
    EXPECT_EQ(count<HangUp>(), 0);
    tap(kCall);
    EXPECT_EQ(count<HangUp>(), 1);
    post(Released{});
    EXPECT_EQ(look(kCall), "off 10");
}

} // namespace
