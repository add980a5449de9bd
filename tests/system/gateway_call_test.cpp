#include "system/gateway_call.h"

#include "settings.h"
#include "support/text.h"

#include <gmock/gmock.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;
using namespace test;
using namespace test::gateway;
using testing::HasSubstr;
using testing::StartsWith;

constexpr int kAutomaticIcon = 43;

TEST_F(GatewayCall, DoorCallRingsShowsTalksOpensHangsUpAndIsRecalled)
{
    panel.store(ruv::keys::RECALL_TIMEOUT, "300");
    connect();
    const Ear ringing = bell();
    const auto call = ring();
    EXPECT_EQ(panel.client.get(kPeerName), "Entrance");
    EXPECT_TRUE(ringing.awaitTone(melodyHz(kEntranceMelody)));
    EXPECT_TRUE(panel.hardware.awaitMovingPicture());
    panel.await(kVideoShown, 1);
    EXPECT_EQ(call.microphone().packets, 0);
    EXPECT_FALSE(areMediaReleased());

    const Ear voice = speaker();
    const std::string ringingSdp = call.progress().panelSdp;
    accept(call);
    panel.await(kDisplayState, Display::DoorCall);
    EXPECT_THAT(ringingSdp, StartsWith("v=0\r\no=josua 0 0 IN IP4 "));
    EXPECT_EQ(call.progress().answerSdp, ringingSdp);
    EXPECT_EQ(call.microphone().sourcePort, kAudioPort);
    EXPECT_TRUE(voice.awaitTone(kVoiceHz));
    EXPECT_EQ(call.reinvite(), 200);

    panel.tap(kDoorButton);
    gateway.awaitRequest(Request::Action, kOpenDoor);
    hangUp();
    call.awaitBye();
    panel.await(kDisplayState, Display::WaitForRecall);
    EXPECT_TRUE(call.microphoneFallsSilent());

    panel.tap(kCallButton);
    const auto recall = gateway.awaitCall();
    EXPECT_THAT(recall.progress().invite.uri, StartsWith("sip:TR-11@"));
    panel.await(kDisplayState, Display::DoorCall);
    EXPECT_TRUE(recall.hearsMicrophone());
    recall.hangUp();
    panel.await(kDisplayState, Display::WaitForRecall);
    EXPECT_EQ(gateway.doorOpenings(), 1U);
}

TEST_F(GatewayCall, MissedCancelledAndMutedDoorCalls)
{
    connect();
    const auto missed = ring("Back door");
    missed.hangUp();
    EXPECT_EQ(missed.awaitRefusal(), 487);
    expectIdleAfter(missed);

    const auto cancelledEarly = gateway.ring("Entrance");
    // The media are still starting. A call that ends even sooner is never shown.
    panel.await(kDisplayState, Display::IncomingDoorCall);
    cancelledEarly.hangUp();
    cancelledEarly.awaitRefusal();
    expectIdleAfter(cancelledEarly);

    panel.tap(kMuteButton);
    panel.await(ruv::RINGTONE_MUTE_DATAPOINT, 1);
    const Ear ear = bell();
    const auto muted = ring();
    accept(muted);
    EXPECT_TRUE(ear.heard().isSilent());
    muted.hangUp();
    expectIdleAfter(muted);

    panel.tap(kMuteButton);
    panel.await(ruv::RINGTONE_MUTE_DATAPOINT, 0);
    expectNextDoorCallRings();
}

TEST_F(GatewayCall, DoorCallDuringAReloadIsShownOnceItIsOverAndAReloadDuringACallRenamesTheCameras)
{
    constexpr int kCameraOnIcon = 5;
    connect();
    gateway.announce(Event::ConfigurationChanged);
    panel.await(kDisplayState, Display::Configure);
    const auto call = gateway.ring("Entrance");
    panel.await(kDisplayState, Display::Idle);
    panel.await(kDisplayState, Display::IncomingDoorCall);
    EXPECT_EQ(panel.client.get(kPeerName), "Entrance");
    call.awaitRinging();
    EXPECT_TRUE(panel.client.awaitValue(iconOf(kCameraButton), std::to_string(kCameraOnIcon)));
    accept(call);
    panel.await(kDisplayState, Display::DoorCall);

    gateway.change([](Building& building) { building.cameras[0].name = "Porch camera"; });
    gateway.announce(Event::ConfigurationChanged);
    EXPECT_TRUE(
        eventually([this] { return panel.client.parameters(ruv::MENU_CHANNEL, "Cameras")["1"] == "Porch camera"; }));
    call.hangUp();
    panel.await(kDisplayState, Display::WaitForRecall);
    panel.tap(kCameraButton);
    panel.await(kDisplayState, Display::CameraCalling);
    EXPECT_EQ(panel.client.get(kPeerName), "Porch camera");
}

