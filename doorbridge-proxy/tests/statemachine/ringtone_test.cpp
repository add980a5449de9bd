#include "statemachine/ringtone/ringtone.h"

#include "statemachine/machine_rig.h"

namespace {

using namespace ruv::ringtone::event;
using ruv::melody_downloader::event::MelodyDownloadFinished;
using Calls = std::vector<std::string>;

class RingtoneMachine : public test::MachineRig {
protected:
    RingtoneMachine()
    {
        start(ruv::ringtone::state::Ringtone{});
        enter();
        post(MelodyDownloadFinished({{1, "one"}, {2, "two"}}));
    }

    /// What the bell is told when these events arrive together.
    template <class... Events>
    Calls told(const Events&... events)
    {
        factory.bell.calls.clear();
        post(events...);
        return factory.bell.calls;
    }
};

TEST_F(RingtoneMachine, RingsUntilStoppedOrUntilTheFileEnds)
{
    EXPECT_EQ(told(Play(1, true)), Calls{"play one with silence"});
    EXPECT_EQ(told(ForcePlay(2)), Calls{}) << "a preview never interrupts a call";
    EXPECT_EQ(told(Play(2)), Calls{"play two"});
    EXPECT_EQ(told(Stop{}, Stop{}), Calls{"stop"});

    post(Play(1));
    factory.bell.reportStopped();
    EXPECT_EQ(told(Stop{}), Calls{});
}

TEST_F(RingtoneMachine, MutingPausesTheRingToneAndSilencesTheNextCall)
{
    post(Play(1));
    EXPECT_EQ(told(Mute{}), Calls{"pause"});
    EXPECT_EQ(told(UnMute{}), Calls{"resume"});
    EXPECT_EQ(told(Mute{}, Stop{}), (Calls{"pause", "stop"}));
    EXPECT_EQ(told(Play(1), Stop{}), (Calls{"playSilence", "stop"}));
    EXPECT_EQ(told(UnMute{}, Play(1)), Calls{"play one"});
}

TEST_F(RingtoneMachine, PreviewSoundsWhileMutedAndYieldsOnlyToAnAudibleCall)
{
    EXPECT_EQ(told(Mute{}, ForcePlay(1), ForcePlay(2)), (Calls{"play one", "play two"}));
    EXPECT_EQ(told(Play(1)), Calls{});
    EXPECT_EQ(told(UnMute{}, Play(1)), Calls{"play one"});
}

TEST_F(RingtoneMachine, UnknownMelodyLeavesTheBellUsable)
{
    EXPECT_EQ(told(Play(-1), Play(1), Stop{}), (Calls{"play one", "stop"}));
    EXPECT_EQ(told(ForcePlay(9), Play(1), Stop{}), (Calls{"play one", "stop"}));
    EXPECT_EQ(told(Mute{}, ForcePlay(9), Play(1), Stop{}), (Calls{"playSilence", "stop"}));

    post(UnMute{}, Play(1));
    EXPECT_EQ(told(Play(-1)), Calls{});
    EXPECT_EQ(told(Stop{}), Calls{"stop"}) << "what was sounding can still be stopped";
}

TEST_F(RingtoneMachine, UnmuteIsNotLostWhileTheBellStartsOrStops)
{
    EXPECT_EQ(told(Play(1), Mute{}, UnMute{}), (Calls{"play one", "pause", "resume"}));
    EXPECT_EQ(told(Stop{}, Mute{}, UnMute{}, Play(2)), (Calls{"stop", "play two"}));
    EXPECT_EQ(told(Mute{}, Stop{}, UnMute{}, Play(1)), (Calls{"pause", "stop", "play one"}));
    post(Stop{});
    EXPECT_EQ(told(Mute{}, Play(1), UnMute{}, Stop{}, Play(2)), (Calls{"playSilence", "stop", "play two"}));
}

TEST_F(RingtoneMachine, RequestsWaitForAMutedBellToStop)
{
    post(Mute{}, Play(1));
    EXPECT_EQ(told(Stop{}, ForcePlay(2)), (Calls{"stop", "play two"}));
    EXPECT_EQ(told(Stop{}, UnMute{}, Mute{}, Play(1)), (Calls{"stop", "playSilence"}));
}

TEST_F(RingtoneMachine, LaterDownloadReplacesPathsWithoutDisturbingTheRingTone)
{
    post(Play(1));
    EXPECT_EQ(told(MelodyDownloadFinished({{1, "new"}, {3, "three"}})), Calls{});
    EXPECT_EQ(told(Stop{}, Play(1), Play(2), Play(3)), (Calls{"stop", "play new", "play two", "play three"}));
}

TEST_F(RingtoneMachine, NewConnectionWaitsForMelodiesAndInheritsNoRequest)
{
    post(Mute{});
    factory.bell.reports = false;
    post(ForcePlay(1), Stop{});
    leave();
    factory.bell.reports = true;

    enter();
    EXPECT_EQ(told(Play(1)), Calls{});
    post(MelodyDownloadFinished{});
    EXPECT_EQ(told(ForcePlay(1)), Calls{"play one"}) << "the old stop is gone";
    EXPECT_EQ(told(Play(2)), Calls{"play two"}) << "the old mute is gone";
}

} // namespace
