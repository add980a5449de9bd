#include "system/installation.h"

#include "settings.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using namespace test;
using namespace test::gateway;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::Pair;

constexpr auto kResult = ruv::CONNECTION_STATUS_DATAPOINT;
/// A refresh, and the time that its answer may take.
constexpr auto kRefreshPatience = 25s + kPatience;
/// Far below the time limit of a melody request.
constexpr auto kAtOnce = 1s;

class GatewayConnection : public testing::Test, public Installation {
protected:
    Client::Texts menu(const std::string& set) { return panel.client.parameters(ruv::MENU_CHANNEL, set); }

    void request(const std::string& text) { panel.client.set(ruv::CONNECTION_REQUEST_DATAPOINT, text); }

    long listRequests() { return std::ranges::count(gateway.httpLog(), "/melodie/melodie.md5", &HttpRequest::target); }

    void expectDoorOpenerWorks()
    {
        const auto before = gateway.doorOpenings();
        panel.tap(kDoorButton);
        gateway.awaitRequest(Request::Action, kOpenDoor, before + 1);
    }
};

TEST_F(GatewayConnection, LoadsTheConfigurationFollowsChangesAndDisconnects)
{
    panel.root.write("/opt/userdata/trace_config", "doorbridge 6 fffff 0\n");
    connect();
    EXPECT_THAT(menu("Cameras"),
                ElementsAre(Pair("1", "Entrance camera"), Pair("2", "Garden camera"), Pair("3", "Garage camera")));
    EXPECT_THAT(menu("DoorStations"), ElementsAre(Pair("11", "Entrance"), Pair("12", "Back door")));
    EXPECT_THAT(menu("HomeStations"), ElementsAre(Pair("21", "Kitchen"), Pair("22", "Studio")));
    EXPECT_THAT(menu("InternalCalls"), Contains(Pair("Count", "2")));
    EXPECT_THAT(menu("RingTones"), Contains(Pair("3", "Melodie 3")));
    EXPECT_EQ(panel.root.read("/opt/userdata/ruv/wav/10.wav"), gateway.building().melodies[10]);

    gateway.change([](Building& building) { building.actions[1].name = "Gate"; });
    gateway.announce(Event::ConfigurationChanged);
    panel.await(kDisplayState, Display::Configure);
    panel.await(kDisplayState, Display::Idle);
    EXPECT_THAT(menu("Actions"), ElementsAre(Pair("41", "Stair light"), Pair("42", "Gate")));

    request("0");
    panel.await(kDisplayState, Display::Stopped);
    gateway.awaitUnregistered();
    panel.await(kConnectionState, ConnectionState::Unregistered);
    EXPECT_EQ(panel.client.get(kResult), "1");

    request("1");
    awaitConnected();
    expectDoorOpenerWorks();
    EXPECT_THAT(panel.doorbridge().output(), HasSubstr("VERBOSE"));
    EXPECT_THAT(panel.doorbridge().output(), Not(HasSubstr(kPassword)));
}

TEST_F(GatewayConnection, ReportsAWrongPasswordAndTakesTheRightOneFromAClient)
{
    panel.store(ruv::keys::PASSWORD, "wrong");
    start();
    request("1");
    panel.await(kResult, ruv::connection::kLoginRejected);

    panel.client.setMetadata(ruv::CONNECTION_CHANNEL, {{ruv::keys::PASSWORD, kPassword}});
    awaitConnected();
    EXPECT_EQ(panel.client.appValue(ruv::APP_NAME, ruv::keys::PASSWORD), kPassword);
}

TEST_F(GatewayConnection, ConnectsThroughARegistrarThatGrantsNoBindingShorterThanTwoMinutes)
{
    gateway.setFaults({.minimumExpiry = 120});
    connect();
    EXPECT_EQ(gateway.received("REGISTER").back().expiresSeconds, 120);
    const auto call = gateway.ring("Entrance");
    call.awaitRinging();
    panel.await(kDisplayState, Display::IncomingDoorCall);
}

TEST_F(GatewayConnection, KeepsTryingASilentGateway)
{
    gateway.setFaults({.silent = true});
    start();
    request("1");
    panel.await(kResult, ruv::connection::kRegistrationTimedOut);

    gateway.setFaults({});
    awaitConnected();
    expectDoorOpenerWorks();
    EXPECT_TRUE(gateway.isRegistered());
}

TEST_F(GatewayConnection, ComesBackAfterAGatewayRestartWithoutOpeningTheDoorForAnOldPress)
{
    connect();
    gateway.setFaults({.silent = true});
    gateway.restart();
    // Pressed when the unanswered refresh is under way, shortly before the connection is given up.
    const auto registers = gateway.received("REGISTER").size();
    ASSERT_TRUE(eventually([&] { return gateway.received("REGISTER").size() > registers; }, kRefreshPatience));
    panel.tap(kDoorButton);
    panel.tap(kDoorButton);
    panel.await(kConnectionState, ConnectionState::ConnectionLost);

    gateway.setFaults({});
    awaitConnected(kRefreshPatience);
    gateway.awaitIdle();
    EXPECT_EQ(gateway.doorOpenings(), 0U);
    expectDoorOpenerWorks();
    accept(ring());
}

