#include "statemachine/call/call.h"

#include "statemachine/gui_display/gui_display.h"

#include "statemachine/gui_buttons/gui_button_events.h"
#include "statemachine/incomingcall/incomingcall_events.h"
#include "statemachine/machine_rig.h"
#include "statemachine/outgoingcall/outgoingcall_events.h"
#include "statemachine/pipeline/pipeline_events.h"
#include "statemachine/ringtone/ringtone_events.h"
#include "statemachine/root_events.h"
#include "support/fake_session.h"

#include <osipparser2/sdp_message.h>

namespace {

using namespace ruv::call::event;
using namespace std::chrono_literals;
using ruv::IBaseCall;
using ruv::call::CallType;
using ruv::pipeline::event::Released;
using ruv::ringtone::event::Play;
using testing::ElementsAre;
using testing::IsEmpty;
using Media = ruv::IGstPipeline;
using FakeCall = std::shared_ptr<test::FakeCall>;
namespace incoming = ruv::incomingcall::event;
namespace outgoing = ruv::outgoingcall::event;

constexpr auto kReleaseDelay = 2000ms;
constexpr auto kSwipeDelay = 1500ms;

/// The call manager with its call and media machines. The test plays the far end and the media engine.
class CallControl : public test::MachineRig {
protected:
    CallControl()
    {
        start(ruv::call::state::Call{});
        enter(session);
    }

    /// With the offer that an INVITE carries.
    static FakeCall invitation(int callerKind = ruv::CALLER_DOOR_STATION)
    {
        auto call = std::make_shared<test::FakeCall>();
        describeFarEnd(call);
        call->state = IBaseCall::INVITE;
        call->callType = callerKind;
        call->cameraIndex = callerKind == ruv::CALLER_DOOR_STATION ? 1 : 0;
        call->melody = 4;
        call->stationName = "Entrance";
        call->buttonName = "Miller";
        return call;
    }

    FakeCall ring()
    {
        auto call = invitation();
        post(IncomingButtonCall(call));
        media(Media::PIPELINE_PLAYING, Media::VIDEO_LINKED, Media::PIPELINE_PLAYING, Media::VIDEO_PLAYING);
        return call;
    }

    /// Returns the call once it is dialled.
    FakeCall place(const kelo::plex::Event& request)
    {
        post(request);
        media(Media::PIPELINE_PLAYING);
        return session->calls.back();
    }

    void report(const FakeCall& call, IBaseCall::STATE state)
    {
        call->setState(state);
        dispatcher.run();
    }

    template <class... Notifications>
    void media(Notifications... notifications)
    {
        (factory.pipeline.report(notifications), ...);
        dispatcher.run();
    }

    void farEndCloses(const FakeCall& call)
    {
        report(call, IBaseCall::CLOSED);
        media(Media::SHUTDOWN);
        advance(kReleaseDelay);
    }

    std::vector<std::string> takeMediaCalls() { return std::exchange(factory.pipeline.calls, {}); }

    /// As an INVITE, a 200 or an ACK with a description does.
    static void describeFarEnd(const FakeCall& call) { std::tie(call->remoteSdp, call->remoteMedia) = description(); }

    /// Each at a port of its own.
    static std::pair<std::shared_ptr<sdp_message>, ruv::MediaAgreement> description()
    {
        static int port = 4000;
        sdp_message_t* created = nullptr;
        sdp_message_init(&created);
        return {{created, sdp_message_free}, ruv::MediaAgreement::at(port += 2, "192.0.2.5")};
    }

    void expectNextDoorCallRings()
    {
        forget();
        EXPECT_THAT(ring()->takeLog(), ElementsAre("ringing()"));
        EXPECT_EQ(count<Play>(), 1);
    }