TEST_F(GatewayCall, CameraCallSwitchesCamerasAndGivesWayToADoorCall)
{
    connect();
    panel.tap(kCameraButton);
    const auto view = gateway.awaitCall();
    EXPECT_THAT(view.progress().invite.uri, StartsWith("sip:CC-4@"));
    panel.await(kDisplayState, Display::Camera);
    panel.await(kVideoShown, 1);

    // To the same format, to another one, and then a gap in the stream.
    for (const int camera : {2, 3}) {
        panel.menu("Cameras:" + std::to_string(camera));
        panel.await(kVideoShown, 0);
        panel.await(kCameraIndex, camera);
        panel.await(kVideoShown, 1);
        EXPECT_TRUE(panel.hardware.awaitMovingPicture());
    }
    view.pauseVideo(true);
    panel.await(kVideoShown, 0);
    view.pauseVideo(false);
    panel.await(kVideoShown, 1);
    EXPECT_TRUE(panel.hardware.awaitMovingPicture());
    EXPECT_EQ(view.microphone().packets, 0);

    const Ear ear = bell();
    const auto call = ring();
    view.awaitBye();
    EXPECT_TRUE(ear.awaitTone(melodyHz(kEntranceMelody)));
    accept(call);
}

TEST_F(GatewayCall, OutgoingCallsAreAnsweredRefusedOrRunOut)
{
    panel.store(ruv::keys::CAMERA_CALL_TIMEOUT, "3");
    connect();

    expectIdleAfter(callTheDoorAndHangUp());

    const auto kitchen = callTheKitchenAndCancel();
    EXPECT_THAT(kitchen.progress().invite.uri, StartsWith("sip:IC-21@"));
    expectIdleAfter(kitchen);

    panel.menu("HomeStations:22");
    const auto studio = gateway.awaitCall();
    studio.answer();
    panel.await(kDisplayState, Display::InternalCall);
    EXPECT_TRUE(studio.hearsMicrophone());
    studio.hangUp();
    expectIdleAfter(studio);

    gateway.setPickup(Pickup::Busy);
    panel.menu("DoorStations:12");
    panel.await(kDisplayState, Display::Busy);
    expectIdleAfter(gateway.awaitCall());

    gateway.setPickup(Pickup::Stalls);
    panel.menu("Cameras:2");
    const auto stalled = gateway.awaitCall();
    stalled.awaitCancel();
    expectIdleAfter(stalled);
    expectNextDoorCallRings();
}

TEST_F(GatewayCall, InternalAndFloorCallsRingTheirOwnMelodies)
{
    connect();
    for (const auto& [station, melody] : {std::pair{"Kitchen", 5}, {"Studio", 6}}) {
        const Ear ear = bell();
        const auto call = gateway.ringFromInside(station);
        panel.await(kDisplayState, Display::IncomingInternalCall);
        EXPECT_EQ(panel.client.get(kPeerName), station);
        EXPECT_TRUE(ear.awaitTone(melodyHz(melody)));
        accept(call);
        panel.await(kDisplayState, Display::InternalCall);
        call.hangUp();
        expectIdleAfter(call);
    }

    Ear ear = bell();
    EXPECT_EQ(gateway.ringFloor("Landing").awaitRefusal(), 603);
    panel.await(kFloorCall, "Landing");
    EXPECT_TRUE(ear.awaitTone(melodyHz(7)));
    EXPECT_TRUE(ear.awaitSilence());

    ear = bell();
    gateway.announceFloorCall("Back door");
    panel.await(kFloorCall, "Back door");
    EXPECT_TRUE(ear.awaitTone(melodyHz(4)));
}