TEST_F(GatewayConnection, ComesBackWhenTheNetworkGoesDuringACallAndReturns)
{
    connect();
    const auto call = ring();
    accept(call);

    gateway.setLinkUp(false);
    panel.client.setIpAddress("0.0.0.0");
    panel.await(kConnectionState, ConnectionState::ConnectionLost);
    EXPECT_TRUE(eventually(areMediaReleased));

    gateway.setLinkUp(true);
    panel.client.setIpAddress(kPanelAddress);
    awaitConnected();
    EXPECT_TRUE(call.microphoneFallsSilent());
    expectDoorOpenerWorks();
    const Ear bell = panel.hardware.listen("ringdevice");
    const auto next = ring();
    EXPECT_TRUE(bell.awaitTone(melodyHz(3)));
    accept(next);
    EXPECT_TRUE(gateway.isRegistered());
}

TEST_F(GatewayConnection, ANewSessionIsRegisteredOnlyOnceItsOwnLoadIsServed)
{
    const std::pair<const char*, std::function<void()>> interruptions[] = {
        {"the network drops and returns",
         [this] {
             panel.client.setIpAddress("0.0.0.0");
             panel.await(kConnectionState, ConnectionState::ConnectionLost);
             panel.client.setIpAddress(kPanelAddress);
         }},
        {"a logout and a login",
         [this] {
             request("0");
             request("1");
         }},
    };
    connect();
    for (const auto& [name, interrupt] : interruptions) {
        SCOPED_TRACE(name);
        const auto loads = gateway.requests(Request::Get, kForwardings).size();
        gateway.announce(Event::ConfigurationChanged);
        gateway.awaitRequest(Request::Get, kForwardings, loads + 1);
        gateway.awaitIdle();
        ASSERT_EQ(panel.client.get(kDisplayState), std::to_string(static_cast<int>(Display::Configure)))
            << "the end of the load is no longer due";
        interrupt();

        const auto served = gateway.awaitRequest(Request::Get, kForwardings, loads + 2);
        const auto registered = panel.client.awaitWrite(kConnectionState, "3");
        ASSERT_TRUE(registered);
        EXPECT_GT(std::chrono::duration<double>(registered->time - served.time).count(), 0)
            << "seconds from the request of the load's last list to the registration";
        panel.await(kDisplayState, Display::Idle);
    }
}

TEST_F(GatewayConnection, ADoorCallDuringADisconnectIsRefusedAtOnceAndHoldsNothingBack)
{
    connect();
    // The gateway's side of the request's exchange stays away until the disconnect has begun.
    gateway.setFaults({.drop = [](const SipMessage& message) { return message.body.starts_with("02"); }});
    const auto sent = gateway.received("MESSAGE").size();
    gateway.announce(Event::RingTonesChanged);
    ASSERT_TRUE(eventually([&] { return gateway.received("MESSAGE").size() > sent; }));
    request("0");
    panel.await(kConnectionState, ConnectionState::Unregistering);

    const auto call = gateway.ring("Entrance");
    EXPECT_EQ(call.awaitRefusal(), 603);
    EXPECT_FALSE(call.progress().rang);
    gateway.setFaults({});
    gateway.awaitUnregistered();
    panel.await(kConnectionState, ConnectionState::Unregistered);
    EXPECT_THAT(panel.client.writesTo(kDisplayState),
                Not(Contains(std::to_string(static_cast<int>(Display::IncomingDoorCall)))));
}

TEST_F(GatewayConnection, RingsWithAStoredMelodyWhenTheGatewayServesNone)
{
    panel.root.write("/opt/userdata/ruv/wav/7.wav", toneWav(melodyHz(7)));
    gateway.setMelodyFaults({.list = ""});
    connect();

    const Ear bell = panel.hardware.listen("ringdevice");
    ring();
    EXPECT_TRUE(bell.awaitTone(melodyHz(7)));
}

TEST_F(GatewayConnection, AHeldMelodyDownloadHoldsUpNeitherTheNextLoadNorADoorCall)
{
    connect();
    gateway.setMelodyFaults({.holdsList = true});
    gateway.announce(Event::ConfigurationChanged);
    panel.await(kDisplayState, Display::Configure);
    panel.await(kDisplayState, Display::Idle);
    ASSERT_TRUE(eventually([&] { return listRequests() == 2; }));

    // A second load while the first hangs.
    gateway.announce(Event::ConfigurationChanged);
    panel.await(kDisplayState, Display::Configure);
    panel.await(kDisplayState, Display::Idle);
    const auto call = gateway.ring("Entrance");
    panel.await(kDisplayState, Display::IncomingDoorCall, kAtOnce);
    call.awaitRinging(kAtOnce);
    EXPECT_EQ(listRequests(), 2);

    // The load asked for meanwhile follows the held one.
    gateway.setMelodyFaults({});
    EXPECT_TRUE(eventually([&] { return listRequests() == 3; }));
}

