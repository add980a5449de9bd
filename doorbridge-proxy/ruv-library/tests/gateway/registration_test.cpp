#include "gateway_client.h"

#include "session.h"

#include <future>

namespace {

using namespace test;
using namespace test::gateway;
using testing::ElementsAre;

using ClientRegistration = GatewayClient;

TEST_F(ClientRegistration, TellsAWrongPasswordARefusalAndSilenceApart)
{
    startSession("wrong");
    EXPECT_THAT(reports.takeUntil("registration"), ElementsAre("registration failure 1"));

    gateway.setFaults({.registrationRefusal = 403});
    startSession();
    EXPECT_THAT(reports.takeUntil("registration"), ElementsAre("registration failure 2"));

    gateway.setFaults({.silent = true});
    startSession();
    session->handleRegistrationTimeout(session->getRegisterId());
    EXPECT_THAT(reports.take(), ElementsAre("registration failure 0"));
}

std::vector<int> askedBindings(const std::vector<gateway::SipMessage>& registers)
{
    std::vector<int> seconds;
    for (const gateway::SipMessage& request : registers)
        seconds.push_back(request.expiresSeconds.value_or(-1));
    return seconds;
}

TEST_F(ClientRegistration, AsksForTheShortestBindingThatTheRegistrarGrants)
{
    gateway.setFaults({.minimumExpiry = 120});
    connectAndLoad();
    session->refreshRegistration();
    EXPECT_THAT(reports.takeUntil("refreshed"), ElementsAre("refreshed"));
    // Challenged at first, then too brief; each REGISTER after that asks for two minutes.
    EXPECT_THAT(askedBindings(gateway.received("REGISTER")), ElementsAre(60, 60, 120, 120, 120, 120));

    const Call far = gateway.ring("Entrance");
    reports.takeCall()->ringing();
    far.awaitRinging();
}

TEST_F(ClientRegistration, TakesARegistrarWithoutAShortestBindingForARefusal)
{
    gateway.setFaults({.minimumExpiry = 120, .minimumExpiryUnnamed = true});
    startSession();
    EXPECT_THAT(reports.takeUntil("registration"), ElementsAre("registration failure 2"));
    EXPECT_EQ(trace.count("registration failed: refused by the gateway"), 1);
    EXPECT_EQ(trace.count("wrong user / password"), 0);
    // Challenged, refused, and the unregistration challenged too.
    ASSERT_TRUE(eventually([&] { return gateway.received("REGISTER").size() >= 4; }));
    EXPECT_THAT(askedBindings(gateway.received("REGISTER")), ElementsAre(60, 60, 0, 0));
}

TEST_F(ClientRegistration, NoticesALostGatewayAndRegistersWithTheRestartedOne)
{
    connectAndLoad();
    EXPECT_EQ(gateway.received("REGISTER").back().expiresSeconds, 60);
    session->refreshRegistration();
    EXPECT_THAT(reports.takeUntil("refreshed"), ElementsAre("refreshed"));

    gateway.setLinkUp(false);
    session->refreshRegistration();
    session->handleRegistrationTimeout(session->getRegisterId());
    EXPECT_THAT(reports.take(), ElementsAre("lost"));

    gateway.restart();
    gateway.setLinkUp(true);
    session->refreshRegistration();
    reports.takeUntil("reconnected");
    EXPECT_TRUE(gateway.isRegistered());
    EXPECT_EQ(openDoor().back(), "opened true");
}

TEST_F(ClientRegistration, UnregistersAfterItsLastRequestAndCallAndGivesUpWaitingActions)
{
    connectAndLoad();
    const Call far = gateway.ring("Entrance");
    reports.takeCall()->ringing();
    reports.takeUntil("showing");

    gateway.setFaults({.drop = [](const SipMessage& message) { return message.body.starts_with("02"); }});
    session->requestConfiguration(ruv::ITEM_DOOR_AUTOMATIC_STATE);
    session->doAction(kDoorOpener, reports.noteResult("opened"), 0);
    session->lockForDismission();
    session->doUnregister(reports.note("unregistered"));
    EXPECT_EQ(far.awaitRefusal(), 603);
    EXPECT_TRUE(gateway.isRegistered());

    gateway.setFaults({});
    EXPECT_THAT(reports.takeUntil("unregistered"), ElementsAre("automatic false", "opened false", "unregistered"));
    gateway.awaitUnregistered();
    EXPECT_EQ(gateway.doorOpenings(), 0u);
}

TEST_F(ClientRegistration, ACallDuringTheUnregistrationIsRefusedAtOnceAndHoldsNothingBack)
{
    connectAndLoad();
    gateway.setFaults({.drop = [](const SipMessage& message) { return message.body.starts_with("02"); }});
    session->requestConfiguration(ruv::ITEM_DOOR_AUTOMATIC_STATE);
    session->doUnregister(reports.note("unregistered"));
    const Call far = gateway.ring("Entrance");
    EXPECT_EQ(far.awaitRefusal(), 603);
    EXPECT_FALSE(far.progress().rang);

    gateway.setFaults({});
    EXPECT_THAT(reports.takeUntil("unregistered"), ElementsAre("automatic false", "unregistered"));
    gateway.awaitUnregistered();
}

TEST_F(ClientRegistration, AnUnregistrationOutlastsTheTimeoutOfARefresh)
{
    connectAndLoad();
    gateway.setFaults({.silent = true});
    session->refreshRegistration();
    session->doUnregister(reports.note("unregistered"));
    session->handleRegistrationTimeout(session->getRegisterId());

    gateway.setFaults({});
    EXPECT_THAT(reports.takeUntil("unregistered"), ElementsAre("lost", "unregistered"));
}

TEST_F(ClientRegistration, ASessionThatIsDestroyedUnregisters)
{
    connect();
    session.reset();
    gateway.awaitUnregistered();
}

TEST_F(ClientRegistration, AReplacedSessionNeitherReportsNorUnregistersItsSuccessor)
{
    connect();
    auto replaced = session;
    replaced->lockForDismission();
    connectAndLoad();

    gateway.announce(Event::PlayRingTone);
    gateway.awaitIdle();
    gateway.ring("Entrance");
    EXPECT_THAT(reports.takeUntil("showing"),
                ElementsAre("play ring tone", "door call Entrance: melody 3", "showing camera 1"));

    replaced.reset();
    EXPECT_THAT(openDoor(), ElementsAre("opened true"));
    EXPECT_TRUE(gateway.isRegistered());
}

TEST_F(ClientRegistration, ADirectSessionTakesCallsWithoutRegistering)
{
    session = std::make_shared<ruv::Session>(true);
    session->setEventFactory(&reports);
    session->doRegister(reports.note("ready"), {}, {}, {});
    EXPECT_THAT(openDoor(), ElementsAre("ready", "start", "end", "opened false"));
    session->setButtonForwarding(31, 52, 1);
    EXPECT_EQ(trace.count("Set forwarding finished."), 1);

    const Call far = gateway.ring("Entrance");
    const auto call = reports.takeCall();
    call->ringing();
    call->answer(200);
    far.awaitAnswered();
    call->requestKeyframe();
    call->terminate();
    far.awaitBye();

    // Without a gateway, any host may call.
    auto stranger = std::async(std::launch::async, [this] { return gateway.ringFromOtherHost("TR|Front bell|"); });
    reports.takeCall()->answer(486);
    EXPECT_EQ(stranger.get(), 486);
    EXPECT_TRUE(gateway.received("REGISTER").empty());
    EXPECT_TRUE(gateway.received("MESSAGE").empty());
}

} // namespace