    std::shared_ptr<test::FakeSession> session = std::make_shared<test::FakeSession>();
};

TEST_F(CallControl, DoorCallRingsTalksAndHangsUp)
{
    const auto call = invitation();
    post(IncomingButtonCall(call));
    EXPECT_EQ(events<Play>().at(0).ringtone, 4);
    EXPECT_EQ(events<incoming::Invite>().at(0).name, "Miller");
    EXPECT_THAT(call->log, IsEmpty());
    media(Media::PIPELINE_PLAYING, Media::VIDEO_LINKED);
    advance(1600ms);
    media(Media::VIDEO_PLAYING);
    advance(10s);
    EXPECT_THAT(call->takeLog(), ElementsAre("ringing()", "requestKeyframe()", "requestKeyframe()"));

    // The hang-up waits for the answer's confirmation.
    post(incoming::AcceptCall{}, HangUp{});
    EXPECT_THAT(call->takeLog(), ElementsAre("answer(200)"));
    EXPECT_THAT(takeMediaCalls(), ElementsAre("init", "start"));
    report(call, IBaseCall::ACCEPTED);
    EXPECT_THAT(call->takeLog(), ElementsAre("terminate()"));

    media(Media::SHUTDOWN);
    advance(kReleaseDelay - 1ms);
    EXPECT_EQ(count<Released>(), 0);
    advance(1ms);
    EXPECT_EQ(events<Released>().at(0).callType, CallType::Incoming);
    EXPECT_THAT(takeMediaCalls(), ElementsAre("accept", "stop", "destroy"));
    EXPECT_THAT(call->log, IsEmpty());
}

TEST_F(CallControl, UnconfirmedAnswerEndsTheCallEvenIfTheMediaNeverReport)
{
    const auto call = ring();
    post(incoming::AcceptCall{}, HangUp{});
    advance(10000ms + 2 * kReleaseDelay);
    EXPECT_THAT(call->log, ElementsAre("ringing()", "answer(200)", "terminate()"));
    EXPECT_EQ(count<incoming::Rejected>(), 1);
    EXPECT_EQ(count<Released>(), 1);
    expectNextDoorCallRings();
}

TEST_F(CallControl, MediaFailureEndsCallRingToneAndPicture)
{
    const auto call = ring();
    media(Media::PIPELINE_ERROR, Media::PIPELINE_ERROR);
    post(incoming::AcceptCall{}, HangUp{});
    advance(kReleaseDelay);
    EXPECT_THAT(call->log, ElementsAre("ringing()", "terminate()"));
    EXPECT_EQ(count<ruv::ringtone::event::Stop>(), 1);
    EXPECT_EQ(count<ruv::pipeline::event::Shutdown>(), 1);
    expectNextDoorCallRings();
}

TEST_F(CallControl, NothingOfAFinishedCallReachesTheNext)
{
    const auto first = ring();
    post(incoming::AcceptCall{}, HangUp{}, IncomingButtonCall(invitation()));
    const auto second = invitation();
    post(IncomingButtonCall(second));
    report(first, IBaseCall::CANCELLED);
    media(Media::SHUTDOWN);

    // The newest kept call starts without the release delay.
    media(Media::PIPELINE_PLAYING);
    report(first, IBaseCall::CLOSED);
    advance(5s);
    post(incoming::AcceptCall{});
    advance(9s);
    report(second, IBaseCall::ACCEPTED);
    EXPECT_THAT(second->log, ElementsAre("ringing()", "answer(200)"));
    EXPECT_EQ(count<ruv::pipeline::event::Shutdown>(), 1);
    EXPECT_EQ(count<Released>(), 1);
}

TEST_F(CallControl, KeptCallThatHasEndedIsLeftOutOfTheReplay)
{
    start(ruv::call::state::Call{}, ruv::guidisplay::state::GuiDisplay{});
    enter(session);
    const auto keep = [this](const FakeCall& call) {
        if (call->callType == ruv::CALLER_DOOR_STATION)
            post(IncomingButtonCall(call));
        else
            post(IncomingInternalCall(call));
    };
    for (const auto state : {IBaseCall::REJECTED, IBaseCall::CLOSED, IBaseCall::CANCELLED}) {
        for (const int callerKind : {ruv::CALLER_DOOR_STATION, ruv::CALLER_INTERNAL}) {
            SCOPED_TRACE(testing::Message() << "state " << state << ", caller " << callerKind);
            ring();
            const auto kept = invitation(callerKind);
            keep(kept);
            kept->state = state;
            forget();
            post(HangUp{});
            media(Media::SHUTDOWN);
            advance(kReleaseDelay);
            EXPECT_EQ(count<Play>(), 0);
            EXPECT_EQ(count<Released>(), 1);
            EXPECT_EQ(count<ReCall>(), 0);
            advance(5s);
            EXPECT_EQ(value(ruv::guidisplay::State), "2");
        }
    }

    // The next kept invitation takes its place.
    ring();
    const auto withdrawn = invitation();
    const auto waiting = invitation(ruv::CALLER_PANEL);
    keep(withdrawn);
    keep(waiting);
    withdrawn->state = IBaseCall::CANCELLED;
    forget();
    media(Media::SHUTDOWN);
    advance(kReleaseDelay);
    ASSERT_EQ(count<Play>(), 1);
    EXPECT_TRUE(events<Play>()[0].withSilence);
    EXPECT_EQ(value(ruv::guidisplay::State), "9");
}

TEST_F(CallControl, MicrophoneWaitsForACameraSwitchHoweverItEnds)
{
    for (const auto ending : {Media::CAPS_DETECTION_TIMEOUT, Media::VIDEO_FLUSHING}) {
        const auto call = ring();
        takeMediaCalls();
        post(SelectCamera(3));
        advance(500ms);
        post(SelectCamera(2), SelectCamera(0));
        advance(kSwipeDelay);
        EXPECT_THAT(session->takeLog(), ElementsAre("switchCamera(2)", "switchCamera(2)"));

        post(incoming::AcceptCall{});
        report(call, IBaseCall::ACCEPTED);
        media(Media::PIPELINE_PLAYING);
        EXPECT_THAT(takeMediaCalls(), ElementsAre("addCapsProbe"));
        media(ending, Media::PIPELINE_PLAYING);
        post(HangUp{});
        EXPECT_THAT(takeMediaCalls(), ElementsAre("accept"));
        media(Media::AUDIO_PLAYING);
        EXPECT_THAT(takeMediaCalls(), ElementsAre("stop"));
        farEndCloses(call);
    }
}

TEST_F(CallControl, GapInTheVideoGivesNoBlockBack)
{
    const auto call = ring();
    post(incoming::AcceptCall{});
    report(call, IBaseCall::ACCEPTED);
    media(Media::UDP_TIMEOUT, Media::CAPS_DETECTION_TIMEOUT);
    EXPECT_EQ(count<ruv::pipeline::event::VideoPaused>(), 1);
    EXPECT_EQ(count<ruv::pipeline::event::FreePipeline>(), 0);
}

TEST_F(CallControl, DoorStationCountsAsAcceptedAfterSixSecondsButAHomeStationDoesNot)
{
    const auto door = place(DoorStationCall(5, "Gate"));
    EXPECT_THAT(session->takeLog(), ElementsAre("callDoorByName(Gate)", "addCall(1)"));
    report(door, IBaseCall::RINGING);
    post(HomeStationCall(9));
    advance(5999ms);
    EXPECT_THAT(door->takeLog(), ElementsAre("setTimeout(120000)", "dial()"));
    advance(1ms);
    EXPECT_EQ(count<outgoing::CallReady>(), 2);
    EXPECT_THAT(door->takeLog(), ElementsAre("terminate()"));

    farEndCloses(door);
    forget();
    advance(100ms);
    media(Media::PIPELINE_PLAYING);
    EXPECT_THAT(session->takeLog(), ElementsAre("callInternal(9)", "addCall(1)"));
    report(session->calls.back(), IBaseCall::RINGING);
    advance(1min);
    EXPECT_EQ(count<outgoing::Ringing>(), 2);
    EXPECT_EQ(count<outgoing::CallReady>(), 0);
    report(session->calls.back(), IBaseCall::ACCEPTED);
    EXPECT_EQ(events<outgoing::CallReady>().at(0).callType, CallType::HomeStation);
    EXPECT_EQ(count<AudioOnlyCall>(), 1);
}

// A far end that rang without a description gives it in its 200; one that sent an INVITE without an offer answers ours
// in its ACK. Until then the media know nobody to send to.
TEST_F(CallControl, MicrophoneSendsToTheAnswerThatCameWithThe200OrWithTheAckToAnInvitationWithoutAnOffer)
{
    const std::function<FakeCall()> rang = [this] {
        const auto call = place(DoorStationCall(5));
        report(call, IBaseCall::RINGING);
        return call;
    };
    const std::function<FakeCall()> acceptedWithoutAnOffer = [this] {
        const auto call = invitation();
        call->remoteSdp.reset();
        call->remoteMedia.reset();
        call->invitedWithoutOffer = true;
        post(IncomingButtonCall(call));
        media(Media::PIPELINE_PLAYING, Media::VIDEO_LINKED, Media::PIPELINE_PLAYING, Media::VIDEO_PLAYING);
        post(incoming::AcceptCall{});
        return call;
    };
    for (const auto& reachAnswer : {rang, acceptedWithoutAnOffer}) {
        takeMediaCalls();
        factory.pipeline.media.reset();
        const auto call = reachAnswer();
        EXPECT_THAT(takeMediaCalls(), ElementsAre("init"));
        EXPECT_FALSE(factory.pipeline.media);

        describeFarEnd(call);
        report(call, IBaseCall::ACCEPTED);
        EXPECT_THAT(takeMediaCalls(), ElementsAre("start", "accept"));
        EXPECT_EQ(factory.pipeline.media, call->remoteMedia);
        farEndCloses(call);
    }

    // The offer of an INVITE has reached the media with the ringing already.
    const auto offered = ring();
    post(incoming::AcceptCall{});
    takeMediaCalls();
    report(offered, IBaseCall::ACCEPTED);
    EXPECT_THAT(takeMediaCalls(), ElementsAre("accept"));
    EXPECT_EQ(factory.pipeline.media, offered->remoteMedia);
}

// A call that rang with a description and answers with another: the media take the 200's, also once the door station
// has counted as accepted and the microphone sends.
TEST_F(CallControl, MediaMoveFromTheDescriptionOfTheRingingToThatOfThe200BeforeAndAfterTheCallCountedAsAccepted)
{
    for (const auto answeredAfter : {200ms, 8000ms}) {
        SCOPED_TRACE(answeredAfter.count());
        takeMediaCalls();
        const auto call = place(DoorStationCall(5));
        describeFarEnd(call);
        const auto early = call->remoteMedia;
        report(call, IBaseCall::RINGING);
        EXPECT_EQ(factory.pipeline.media, early);

        advance(answeredAfter);
        takeMediaCalls();
        describeFarEnd(call);
        report(call, IBaseCall::ACCEPTED);
        EXPECT_EQ(factory.pipeline.media, call->remoteMedia);
        // Before the 6 s, the microphone starts toward the 200; after them it has started, and moves.
        if (answeredAfter < 6000ms)
            EXPECT_THAT(takeMediaCalls(), ElementsAre("start", "accept"));
        else
            EXPECT_THAT(takeMediaCalls(), ElementsAre("start"));
        farEndCloses(call);
    }
}

// A door station that counts as accepted after its ringing, and a camera call, may describe themselves in a 200 that
// comes later, also while a camera is being switched.
TEST_F(CallControl, MediaTakeAnAnswerThatComesAfterTheCallCountedAsAccepted)
{
    const auto door = place(DoorStationCall(5));
    report(door, IBaseCall::RINGING);
    advance(6000ms);
    // Without a description the microphone has nobody to go to.
    EXPECT_THAT(takeMediaCalls(), testing::Not(testing::Contains("accept")));
    describeFarEnd(door);
    report(door, IBaseCall::ACCEPTED);
    EXPECT_THAT(takeMediaCalls(), ElementsAre("start", "accept"));
    EXPECT_EQ(factory.pipeline.media, door->remoteMedia);
    farEndCloses(door);

    const auto camera = place(CameraCall(1));
    report(camera, IBaseCall::RINGING);
    describeFarEnd(camera);
    report(camera, IBaseCall::ACCEPTED);
    EXPECT_EQ(factory.pipeline.media, camera->remoteMedia);
    farEndCloses(camera);

    const auto switching = place(DoorStationCall(5));
    report(switching, IBaseCall::RINGING);
    media(Media::VIDEO_LINKED, Media::VIDEO_PLAYING);
    post(SelectCamera(2));
    advance(kSwipeDelay);
    takeMediaCalls();
    describeFarEnd(switching);
    report(switching, IBaseCall::ACCEPTED);
    media(Media::CAPS_DETECTION_TIMEOUT);
    EXPECT_THAT(takeMediaCalls(), ElementsAre("start", "accept"));
    EXPECT_EQ(factory.pipeline.media, switching->remoteMedia);
}

// A phone's hold key and its resumption change the description within the call: the media follow each, and the call
// goes on as it was, also on the display.
TEST_F(CallControl, MediaFollowEachDescriptionThatTheFarEndGivesLaterInTheCall)
{
    start(ruv::call::state::Call{}, ruv::guidisplay::state::GuiDisplay{});
    enter(session);
    const std::function<FakeCall()> answered = [this] {
        const auto call = ring();
        post(incoming::AcceptCall{});
        report(call, IBaseCall::ACCEPTED);
        return call;
    };
    const std::function<FakeCall()> placed = [this] {
        const auto call = place(DoorStationCall(5));
        describeFarEnd(call);
        report(call, IBaseCall::RINGING);
        report(call, IBaseCall::ACCEPTED);
        return call;
    };
    for (const auto& talk : {answered, placed}) {
        const auto call = talk();
        advance(1s);
        const std::string shown = value(ruv::guidisplay::State);
        ASSERT_FALSE(shown.empty());
        takeMediaCalls();
        forget();
        for (int change = 0; change < 2; ++change) {
            const auto [changed, media] = description();
            call->changeRemoteDescription(changed, media);
            dispatcher.run();
            EXPECT_THAT(takeMediaCalls(), ElementsAre("start"));
            EXPECT_EQ(factory.pipeline.media, media);
        }
        advance(1s);
        EXPECT_EQ(value(ruv::guidisplay::State), shown);
        EXPECT_EQ(count<incoming::Invite>() + count<incoming::Accepted>() + count<outgoing::Accepted>(), 0);
        farEndCloses(call);
    }
}

TEST_F(CallControl, MicrophoneStaysOffForACallThatEndsRightBehindItsAnswer)
{
    const auto call = place(DoorStationCall(5));
    report(call, IBaseCall::RINGING);
    call->setState(IBaseCall::ACCEPTED);
    report(call, IBaseCall::CLOSED);
    EXPECT_THAT(takeMediaCalls(), ElementsAre("init", "stop"));
}

TEST_F(CallControl, HangUpHeldInARefusedCallDoesNotEndTheNext)
{
    const auto refused = place(CameraCall(1));
    post(HangUp{}, CameraCall(2));
    report(refused, IBaseCall::REJECTED);
    EXPECT_EQ(count<outgoing::Rejected>(), 1);
    media(Media::SHUTDOWN);
    advance(kReleaseDelay);

    media(Media::PIPELINE_PLAYING);
    report(session->calls.at(1), IBaseCall::RINGING);
    report(session->calls.at(1), IBaseCall::ACCEPTED);
    EXPECT_THAT(session->calls.at(1)->log, ElementsAre("setTimeout(30000)", "dial()"));
    EXPECT_THAT(factory.pipeline.calls, testing::Not(testing::Contains("accept")));
}

TEST_F(CallControl, CallThatCannotBePlacedReturnsToIdle)
{
    post(ReCall(true));
    advance(kReleaseDelay);
    EXPECT_EQ(count<ReCallType>(), 0);

    post(CameraCall(1));
    session->calls.back()->dialResult = -1;
    media(Media::PIPELINE_PLAYING);
    advance(kReleaseDelay);

    session->refusesCalls = true;
    post(DoorStationCall(7), ReCall(true));
    advance(kReleaseDelay);
    post(ReCall(true));
    advance(kReleaseDelay);
    EXPECT_THAT(session->log, ElementsAre("callCam(1)", "callDoor(7)", "callDoor(7)", "recallGateway()"));
    EXPECT_EQ(count<Released>(), 4);
    expectNextDoorCallRings();
}

TEST_F(CallControl, CallThatWasNeverDialledIsNotLeftActive)
{
    factory.pipeline.initResult = Media::GST_INIT_UDP_FAILED;
    post(DoorStationCall(7));
    advance(kReleaseDelay);
    EXPECT_EQ(session->calls.back()->count("dial()"), 0);
    EXPECT_FALSE(session->calls.back()->isActive());
}

TEST_F(CallControl, RecallsTheLastCallerIfItCanBeCalled)
{
    farEndCloses(ring());
    farEndCloses(place(ReCall(true)));
    EXPECT_EQ(events<Released>().back().callType, CallType::Recall);

    const auto panel = invitation(ruv::CALLER_PANEL);
    post(IncomingInternalCall(panel));
    EXPECT_TRUE(events<Play>().back().withSilence);
    farEndCloses(panel);
    farEndCloses(place(ReCall(true)));
    EXPECT_EQ(events<ReCallType>().back().callType, CallType::HomeStation);
    EXPECT_THAT(session->log,
                ElementsAre("callDoorByName(Entrance)", "addCall(1)", "callInternalByName(Miller)", "addCall(1)"));

    post(IncomingInternalCall(invitation(ruv::CALLER_INTERNAL)));
    EXPECT_FALSE(events<ReCall>().back().fromButton);
    EXPECT_EQ(count<outgoing::Rejected>(), 1);
}

TEST_F(CallControl, LosingTheConnectionEndsTheCallAndDropsWhatWasKept)
{
    const auto call = place(CameraCall(1));
    post(CameraCall(2), DoorStationCall(3));
    leave();
    EXPECT_EQ(call->count("terminate()"), 1);
    EXPECT_EQ(factory.pipeline.calls.back(), "destroy");

    enter(session);
    farEndCloses(place(CameraCall(1)));
    advance(1min);
    EXPECT_EQ(session->calls.size(), 2U);
}

TEST_F(CallControl, AsksForTheLocalAddressBeforeCallingWithoutOne)
{
    for (const std::string answer : {"", "192.0.2.9"}) {
        session->localIp = "127.0.0.1";
        deviceStack.ipAddress = answer;
        post(CameraCall(1));
        advance(4999ms);
        EXPECT_FALSE(factory.pipeline.report);
        advance(1ms);
        EXPECT_EQ(session->localIp, answer.empty() ? "127.0.0.1" : answer);
        farEndCloses(session->calls.back());
    }
}

TEST_F(CallControl, StoredDurationsApplyUnlessTheyAreUnusable)
{
    const std::pair<const char*, const char*> cases[] = {{"x45", "setTimeout(30000)"},
                                                         {" 45s", "setTimeout(45000)"},
                                                         {"-1", "setTimeout(45000)"},
                                                         {"2147484", "setTimeout(45000)"}};
    for (const auto& [stored, armed] : cases) {
        deviceStack.appValues["doorbridge"]["CameraCallTimeout"] = stored;
        leave();
        enter(session);
        EXPECT_EQ(place(CameraCall(1))->log.at(0), armed) << stored;
    }
}

TEST_F(CallControl, FloorCallRingsItsOwnOrItsButtonsMelody)
{
    using namespace ruv::connection::event;
    post(NewButtonElement(0, {.id = 2, .melody = 6, .name = "Flat"}), FloorCall("Flat", 9), FloorCall("Flat", -1),
         StartConfigure{}, FloorCall("Flat", -1));
    EXPECT_THAT(events<Play>(), ElementsAre(testing::Field(&Play::ringtone, 9), testing::Field(&Play::ringtone, 6),
                                            testing::Field(&Play::ringtone, 1)));
}

TEST_F(CallControl, FloorCallSettingsFollowTheProject)
{
    for (
        const char* answer :
        {"{", "[]", R"({"response":{"object":{"parameters":7}}})",
         R"({"response":{"object":{"parameters":[1,{"key":"a","value":"b"},{"set":"","key":"JroFloorCallName","value":"Flat"}]}}})"}) {
        deviceStack.answerRequest = [answer](const std::string&) { return answer; };
        post(ruv::event::ProjectChanged{});
    }
    EXPECT_EQ(deviceStack.requests.at(0),
              R"({"command":"DeleteAppValue","appName":"doorbridge","key":"JroFloorCallName"})");
    EXPECT_FALSE(deviceStack.appValues["doorbridge"].contains("a"));

    leave();
    enter(session);
    EXPECT_THAT(deviceStack.parameters[501000]["Common"], ElementsAre(testing::Pair("JroFloorCallName", "Flat")));
}

} // namespace
