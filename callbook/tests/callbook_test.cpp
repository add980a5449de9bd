#include "foreign_server.h"
#include "frames.h"
#include "support/service.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <csignal>

namespace {

using namespace test;
using namespace std::chrono_literals;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

class CallBook : public testing::Test {
protected:
    CallBook()
    {
        for (const char* common : {"IP", "PORT", "USERNAME", "PASSWORD", "LOG_LEVEL"})
            unsetenv(common);
    }

    static Process launch(std::vector<std::string> options, const std::vector<std::string>& environment = {})
    {
        options.insert(options.begin(), buildPath("bin/callbook"));
        return Process(options, environment);
    }

    TempRoot root;
};

TEST_F(CallBook, FollowsTheServiceThroughItsDeathAndEndsWithItsShutdown)
{
    Service service;
    Process callbook = launch({"--log-enable-console"});
    ASSERT_TRUE(callbook.awaitOutput(R"(Channel: urn:zub:chn:000000000001:Call-Book, ChannelParameters { status: "", )"
                                     "number: 3, interval: 0 }"));
    EXPECT_THAT(callbook.output(), Not(HasSubstr("|DEBUG|")));
    {
        Client client;
        client.request(R"({"command":"SetDeviceConfig","ipc":{"SyslogSeverity":"7"}})");
        client.request(R"({"command":"SetConfiguration","object":{"urn":"Call-Book","parameters":[
            {"set":"s","key":"status","value":"TRUE"}, {"set":"s","key":"number","value":"5"},
            {"set":"s","key":"interval","value":"2"}, {"set":"DoorOpenerAutomatic","key":"Status","value":"off"}]}})");
    }
    const std::string parameters = R"({ status: "true", number: 5, interval: 2 }, Door Opener Automatic: "off")";
    ASSERT_TRUE(callbook.awaitOutput(parameters));
    EXPECT_THAT(callbook.output(), HasSubstr("|DEBUG|"));

    const auto killed = std::chrono::steady_clock::now();
    service.kill();
    service.start();
    ASSERT_TRUE(callbook.awaitOutput(R"(command: "RegisterApplication")"));
    EXPECT_GE(std::chrono::steady_clock::now() - killed, 10s);
    ASSERT_TRUE(eventually([&] { return occurrences(parameters, callbook.output()) == 2; }));
    EXPECT_EQ(occurrences("connect - Disconnected with error: Error in connection.", callbook.output()), 1U);

    service.process().signal(SIGTERM);
    EXPECT_EQ(callbook.awaitExit(), 0);
    EXPECT_THAT(root.read("/var/log/call-book.log"), HasSubstr("connect - We Close App ..."));
}

TEST_F(CallBook, SpeaksTheProtocolOverTlsOutlivesBadFramesAndNeverLogsItsLogin)
{
    const std::string certificate = make_certificate(root);
    ForeignServer server(certificate);
    Process callbook = launch({"--use-wss", "--username", "alice", "--log-level=7", "--log-file-size-limit=2000"},
                              {"PASSWORD=sesame", "LOG_ENABLE_CONSOLE=true", "SSL_CERT_FILE=" + certificate});
    ASSERT_TRUE(
        server.awaitOutput(R"(text {"request":{"_app_query_id":"2","command":"GetDeviceConfig","ipc":"true"}})"));
    EXPECT_THAT(server.output(), HasSubstr("open /zub/api?uiYWxpY2U6c2VzYW1l "));
    EXPECT_THAT(server.output(),
                ContainsRegex(R"(text \{"request":\{"_app_query_id":"1","applicationId":"JroCallBookApp",)"
                              R"("applicationType":"field","command":"RegisterApplication",)"
                              R"("instanceId":"[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}"\}\})"));

    server.tell("text {not json");
    server.tell(R"(text {"event":{"version":true}})");
    server.tell("text " + std::string(5000, '['));
    server.tell("fragments " + frame::device_config("7").insert(20, "|"));
    EXPECT_TRUE(server.awaitOutput(R"(text {"request":{"_app_query_id":"3","command":"GetConfiguration",)"
                                   R"("object":{"urn":"urn:zub:chn:M7:Call-Book"}}})"));
    EXPECT_EQ(occurrences("|ERROR|", callbook.output()), 3U);

    server.tell("text " + frame::object(R"(,"parameters":[["number","s","9"]])"));
    server.tell("text " + frame::response("GetAppValue"));
    EXPECT_TRUE(server.awaitOutput(R"({"key":"number","set":"MissedCallsWithPictures","value":"9"})"));

    server.tell("text " + frame::event("Shutdown"));
    ASSERT_TRUE(callbook.awaitOutput("process_shutdown_event"));
    server.tell("close");
    EXPECT_EQ(callbook.awaitExit(), 0);

    EXPECT_THAT(callbook.output(), Not(ContainsRegex("alice|sesame|YWxpY2U6c2VzYW1l")));
    EXPECT_GT(root.read("/var/log/call-book.0.log").size(), 2000U);
    EXPECT_LE(root.read("/var/log/call-book.log").size(), 2000U);
}

TEST_F(CallBook, TrustsAnUnknownCertificateOnlyWhenToldToAndHasNoLoginOfItsOwn)
{
    const ForeignServer server(make_certificate(root));
    const Process careful = launch({"--use-wss", "true", "--log-enable-console"});
    EXPECT_TRUE(careful.awaitOutput("connect - Disconnected with error: certificate verify failed"));

    const Process careless = launch({"--tls-insecure", "--username=alone", "--log-enable-console"}, {"USE_WSS=true"});
    EXPECT_TRUE(server.awaitOutput("open /zub/api 127.0.0.1:8182"));
    EXPECT_THAT(careless.output(), HasSubstr("|WARN |"));
}

TEST_F(CallBook, HelpsAndNamesTheOptionThatHasABadValue)
{
    EXPECT_THAT(run({buildPath("bin/callbook"), "--help"}), HasSubstr("PING_MONITOR_IS_ERROR_AFTER"));

    const auto expect_complaint = [](Process callbook, const std::string& option) {
        EXPECT_GT(callbook.awaitExit(), 0) << option;
        EXPECT_THAT(callbook.output(), HasSubstr(option));
    };
    for (const std::string word : {"--port=65536", "--log-file-size-limit=-1", "--use-wss=maybe", "--unknown"})
        expect_complaint(launch({word}), word.substr(0, word.find('=')));
    expect_complaint(launch({}, {"PING_MONITOR_INTERVAL=soon"}), "--ping-monitor-interval");
}

} // namespace