TEST_F(GatewayCall, FavouriteKeysAndTheMenuRunActionsAndSwitchForwardings)
{
    gateway.change([](Building& building) { building.favouriteKeys[2] = {4, "32-52"}; });
    connect();

    panel.tap(kFavoriteOne);
    EXPECT_EQ(gateway.awaitRequest(Request::Action, kRunAction).parameter, 41);
    panel.menu("Actions:42");
    EXPECT_EQ(gateway.awaitRequest(Request::Action, kRunAction, 2).parameter, 42);

    panel.await(ruv::FORWARDINGS_ACTIVE_DATAPOINT, 1);
    panel.tap(kFavoriteTwo);
    panel.await(ruv::FORWARDINGS_ACTIVE_DATAPOINT, 0);
    EXPECT_FALSE(gateway.building().forwardings[1].active);
    EXPECT_EQ(gateway.doorOpenings(), 0U);
}

TEST_F(GatewayCall, AutomaticOpensOnlyForTheGatewaysDoorCallAndNeverTwice)
{
    gateway.change([](Building& building) { building.doorOpenerAutomatic = true; });
    connect();
    panel.menu("DoorOpenerAutomatic:Status:On");
    panel.await(iconOf(kDoorButton), kAutomaticIcon);

    // The gateway acknowledges the opening, but its close of the exchange never arrives.
    gateway.setFaults({.drop = [](const SipMessage& message) { return message.body.starts_with("04"); }});
    const auto call = ring();
    gateway.awaitRequest(Request::Action, kOpenDoor);
    panel.await(iconOf(kDoorButton), kAutomaticIcon);
    gateway.setFaults({});

    // The visitor rings again, first as the gateway tells it and then as another host does.
    gateway.announce(Event::PlayRingTone);
    gateway.awaitRequest(Request::Action, kOpenDoor, 2);
    panel.await(iconOf(kDoorButton), kAutomaticIcon);
    gateway.sendMessageFromOtherHost("050E");
    call.hangUp();
    // The way to idle takes longer than the automatic waits.
    expectIdleAfter(call);
    EXPECT_EQ(gateway.doorOpenings(), 2U);

    // Neither a ring request while idle nor one during an internal call opens it.
    gateway.announce(Event::PlayRingTone);
    gateway.awaitIdle();
    const auto internal = gateway.ringFromInside("Kitchen");
    accept(internal);
    gateway.announce(Event::PlayRingTone);
    gateway.awaitIdle();
    internal.hangUp();
    expectIdleAfter(internal);
    gateway.awaitIdle();
    EXPECT_EQ(gateway.doorOpenings(), 2U);
}

// A neighbour on the wire rings as a door call of the gateway's would, named as it likes.
TEST_F(GatewayCall, AnotherHostsCallIsRefusedBeforeAnythingRingsAndTheGatewaysNextDoorCallRings)
{
    connect();
    EXPECT_EQ(gateway.ringFromOtherHost("TR|CAMID=1|CAM=1|M=3|Front bell|Front bell|"), 403);

    // The panel takes its datagrams in order, so the refused call would have shown before this one.
    expectNextDoorCallRings();
    const std::vector<std::string> states = panel.client.writesTo(kDisplayState);
    EXPECT_EQ(std::ranges::count(states, std::to_string(static_cast<long>(Display::IncomingDoorCall))), 1);
    EXPECT_THAT(panel.client.writesTo(kPeerName), testing::Not(testing::Contains("Front bell")));
    // One line, which names the sender.
    const std::string refusal = "may not start anything refused";
    EXPECT_TRUE(eventually([&] { return occurrences(refusal, panel.doorbridge().output()) == 1; }));
    const std::string output = panel.doorbridge().output();
    const std::size_t line = output.find(refusal);
    EXPECT_THAT(output.substr(line, output.find('\n', line) - line), HasSubstr(kOtherHostAddress));
}

TEST_F(GatewayCall, KilledMediaChildOrTakenPortEndsTheCall)
{
    connect();
    const auto call = ring();
    accept(call);
    panel.await(kVideoShown, 1);
    for (const pid_t child : children())
        kill(child, SIGKILL);
    call.awaitBye();
    expectIdleAfter(call);

    {
        const UdpSocket squatter({"0.0.0.0", kVideoPort});
        const auto refused = gateway.ring("Entrance");
        EXPECT_EQ(refused.awaitRefusal(), 603);
        expectIdleAfter(refused);
    }
    expectNextDoorCallRings();
}

