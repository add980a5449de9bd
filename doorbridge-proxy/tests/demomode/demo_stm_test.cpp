#include "demomode/demo_stm.h"

#include "demomode/demo_factory.h"
#include "doorbridge.h"
#include "statemachine/connection/connection_events.h"
#include "statemachine/machine_rig.h"
#include "support/temp_root.h"
#include "support/trace_capture.h"

namespace {

using namespace std::chrono_literals;
using namespace ruv;
using kelo::plex::Event;
using testing::ElementsAre;
using testing::IsEmpty;

/// The demonstration's root machine, noting the events that the application object sends it.
struct WatchedRoot : demo::state::DemoStm {
    using DemoStm::DemoStm;

    State* processEvent(const Event& event, bool reportUnhandled) override
    {
        if (const auto* address = dynamic_cast<const connection::event::NetworkIpAddress*>(&event))
            addresses.push_back(address->m_address);
        projectChanges += typeid(event) == typeid(event::ProjectChanged);
        return DemoStm::processEvent(event, reportUnhandled);
    }

    std::vector<std::string> addresses;
    int projectChanges = 0;
};

/// The application object and the whole demonstration, on a fake device stack and without media.
class DemoApplication : public testing::Test, public test::FakeFactory {
protected:
    std::unique_ptr<kelo::plex::StateMachine> createLogic(Doorbridge* context, kelo::IDispatcher* executor) override
    {
        auto machine = std::make_unique<WatchedRoot>(context, executor);
        logic = machine.get();
        return machine;
    }

    std::unique_ptr<kelo::IDeviceStackClient> createDeviceStackClient(kelo::IDispatcher*) override
    {
        return std::move(ownedStack);
    }

    void start()
    {
        application.emplace(dispatcher);
        dispatcher.run();
    }

    void request(const std::string& text)
    {
        stack.write(CONNECTION_REQUEST_DATAPOINT, text);
        dispatcher.advance(1s);
    }

    test::TempRoot files;
    test::TraceCapture trace{Trace::Warn};
    test::ManualDispatcher dispatcher;
    std::unique_ptr<test::FakeDeviceStack> ownedStack = std::make_unique<test::FakeDeviceStack>(dispatcher);
    test::FakeDeviceStack& stack = *ownedStack;
    WatchedRoot* logic = nullptr;
    std::optional<Doorbridge> application;
};

TEST_F(DemoApplication, RegistersOnceAndPublishesTheUserInterfaceOnlyOnRequest)
{
    start();
    request("0");
    EXPECT_THAT(stack.registrations, ElementsAre("doorbridge/field/1"));
    EXPECT_TRUE(stack.isEnabled(CONNECTION_CHANNEL));
    EXPECT_FALSE(stack.isEnabled(DISPLAY_CHANNEL));
    EXPECT_THAT(stack.writes, IsEmpty());

    request("1");
    EXPECT_THAT(stack.writesTo(CONNECTION_STATE_DATAPOINT), ElementsAre("3", "3"));
    for (const unsigned long channel : {500100, 500200, 500400, 500500, 500600, 500700, 500800, 500900, 501000})
        EXPECT_TRUE(stack.isEnabled(channel)) << channel;

    stack.writes.clear();
    request("0");
    request("1");
    using Write = test::FakeDeviceStack::Write;
    EXPECT_THAT(stack.writes, ElementsAre(Write{500004, "0"}, Write{500003, "3"}));
}

TEST_F(DemoApplication, ARefusedRegistrationPublishesNothingAndTheProgramRunsOn)
{
    stack.errorCode = 9;
    start();

    EXPECT_EQ(trace.count("description = registration failed"), 1);
    EXPECT_FALSE(stack.isEnabled(CONNECTION_CHANNEL));
    EXPECT_FALSE(dispatcher.isStopped());
}

TEST_F(DemoApplication, WithoutTheServiceItStopsUnstarted)
{
    stack.initFails = true;
    start();

    EXPECT_EQ(trace.count("initialization of ZubHandler failed"), 1);
    EXPECT_THAT(stack.registrations, IsEmpty());
    EXPECT_TRUE(dispatcher.isStopped());
}

TEST_F(DemoApplication, ProjectChangesAreReportedOnceTheStackRunsAgain)
{
    using enum kelo::IDeviceStackClient::StateChangedEvent;
    start();

    stack.reportState(Running);
    stack.reportConfiguration(0, "Project");
    stack.reportConfiguration(0, "Project");
    stack.reportState(Configuring);
    dispatcher.run();
    EXPECT_EQ(logic->projectChanges, 0);

    stack.reportState(Running);
    stack.reportState(Running);
    dispatcher.run();
    EXPECT_EQ(logic->projectChanges, 1);
}

TEST_F(DemoApplication, ANetworkChangeReportsTheAddressOfASuccessfulAnswerOnly)
{
    start();
    for (const std::string answer : {
             R"({"response":{"error":{"code":"0"},"deviceConfig":{"ipc":{"IpAddress":"10.0.0.7"}}}})",
             R"({"response":{"error":{"code":0},"deviceConfig":{"ipc":{"IpAddress":"10.0.0.8"}}}})",
             R"({"response":{"error":{"code":"0"}}})",
             R"({"response":[]})",
             "not JSON",
             "",
         }) {
        stack.answerRequest = [&](const std::string&) { return answer; };
        stack.reportConfiguration(0, "Network");
        dispatcher.run();
    }

    EXPECT_EQ(stack.requests.at(0), R"({"command":"GetDeviceConfig","ipc":"true"})");
    EXPECT_THAT(logic->addresses, ElementsAre("10.0.0.7", ""));
}

TEST(DemoFactoryDeathTest, ASessionEndsTheProcessWithStatus1)
{
    EXPECT_EXIT(RuvDemoFactory().createSession(true), testing::ExitedWithCode(1), "");
}

} // namespace
