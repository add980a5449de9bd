#include "statemachine/doorbridgestm.h"

#include "doorbridge.h"
#include "isessioneventfactory.h"
#include "rtp/gst_audio_bins.h"
#include "rtp/gst_gain_control.h"
#include "statemachine/fake_factory.h"
#include "statemachine/test_flags.h"
#include "support/fake_device_stack.h"
#include "support/fake_session.h"
#include "support/manual_dispatcher.h"
#include "support/temp_root.h"
#include "support/trace_capture.h"
#include "zubchannels/datapoints.h"

#include <gmock/gmock.h>

namespace {

using namespace ruv;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

/// The whole tree of gateway mode under the main object. The test plays the device stack and the sessions.
class GatewayLogic : public testing::Test, public test::FakeFactory {
protected:
    GatewayLogic()
    {
        settings() = {{"IpAddress", "192.0.2.1"}, {"Username", "panel"}, {"Password", "secret"}};
        stack.ipAddress = "192.0.2.2";
        makeSession = [this](const std::string& user, const std::string& password, const std::string& address) {
            logins.push_back(user + ":" + password + "@" + address);
            session = std::make_shared<test::FakeSession>();
            session->registerId = static_cast<int>(logins.size());
            return session;
        };
    }

    ~GatewayLogic() override { directIpCall = testModeAutoAnswer = false; }

    std::unique_ptr<kelo::plex::StateMachine> createLogic(Doorbridge* context, kelo::IDispatcher* loop) override
    {
        return std::make_unique<DoorbridgeLogic>(context, loop);
    }

    std::unique_ptr<kelo::IDeviceStackClient> createDeviceStackClient(kelo::IDispatcher*) override
    {
        return std::move(m_stack);
    }

    test::FakeDeviceStack::Texts& settings() { return stack.appValues["doorbridge"]; }

    void start()
    {
        program.emplace(dispatcher);
        dispatcher.run();
    }

    void request(const std::string& text)
    {
        stack.write(CONNECTION_REQUEST_DATAPOINT, text);
        dispatcher.run();
    }

    template <class Callback, class... Arguments>
    void sessionReports(const Callback& callback, Arguments... arguments)
    {
        callback(arguments...);
        dispatcher.run();
    }

    void acceptRegistration()
    {
        sessionReports(session->onSuccess);
        sessionReports(session->onUpdateRegistration);
    }

    void finishConfiguration()
    {
        session->eventFactory->startConfigure();
        session->eventFactory->endConfigure();
        dispatcher.advance(1000ms);
    }

    void connect()
    {
        start();
        request("1");
        acceptRegistration();
        finishConfiguration();
        session->takeLog();
        stack.writes.clear();
    }

    void confirmUnregistration()
    {
        sessionReports(session->onUnregistered);
        dispatcher.advance(1000ms);
    }

    void changeAddress(const std::string& address)
    {
        stack.ipAddress = address;
        stack.reportConfiguration(0, "Network");
        dispatcher.run();
    }

    void editMetadata(const std::string& key, const std::string& value)
    {
        stack.metadata[CONNECTION_CHANNEL][key] = value;
        stack.reportConfiguration(CONNECTION_CHANNEL);
        dispatcher.run();
    }

    /// Whether the ready machine is active, and on the newest session.
    bool takesCalls()
    {
        session->takeLog();
        auto call = std::make_shared<test::FakeCall>();
        call->state = IBaseCall::INVITE;
        session->eventFactory->incomingButtonCall(call);
        dispatcher.run();
        return call->stateCallback != nullptr;
    }

    std::vector<std::string> states() const { return stack.writesTo(CONNECTION_STATE_DATAPOINT); }
    std::vector<std::string> results() const { return stack.writesTo(CONNECTION_STATUS_DATAPOINT); }