TEST_F(GatewayCall, LostAckEndsTheCall)
{
    connect();
    gateway.setFaults({.drop = [](const SipMessage& message) { return message.method == "ACK"; }});
    const auto call = ring();
    panel.tap(kCallButton);
    panel.await(kDisplayState, Display::Busy);
    expectIdleAfter(call);
    EXPECT_EQ(call.microphone().packets, 0);

    gateway.setFaults({});
    expectNextDoorCallRings();
}

// An INVITE without SDP, as many PBXs send it: the panel offers in its 200, also when it repeats it for a lost ACK,
// and the ACK answers. The panel's 180 has no SDP.
TEST_F(GatewayCall, DoorCallWithoutAnOfferTalksWithTheAnswerInTheAckHangsUpAndTheNextDoorCallRings)
{
    gateway.setOfferShape(OfferShape::AnswerInAck);
    connect();
    gateway.setFaults({.drop = [lost = false](const SipMessage& message) mutable {
        return message.isRequest("ACK") && !std::exchange(lost, true);
    }});
    const auto call = ring();
    EXPECT_EQ(call.progress().panelSdp, "");
    EXPECT_EQ(call.microphone().packets, 0);

    const Ear voice = speaker();
    accept(call);
    panel.await(kDisplayState, Display::DoorCall);
    const auto offer = MediaPeers::parse(call.progress().answerSdp);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->audio.port, kAudioPort);
    EXPECT_EQ(offer->video.port, kVideoPort);
    std::vector<std::string> offers;
    for (const SipMessage& message : gateway.sipLog()) {
        if (message.fromPanel && message.status == 200 && message.method == "INVITE")
            offers.push_back(message.body);
    }
    EXPECT_THAT(offers, testing::Each(call.progress().answerSdp));
    EXPECT_GE(offers.size(), 2U);
    expectTalking(call, voice, kPcmu);
    EXPECT_TRUE(panel.hardware.awaitMovingPicture());

    hangUp();
    call.awaitBye();
    expectIdleAfter(call);
    expectNextDoorCallRings();
}

// An ACK without SDP, or with an answer in a format that the panel did not offer, leaves nobody to talk to.
TEST_F(GatewayCall, DoorCallWithoutAnOfferWhoseAckAnswersNothingOfItEndsWithAByeAndTheNextDoorCallRings)
{
    connect();
    for (const OfferShape shape : {OfferShape::NoAnswer, OfferShape::ForeignAnswerInAck}) {
        SCOPED_TRACE(static_cast<int>(shape));
        gateway.setOfferShape(shape);
        const auto call = ring();
        panel.tap(kCallButton);
        call.awaitBye();
        expectIdleAfter(call);
        EXPECT_EQ(call.microphone().packets, 0);
        gateway.setOfferShape(OfferShape::InInvite);
        const Ear ear = bell();
        const auto next = ring();
        EXPECT_TRUE(ear.awaitTone(melodyHz(kEntranceMelody)));
        next.hangUp();
        EXPECT_EQ(next.awaitRefusal(), 487);
        expectIdleAfter(next);
    }
}

TEST_F(GatewayCall, CallEndsByItselfOrCanBeEndedWhenTheGatewayHasVanished)
{
    panel.store(ruv::keys::DOOR_CALL_TIMEOUT, "4");
    connect();
    panel.menu("DoorStations:11");
    const auto forgotten = gateway.awaitCall();
    forgotten.awaitAnswered();
    gateway.restart();
    expectIdleAfter(forgotten);

    const auto call = ring();
    accept(call);
    gateway.setFaults({.silent = true});
    gateway.restart();
    hangUp();
    panel.await(kDisplayState, Display::WaitForRecall);

    gateway.setFaults({});
    expectIdleAfter(call);
    expectNextDoorCallRings();
}

// A gateway that sends H.264 under the payload type of its offer rather than that of the panel's answer.
TEST_F(GatewayCall, DoorCallShowsAPictureSentUnderThePayloadTypeOfTheOffer)
{
    gateway.setPayloadTypes({.video = 96});
    connect();
    const auto call = ring();
    // How soon the first frame comes is a figure of the bench.
    EXPECT_TRUE(eventually([this] { return !panel.hardware.frame().empty(); }));
    EXPECT_TRUE(panel.hardware.awaitMovingPicture());
    accept(call);
}