TEST_F(GatewayConnection, DirectIpModeWithAutoAnswerTakesACallWithoutRegistering)
{
    panel.store(ruv::keys::DIRECT_IP_CALL, "1");
    panel.store(ruv::keys::TEST_MODE_AUTO_ANSWER, "1");
    start();
    panel.connect();

    const auto call = ring();
    call.awaitAnswered();
    EXPECT_TRUE(call.hearsMicrophone());
    EXPECT_TRUE(panel.hardware.awaitMovingPicture());

    // There is no channel to the gateway, which must not block the button.
    panel.tap(kDoorButton);
    panel.tap(kDoorButton);
    EXPECT_TRUE(
        eventually([&] { return panel.doorbridge().output().find("action command failed") != std::string::npos; }));
    EXPECT_THAT(gateway.received("REGISTER"), testing::IsEmpty());
}

/// What a client shows of the configuration: the menu's parameters and the buttons' icons and labels, by data point.
using Look = std::map<std::string, std::string>;

struct Loss {
    const char* item;
    Faults::SilentGet get;
    bool atLogin = false; ///< else at the first load
};

void PrintTo(const Loss& loss, std::ostream* out)
{
    *out << loss.item;
}

class LostAnswer : public testing::TestWithParam<Loss>, public Installation {
protected:
    void request(const std::string& text) { panel.client.set(ruv::CONNECTION_REQUEST_DATAPOINT, text); }

    void loadWith(bool loss)
    {
        if (loss)
            gateway.setFaults({.silentGet = GetParam().get});
        request("1");
        awaitConnected();
    }

    Look look()
    {
        Look shown;
        for (const auto& [set, entries] : panel.client.parameterSets(ruv::MENU_CHANNEL)) {
            for (const auto& [key, value] : entries)
                shown[fmt::format("{} {}", set, key)] = value;
        }
        for (const auto button : {kCameraButton, kCallButton, kFavoriteOne, kFavoriteTwo, kMuteButton, kDoorButton}) {
            for (const auto offset : {ruv::kButtonIconOffset, ruv::kButtonLabelOffset})
                shown[std::to_string(button + offset)] = panel.client.get(button + offset);
        }
        return shown;
    }

    /// Once the forwardings' status and the camera button's idle icon are out, nothing more is to come.
    Look settledLook()
    {
        constexpr int kCameraOffIcon = 3;
        panel.await(ruv::FORWARDINGS_ACTIVE_DATAPOINT, "1");
        EXPECT_TRUE(panel.client.awaitValue(iconOf(kCameraButton), std::to_string(kCameraOffIcon)));
        gateway.awaitIdle();
        return look();
    }
};

// The attempt whose answer was lost is repeated behind all the others, the forwardings included.
TEST_P(LostAnswer, ShowsWhatALoadWithoutLossShows)
{
    const Loss& loss = GetParam();
    // Key 2 switches the active forwarding of the back door.
    gateway.change([](Building& building) { building.favouriteKeys[2] = {4, "32-52"}; });
    start();
    loadWith(!loss.atLogin);
    const Look first = settledLook();

    request("0");
    panel.await(kConnectionState, ConnectionState::Unregistered);
    loadWith(loss.atLogin);
    Look second;
    EXPECT_TRUE(eventually([&] { return (second = look()) == first; }));
    EXPECT_THAT(second, testing::ContainerEq(first));
    EXPECT_THAT(first,
                Contains(Pair(std::to_string(ruv::FAVORITE_TWO_CHANNEL + ruv::kButtonLabelOffset), "To the office")));
    EXPECT_THAT(first, Contains(Pair("Forwardings 32", HasSubstr("To the office"))));

    const auto gets = gateway.requests(Request::Get, loss.get.list);
    EXPECT_EQ(std::ranges::count(gets, loss.get.parameter, &Request::parameter), 3);
}

const Loss kLosses[] = {
    {"Cameras", {kCameras}},
    {"RingTones", {kRingTones}},
    {"BellButtons", {kBellButtons}},
    {"BellButtonsAfterTwo", {kBellButtons, 1, 2}},
    {"DoorOpenerAutomatic", {kDoorOpenerAutomatic}},
    {"DoorStations", {kDoorStations}},
    {"Actions", {kActions}},
    {"CurrentCamera", {kCurrentCamera}},
    {"FavouriteKeyOne", {kFavouriteKey, 1}},
    {"FavouriteKeyTwo", {kFavouriteKey, 2}},
    {"HomeStations", {kHomeStations}},
    {"Forwardings", {kForwardings}},
    {"BellButtonsAtALogin", {kBellButtons, 1, 2}, true},
};

INSTANTIATE_TEST_SUITE_P(OfTheFirstGet, LostAnswer, testing::ValuesIn(kLosses),
                         [](const testing::TestParamInfo<Loss>& info) { return std::string(info.param.item); });

TEST(Mode, AnUnknownOneIsRefused)
{
    Process doorbridge({buildPath("bin/doorbridge")}, {"DOORBRIDGE_MODE=real"});
    EXPECT_EQ(doorbridge.awaitExit(), 2);
    EXPECT_THAT(doorbridge.output(), HasSubstr("DOORBRIDGE_MODE must be"));
}

} // namespace
