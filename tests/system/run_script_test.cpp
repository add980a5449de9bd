#include "gateway/simulated_gateway.h"
#include "system/panel.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <csignal>

namespace {

using namespace test;
using testing::HasSubstr;
using testing::IsEmpty;

class RunScript : public testing::Test {
protected:
    // The script has to find the stand-ins by itself, so no `Hardware` sets the environment.
    static Process launch(const std::string& option = {})
    {
        return Process({"sh", "-c", "unset DISPLAY WAYLAND_DISPLAY; exec \"$0\" " + option, sourcePath("run.sh")},
                       {"PANEL_BUILD=" + buildPath("").string(), "PANEL_RECORD=1", "PANEL_SPEAKER="});
    }

    void TearDown() override
    {
        for (const std::string program : {"devlinkd", "doorbridge", "callbook"}) {
            const std::string log = root.read("/var/log/" + program + ".log");
            EXPECT_FALSE(hasSanitizerReport(log)) << log;
        }
    }

    TempRoot root;
};

TEST_F(RunScript, TheConsoleTakesACallAndQuitsLeavingNothingBehind)
{
    Process script = launch();
    const auto type = [&](const std::string& command, const char* reply) {
        script.writeInput(command + "\n");
        return script.awaitOutput(reply);
    };
    const Ear bell("ringdevice");
    ASSERT_TRUE(script.awaitOutput("camera button: show picture"));

    EXPECT_TRUE(type("call", "is disabled just now"));
    ASSERT_TRUE(type("ring", "call button: accept"));
    EXPECT_TRUE(bell.awaitTone(media::kRingtones[0].hertz));
    ASSERT_TRUE(type("call", "display: talking to the door"));
    EXPECT_TRUE(type("menu", "Cameras:2  Garden"));
    EXPECT_TRUE(type("menu Cameras 2", "A choice has a colon"));
    EXPECT_TRUE(type("menu Cameras:2", "camera number: 2"));
    EXPECT_TRUE(type("knock", "Unknown command"));

    script.writeInput("quit\n");
    EXPECT_EQ(script.awaitExit(), 0);
    EXPECT_THAT(runningPrograms(), IsEmpty());
    EXPECT_THAT(script.output(), testing::Not(HasSubstr("shutting down")));
    EXPECT_THAT(root.read("/var/log/doorbridge.log"), HasSubstr("shutting down"));
}

TEST_F(RunScript, WithoutConsoleItIsReadyButNotConnectedUntilASignalEndsIt)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        Process script = launch("--no-console");
        ASSERT_TRUE(script.awaitOutput("ready\n"));
        Client client;
        EXPECT_EQ(client.get(ruv::CONNECTION_REQUEST_DATAPOINT), "0");
        client.set(ruv::CONNECTION_REQUEST_DATAPOINT, "1");
        EXPECT_TRUE(client.awaitWrite(kConnectionState, "3"));

        script.signal(signal);
        EXPECT_EQ(script.awaitExit(), 0);
        EXPECT_EQ(script.output(), "ready\n");
        EXPECT_THAT(runningPrograms(), IsEmpty());
    }
}

TEST_F(RunScript, InGatewayModeItTakesTheLoginFromStandardInput)
{
    setenv("DOORBRIDGE_MODE", "gateway", 1);
    gateway::SimulatedGateway building;
    Process script = launch();
    ASSERT_TRUE(script.awaitOutput("Commands:"));
    Client client;

    Process devlink({buildPath("bin/devlink"), "request", "-"});
    devlink.writeInput(fmt::format(R"({{"command":"SetConfiguration","object":{{"id":"500001","metadata":[
        {{"key":"IpAddress","value":"{}"}}, {{"key":"Username","value":"{}"}}, {{"key":"Password","value":"{}"}}]}}}})",
                                   gateway::kGatewayAddress, gateway::kUser, gateway::kPassword));
    devlink.closeInput();
    EXPECT_EQ(devlink.awaitExit(), 0);
    EXPECT_THAT(devlink.output(), testing::Not(HasSubstr(gateway::kPassword)));
    ASSERT_TRUE(client.awaitWrite(kConnectionState, "3"));

    building.ring("Entrance").awaitRinging();
    EXPECT_TRUE(script.awaitOutput("display: the door is calling"));
    script.signal(SIGINT);
    EXPECT_EQ(script.awaitExit(), 0);
    EXPECT_THAT(runningPrograms(), IsEmpty());
}

TEST_F(RunScript, ASecondCopyAndATakenPortAreRefusedAndAKilledScriptTakesItsProgramsAlong)
{
    Process first = launch("--no-console");
    ASSERT_TRUE(first.awaitOutput("ready\n"));

    Process second = launch();
    EXPECT_EQ(second.awaitExit(), 1);
    EXPECT_THAT(second.output(), HasSubstr("already running"));

    const TempRoot otherRoot;
    Process third = launch();
    EXPECT_EQ(third.awaitExit(), 1);
    EXPECT_THAT(third.output(), HasSubstr("8182"));
    EXPECT_EQ(runningPrograms().size(), 3U);

    first.signal(SIGKILL);
    EXPECT_TRUE(eventually([] { return runningPrograms().empty(); }));
}

} // namespace
