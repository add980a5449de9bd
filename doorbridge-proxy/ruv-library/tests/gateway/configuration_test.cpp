#include "gateway_client.h"

namespace {

using namespace test;
using namespace test::gateway;
using testing::Contains;
using testing::ElementsAre;

using ClientConfiguration = GatewayClient;

bool isClose(const SipMessage& message)
{
    return !message.fromPanel && message.body.starts_with("04");
}

TEST_F(ClientConfiguration, LoadsEveryItemWithTwentyFiveMessagesAndOnlyTheStatedDelay)
{
    connect();
    session->loadAllConfigurations();
    EXPECT_EQ(gateway.awaitRequest(Request::Command, kPanelInfo).text, "os: mac");
    awaitMessages(3);
    clock->advance(kLoadDelay - 1ms);
    EXPECT_THAT(reports.take(), ElementsAre());

    // The clock stands still from here on, and a poll of 500 ms for each item would take twice the patience.
    clock->advance(1ms);
    EXPECT_EQ(reports.takeUntil("end", 2750ms), kFirstLoad);
    EXPECT_EQ(session->getState(), ruv::STATE_CONFIGURED);
    EXPECT_EQ(gateway.received("MESSAGE").size(), 25u);
    EXPECT_EQ(gateway.requests(Request::Get, kCurrentCamera).size(), 1u);
}

TEST_F(ClientConfiguration, LoadsEveryItemThoughATenthOfTheDatagramsIsLost)
{
    clock.reset();
    gateway.setFaults({.loss = 0.1, .repetition = 0.1});
    connect();

    // A repeated attempt goes to the back of the queue, and reports the automatic again.
    const Lines lines = load(120s);
    Lines distinct = lines;
    std::erase(distinct, "automatic false");
    distinct.push_back("automatic false");
    EXPECT_THAT(lines, Contains("automatic false"));
    EXPECT_THAT(distinct, testing::UnorderedElementsAreArray(kFirstLoad));
}

TEST_F(ClientConfiguration, LoadsWhateverTheGatewaysHabits)
{
    const std::map<std::string, Faults> habits = {
        {"sends everything twice", {.repetition = 1}},
        {"answers a MESSAGE after its reply", {.messageAnswerDelay = 10ms}},
        {"challenges every request", {.challengesEverything = true}},
        {"challenges without qop", {.challengesEverything = true, .plainDigest = true}},
    };
    for (const auto& [habit, faults] : habits) {
        SCOPED_TRACE(habit);
        gateway.setFaults(faults);
        connect();
        EXPECT_EQ(load(), kFirstLoad);
    }
}

TEST_F(ClientConfiguration, AListWhoseCloseIsLostIsLoadedAgainWithoutDoubles)
{
    connectAndLoad();
    gateway.setFaults({.drop = isClose});
    session->requestConfiguration(ruv::ITEM_ACTIONS);
    ASSERT_TRUE(eventually(
        [&] { return gateway.requests(Request::Get, kActions).size() == 2 && isClose(gateway.sipLog().back()); }));

    gateway.restart();
    gateway.setFaults({});
    clock->advance(kAnswerTime);
    EXPECT_THAT(openDoor(), ElementsAre("action 41 Stair light", "action 42 Garage door", "opened true"));
}

TEST_F(ClientConfiguration, AChangedConfigurationIsLoadedAnew)
{
    connectAndLoad();
    gateway.change([](Building& building) {
        building.cameras.erase(building.cameras.begin());
        building.actions[0].name = "Porch light";
        building.doorOpenerAutomatic = true;
    });
    gateway.announce(Event::ConfigurationChanged);

    EXPECT_THAT(reports.takeUntil("ring tones"), ElementsAre("start", "load failed false", "camera 1 Garden camera",
                                                             "camera 2 Garage camera", testing::_));
    EXPECT_THAT(reports.takeUntil("end"),
                testing::IsSupersetOf({"automatic true", "action 41 Porch light", "action 42 Garage door"}));
}

TEST_F(ClientConfiguration, TwoQueuedReloadsEndOnceAndKeepTheCameraIndexes)
{
    connectAndLoad();
    gateway.setFaults({.drop = [](const SipMessage& message) { return message.body.starts_with("02"); }});
    session->requestConfiguration(ruv::ITEM_ACTIONS);
    for (const char* event : {"0501", "0501", "050E"})
        gateway.sendMessage(event);
    reports.takeUntil("play ring tone");
    session->doAction(kDoorOpener, reports.noteResult("opened"), 0);

    gateway.setFaults({});
    EXPECT_THAT(reports.takeUntil("opened"), Contains("end").Times(1));
    EXPECT_TRUE(session->callCam(3));
    EXPECT_FALSE(session->callCam(4));
}

TEST_F(ClientConfiguration, EachEventHasItsEffect)
{
    connectAndLoad();
    gateway.change([](Building& building) {
        building.ringTones = {{2, "Harp"}};
        building.currentCameraId = 9;
    });
    for (const Event event : {Event::StatusOn, Event::PlayRingTone, Event::CameraChanged, Event::RingTonesChanged})
        gateway.announce(event);
    gateway.announceFloorCall("Landing");

    EXPECT_THAT(reports.takeUntil("floor call"), ElementsAre("play ring tone", "showing camera 3", "ring tones 2=Harp",
                                                             "floor call Landing: melody -1"));
    EXPECT_TRUE(session->getGatewayStatusFlag());
}

TEST_F(ClientConfiguration, ActionsAndCommandsReachWhatTheyName)
{
    connectAndLoad();

    session->doActionByName("Garage door", reports.noteResult("ran"));
    EXPECT_THAT(reports.takeUntil("ran"), ElementsAre("ran true"));
    EXPECT_EQ(gateway.awaitRequest(Request::Action, kRunAction).parameter, 42);

    session->switchCamera(2);
    EXPECT_THAT(reports.takeUntil("showing"), ElementsAre("showing camera 2"));
    EXPECT_EQ(gateway.building().currentCameraId, 7);

    session->setButtonMelody(1, 9);
    EXPECT_THAT(reports.takeUntil("button 5"), Contains("button 1 Entrance: id 31, melody 9, type 0, number 0"));
    session->setButtonMelody(3, 8);
    EXPECT_THAT(reports.takeUntil("button 5"), Contains("button 3 Kitchen: id 33, melody 8, type 1, number 21"));

    session->setButtonForwarding(31, 51, 1);
    EXPECT_THAT(reports.takeUntil("forwarding"), ElementsAre("forwarding 51 To the mobile: button 31, active 1"));
}

TEST_F(ClientConfiguration, AnAcknowledgedActionOrCommandIsNotRepeatedWhenItsCloseIsLost)
{
    connect();
    gateway.setFaults({.repetition = 1, .drop = isClose});
    session->doAction(kDoorOpener, reports.noteResult("opened"), 0);
    session->setButtonForwarding(31, 51, 1);
    for (const int messages : {3, 6}) {
        awaitMessages(messages);
        gateway.restart();
        if (messages == 6)
            gateway.setFaults({});
        clock->advance(kAnswerTime);
    }

    // Any repetition would be ahead of this in the queue.
    session->requestConfiguration(ruv::ITEM_DOOR_AUTOMATIC_STATE);
    EXPECT_THAT(reports.takeUntil("automatic"), Contains("opened true").Times(1));
    EXPECT_EQ(gateway.doorOpenings(), 1u);
    EXPECT_EQ(gateway.requests(Request::Command).size(), 1u);
}

TEST_F(ClientConfiguration, ARefusedActionIsRepeatedAfterASecondAndCompletesOnce)
{
    clock.reset();
    connect();
    gateway.setFaults({.refusals = 1});
    EXPECT_THAT(openDoor(), ElementsAre("opened true"));
    EXPECT_THAT(openDoor(), ElementsAre("opened true"));

    const auto attempts = gateway.requests(Request::Action, kOpenDoor);
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_GE(attempts[1].time - attempts[0].time, 1000ms);
}

TEST_F(ClientConfiguration, AnActionFailsAfterElevenUnansweredAttempts)
{
    connect();
    gateway.setFaults({.silent = true});
    session->doAction(kDoorOpener, reports.noteResult("opened"), 0);
    clock->advance(11 * kAnswerTime);
    EXPECT_THAT(reports.take(), ElementsAre("opened false"));
    awaitMessages(11);
    EXPECT_EQ(gateway.received("MESSAGE").size(), 11u);
}

} // namespace