/// How the gateway answers the panel's calls, and which G.711 law it offers, answers and sends.
struct Answering {
    const char* name;
    AnswerShape shape;
    int law;
};

class CallBack : public GatewayCall, public testing::WithParamInterface<Answering> {};

TEST_P(CallBack, TalksBothWaysHangsUpWithAByeAndTheNextDoorCallRings)
{
    gateway.setAnswerShape(GetParam().shape);
    gateway.setPayloadTypes({.audio = GetParam().law});
    talkUntilTheGatewayHangsUp();

    const Ear voice = speaker();
    panel.tap(kCallButton);
    const auto recall = gateway.awaitCall();
    EXPECT_THAT(recall.progress().invite.uri, StartsWith("sip:TR-11@"));
    panel.await(kDisplayState, Display::DoorCall);
    expectTalking(recall, voice, GetParam().law);

    hangUp();
    recall.awaitBye();
    panel.await(kDisplayState, Display::WaitForRecall);
    EXPECT_TRUE(recall.microphoneFallsSilent());
    expectNextDoorCallRings();
}

const Answering kAnswerings[] = {
    {"SdpInRingingMuLaw", AnswerShape::SdpInRinging, kPcmu}, {"SdpInRingingALaw", AnswerShape::SdpInRinging, kPcma},
    {"SdpInAnswerMuLaw", AnswerShape::SdpInAnswer, kPcmu},   {"SdpInAnswerALaw", AnswerShape::SdpInAnswer, kPcma},
    {"NoRingingMuLaw", AnswerShape::NoRinging, kPcmu},       {"NoRingingALaw", AnswerShape::NoRinging, kPcma},
};

INSTANTIATE_TEST_SUITE_P(AnsweredWith, CallBack, testing::ValuesIn(kAnswerings),
                         [](const testing::TestParamInfo<Answering>& info) { return std::string(info.param.name); });

/// One way of the panel's to call out, and how it looks once the far end has answered.
struct Road {
    const char* name;
    void (*place)(Panel& panel);
    Display answered;
    bool speaks; ///< else it only shows the camera
    unsigned long hangUpButton;
};

class AnsweredWithoutRinging : public GatewayCall, public testing::WithParamInterface<Road> {};

TEST_P(AnsweredWithoutRinging, ReachesItsCallHangsUpWithAByeAndTheNextDoorCallRings)
{
    const Road& road = GetParam();
    gateway.setAnswerShape(AnswerShape::NoRinging);
    connect();
    const Ear voice = speaker();
    road.place(panel);
    const auto call = gateway.awaitCall();
    panel.await(kDisplayState, road.answered);
    if (road.speaks) {
        expectTalking(call, voice, kPcmu);
    } else {
        panel.await(kVideoShown, 1);
        EXPECT_TRUE(panel.hardware.awaitMovingPicture());
    }

    panel.tap(road.hangUpButton);
    call.awaitBye();
    expectIdleAfter(call);
    expectNextDoorCallRings();
}

const Road kRoads[] = {
    {"CameraCall", [](Panel& panel) { panel.tap(kCameraButton); }, Display::Camera, false, kCameraButton},
    {"HomeStationCall", [](Panel& panel) { panel.menu("HomeStations:21"); }, Display::InternalCall, true, kCallButton},
    {"FavouriteKeysDoorStationCall", [](Panel& panel) { panel.tap(kFavoriteTwo); }, Display::DoorCall, true,
     kCallButton},
};