    test::TempRoot root;
    test::ManualDispatcher dispatcher;
    std::unique_ptr<test::FakeDeviceStack> m_stack = std::make_unique<test::FakeDeviceStack>(dispatcher);
    test::FakeDeviceStack& stack = *m_stack;
    std::shared_ptr<test::FakeSession> session; ///< the newest
    std::vector<std::string> logins;
    std::optional<Doorbridge> program;
};

TEST_F(GatewayLogic, RegistersOnlyOnRequestThenRefreshesEveryTwentySeconds)
{
    start();
    dispatcher.advance(1min);
    EXPECT_EQ(stack.metadata[CONNECTION_CHANNEL]["Username"], "panel");
    EXPECT_THAT(logins, IsEmpty());

    request("1");
    EXPECT_THAT(logins, ElementsAre("panel:secret@192.0.2.1"));
    acceptRegistration();
    dispatcher.advance(30s);
    EXPECT_THAT(session->takeLog(), ElementsAre("doRegister()", "loadAllConfigurations()"));

    finishConfiguration();
    EXPECT_THAT(states(), ElementsAre("1", "2", "3"));
    sessionReports(session->onUpdateRegistrationTimeout);
    sessionReports(session->onUpdateRegistrationTimeout);
    dispatcher.advance(29s);
    EXPECT_THAT(session->takeLog(),
                ElementsAre("handleRegistrationTimeout(1)", "refreshRegistration()", "refreshRegistration()"));
    EXPECT_THAT(stack.writesTo(CONFIG_MODE_DATAPOINT), ElementsAre("1", "0"));
    EXPECT_TRUE(takesCalls());

    program.reset();
    EXPECT_EQ(session->eventFactory, nullptr);
}

TEST_F(GatewayLogic, OnlyATimeOutIsRetriedAndARepeatedReasonIsPublishedOnce)
{
    start();
    editMetadata("Password", "");
    request("1");
    editMetadata("Password", "other");
    for (const auto failure : {FAILURE_TIMEOUT, FAILURE_TIMEOUT, FAILURE_WRONG_CREDENTIALS}) {
        sessionReports(session->onFailure, failure);
        dispatcher.advance(5000ms);
    }
    dispatcher.advance(10min);
    EXPECT_EQ(logins.size(), 3U);

    editMetadata("Password", "secret");
    sessionReports(session->onFailure, FAILURE_REFUSED);
    EXPECT_THAT(results(), ElementsAre("2", "4", "3", "5"));
    EXPECT_EQ(settings()["Password"], "secret");
}

TEST_F(GatewayLogic, ConnectRequestWhileTheSettingsAreStillReadIsKept)
{
    stack.RegisterValueChanged(CONNECTION_STATE_DATAPOINT, [this](auto, auto, const std::string& state, auto) {
        if (state == "1")
            stack.OnWriteValue(CONNECTION_REQUEST_DATAPOINT, "1");
    });
    start();
    EXPECT_THAT(logins, ElementsAre("panel:secret@192.0.2.1"));
}

TEST_F(GatewayLogic, DisconnectWaitsForTheRegistrationUnlessThatFails)
{
    start();
    request("1");
    request("0");
    sessionReports(session->onFailure, FAILURE_REFUSED);
    request("1");
    acceptRegistration();
    finishConfiguration();
    EXPECT_EQ(states().back(), "3");

    request("0");
    request("1");
    confirmUnregistration();
    request("0");
    acceptRegistration();
    finishConfiguration();
    EXPECT_EQ(states().back(), "4");
    EXPECT_FALSE(takesCalls());
    confirmUnregistration();
    EXPECT_EQ(states().back(), "1");
    EXPECT_EQ(results().back(), "1");
    EXPECT_EQ(session.use_count(), 1);
}

TEST_F(GatewayLogic, ComesBackAfterALostGatewayAndUnregistersWithoutOne)
{
    connect();
    sessionReports(session->onConnectionLost);
    dispatcher.advance(20s);
    sessionReports(session->onReconnect);
    EXPECT_THAT(session->takeLog(), ElementsAre("refreshRegistration()", "loadAllConfigurations()"));
    EXPECT_TRUE(takesCalls());

    request("0");
    sessionReports(session->onConnectionLost);
    dispatcher.advance(1000ms);
    EXPECT_THAT(states(), ElementsAre("5", "3", "4", "1"));
}

TEST_F(GatewayLogic, WorksOnANewSessionOnceTheNetworkIsBack)
{
    connect();
    const auto old = session;
    changeAddress("0.0.0.0");
    EXPECT_THAT(old->log, ElementsAre("doUnregister()", "lockForDismission()"));

    changeAddress("192.0.2.7");
    sessionReports(old->onFailure, FAILURE_REFUSED);
    acceptRegistration();
    finishConfiguration();
    EXPECT_THAT(states(), ElementsAre("5", "1", "2", "3"));
    EXPECT_EQ(old.use_count(), 1);
    EXPECT_TRUE(takesCalls());

    changeAddress("192.0.2.8");
    EXPECT_THAT(session->log, ElementsAre("setLocalIp(192.0.2.8)", "doUnregister()"));
    confirmUnregistration();
    EXPECT_EQ(logins.size(), 3U);
}

TEST_F(GatewayLogic, TheEndOfALoadCountsOnlyForItsOwnSession)
{
    const std::pair<const char*, std::function<void()>> interruptions[] = {
        {"the network drops and returns",
         [this] {
             changeAddress("0.0.0.0");
             changeAddress("192.0.2.2");
         }},
        {"a logout and a login",
         [this] {
             request("0");
             request("1");
             confirmUnregistration();
         }},
    };
    connect();
    for (const auto& [name, interrupt] : interruptions) {
        SCOPED_TRACE(name);
        const auto old = session;
        old->eventFactory->startConfigure();
        old->eventFactory->newCameraElement(1, "Porch");
        old->eventFactory->endConfigure();
        interrupt();
        ASSERT_NE(session, old);
        acceptRegistration();
        stack.writes.clear();

        dispatcher.advance(1000ms);
        EXPECT_THAT(states(), IsEmpty()) << "the old session's end of its load";
        finishConfiguration();
        EXPECT_THAT(states(), ElementsAre("3"));
    }
}

TEST_F(GatewayLogic, FailedConfigurationIsLoadedAgainAfterTwoMinutes)
{
    start();
    request("1");
    acceptRegistration();
    session->eventFactory->getConfigurationFailed(true);
    finishConfiguration();
    dispatcher.advance(119999ms);
    EXPECT_EQ(states().back(), "3");
    dispatcher.advance(1ms);
    confirmUnregistration();
    EXPECT_EQ(logins.size(), 2U);
}

TEST_F(GatewayLogic, FourthRefreshEntersAReadyMachineThatACheckHasLeft)
{
    start();
    request("1");
    acceptRegistration();
    editMetadata("Username", "panel");
    finishConfiguration();
    for (int refresh = 0; refresh < 4; ++refresh) {
        EXPECT_FALSE(takesCalls());
        sessionReports(session->onRegistrationRefreshed);
    }
    EXPECT_THAT(session->log, ElementsAre("loadAllConfigurations()")) << "nothing rings without the melody list";
    EXPECT_TRUE(takesCalls());
}

TEST_F(GatewayLogic, RefusedApplicationEndsTheMainChain)
{
    const test::TraceCapture trace(Trace::Info);
    stack.errorCode = 9;
    start();
    EXPECT_EQ(trace.count("fatal error:, description = registration failed"), 1);
    EXPECT_THAT(states(), IsEmpty());
}

TEST_F(GatewayLogic, ReadsTestFlagsStrictlyAndGainSettingsMemberByMember)
{
    const test::TraceCapture trace(Trace::Info);
    settings()["TestModeAutoAnswer"] = "1";
    settings()["DirectIPCall"] = "1 ";
    settings()["GainControlParameters"] = R"({"ThresholdLevel":" 0.25x","LevelDetectTime":"80","AttackTimeBase":20,
        "DecayTimeBase":"-5","HangoverTime":"soon","AttackLut":["0.9","x",1,"0.5"],"Logging":"-3"})";
    start();

    EXPECT_TRUE(testModeAutoAnswer);
    EXPECT_FALSE(directIpCall);
    EXPECT_EQ(audio::GstGainControl::getParameters(),
              (audio::GainControlParameters{
                  .threshold = 0.25, .decayTimeBase = -5, .attackLut = {0.9, 0.5}, .decayLut = {}}));
    EXPECT_EQ(GstRxAudioBin::sLevelDetectTime, 80);
    EXPECT_EQ(trace.count("| stod|") + trace.count("| stoul|"), 3);
}

} // namespace