INSTANTIATE_TEST_SUITE_P(OnEachRoad, AnsweredWithoutRinging, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

/// Which of the panel's door calls a forking proxy passes on, and when the phone behind it answers.
struct Fork {
    const char* name;
    bool callsBack; ///< else the favourite key calls the door station
    /// Once the panel counts the call as accepted and its microphone goes to the second contact; else before that.
    bool answersLate;
};

// The proxy also rings a second contact of the same user, which sends a 183 with SDP at once, in a dialog of its own,
// with other ports and the other law, and never answers. The phone rings without SDP and answers in its 200, in A-law.
class ForkedCall : public GatewayCall, public testing::WithParamInterface<Fork> {};

TEST_P(ForkedCall, TalksWithTheBranchThatAnsweredHangsUpWithAByeAndTheNextDoorCallRings)
{
    constexpr auto kEarlyAnswer = 200ms;
    // Packets may still be under way to the second contact when the phone hears its first ones.
    constexpr int kMoved = 10;
    constexpr int kHeard = 50;
    const Fork& fork = GetParam();
    gateway.setAnswerShape(AnswerShape::Forked);
    gateway.setPayloadTypes({.audio = kPcma});
    if (fork.answersLate)
        gateway.setPickup(Pickup::Rings);
    else
        gateway.setAnswerDelay(kEarlyAnswer);
    if (fork.callsBack)
        panel.store(ruv::keys::RECALL_TIMEOUT, "300");
    connect();
    if (fork.callsBack) {
        const auto call = ring();
        accept(call);
        call.hangUp();
        panel.await(kDisplayState, Display::WaitForRecall);
    }

    const Ear voice = speaker();
    panel.tap(fork.callsBack ? kCallButton : kFavoriteTwo);
    const auto call = gateway.awaitCall();
    EXPECT_THAT(call.progress().invite.uri, StartsWith("sip:TR-11@"));
    panel.await(kDisplayState, Display::DoorCall);
    if (fork.answersLate) {
        ASSERT_TRUE(eventually([&] { return call.forkedMicrophone().packets > 0; }));
        EXPECT_EQ(call.forkedMicrophone().payloadType, kPcmu);
        call.answer();
    }
    call.awaitAnswered();
    expectTalking(call, voice, kPcma);
    EXPECT_EQ(call.forkedPacketsBetween(kMoved, kMoved + kHeard), 0);
    if (!fork.answersLate) {
        EXPECT_EQ(call.forkedMicrophone().packets, 0);
    }
    panel.await(kVideoShown, 1);
    EXPECT_TRUE(panel.hardware.awaitMovingPicture());

    hangUp();
    call.awaitBye();
    if (fork.callsBack) {
        panel.await(kDisplayState, Display::WaitForRecall);
        EXPECT_TRUE(call.microphoneFallsSilent());
    } else {
        expectIdleAfter(call);
    }
    expectNextDoorCallRings();
}

const Fork kForks[] = {
    {"CallBackAnsweredEarly", true, false},
    {"CallBackAnsweredLate", true, true},
    {"FavouriteKeysDoorStationCallAnsweredEarly", false, false},
    {"FavouriteKeysDoorStationCallAnsweredLate", false, true},
};

INSTANTIATE_TEST_SUITE_P(ThroughAForkingProxy, ForkedCall, testing::ValuesIn(kForks),
                         [](const testing::TestParamInfo<Fork>& info) { return std::string(info.param.name); });

// Both phones behind the proxy pick up at once: the second's 200, in A-law on other ports, comes right behind the
// first's.
TEST_F(GatewayCall, ThroughAForkThatAnswersTwiceHangsUpTheSecondAndTalksWithTheFirst)
{
    gateway.setAnswerShape(AnswerShape::ForkedBothAnswer);
    connect();
    const Ear voice = speaker();
    panel.tap(kFavoriteTwo);
    const auto call = gateway.awaitCall();
    call.awaitForkHungUp();
    EXPECT_TRUE(call.progress().forkAcknowledged);
    panel.await(kDisplayState, Display::DoorCall);
    call.awaitAnswered();
    expectTalking(call, voice, kPcmu);
    EXPECT_EQ(call.forkedMicrophone().packets, 0);

    hangUp();
    call.awaitBye();
    expectIdleAfter(call);
    expectNextDoorCallRings();
}

// The second phone behind the proxy picks up just after the panel has hung up the first, or has cancelled the call
// while it rang: its 200 comes after the call has ended.
TEST_F(GatewayCall, ThroughAForkWhoseSecondPhoneAnswersAfterTheHangUpHangsThatUpInItsOwnDialog)
{
    gateway.setAnswerShape(AnswerShape::ForkedAnswerAfterHangUp);
    connect();
    expectForkHungUpAfter(callTheDoorAndHangUp());
    expectForkHungUpAfter(callTheKitchenAndCancel());
    expectNextDoorCallRings();
}

} // namespace
