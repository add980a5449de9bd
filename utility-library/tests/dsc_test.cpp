#include "request_root.h"
#include "support/fake_device_stack.h"
#include "support/manual_dispatcher.h"

#include <gmock/gmock.h>

namespace {

using namespace kelo::dsc::event;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using Error = kelo::IDeviceStackClient::Error;
using Write = test::FakeDeviceStack::Write;

struct DeviceStackMachine : testing::Test {
    DeviceStackMachine()
    {
        root.start();
        dispatcher.run();
    }

    void send(const kelo::plex::Event& event, int answerCode = 0)
    {
        stack.errorCode = answerCode;
        root.dispatchEvent(event);
        dispatcher.run();
        stack.errorCode = 0;
    }

    void setReady(bool ready)
    {
        stack.setReady(ready);
        dispatcher.run();
    }

    test::ManualDispatcher dispatcher;
    test::FakeDeviceStack stack{dispatcher};
    test::RequestRoot root{dispatcher, stack};
};

TEST_F(DeviceStackMachine, HoldsOnlyPlainWritesBackUntilReady)
{
    setReady(false);
    send(SetValue(1, "a"));
    send(SetValue(1, "b", false));
    send(SetValueTunneling(2, "c"));
    send(SetAppValue("app", "key", "d"));
    EXPECT_THAT(stack.writes, ElementsAre(Write{2, "c"}));
    EXPECT_EQ(stack.appValues["app"]["key"], "d");

    setReady(true);
    setReady(true);
    EXPECT_THAT(stack.writes, ElementsAre(Write{2, "c"}, Write{1, "a"}, Write{1, "b", false}));
}

TEST_F(DeviceStackMachine, RetriesAWriteEveryQuarterSecondWhileTheFailureIsTransient)
{
    send(SetValue(1, "a", false), 1);
    for (const int code : {2, 3, 0}) {
        const auto attempts = stack.writes.size();
        stack.errorCode = code;
        dispatcher.advance(249ms);
        EXPECT_EQ(stack.writes.size(), attempts);
        dispatcher.advance(1ms);
    }
    dispatcher.advance(1min);
    EXPECT_EQ(stack.writes, std::vector(4, Write{1, "a", false}));
    EXPECT_THAT(root.fatalErrors, IsEmpty());
}

TEST_F(DeviceStackMachine, RetryOfATunnelingWriteWaitsForReadiness)
{
    setReady(false);
    send(SetValueTunneling(1, "a"), 3);
    dispatcher.advance(1s);
    EXPECT_THAT(stack.values, IsEmpty());
    setReady(true);
    EXPECT_EQ(stack.values[1], "a");
}

TEST_F(DeviceStackMachine, RetryNeverOverwritesANewerWrite)
{
    for (const unsigned long id : {1, 2, 3})
        send(SetValue(id, "old"), 3);
    send(SetValue(1, "new"));
    setReady(false);
    send(SetValue(2, "held back"));
    dispatcher.advance(1s);
    setReady(true);

    EXPECT_THAT(stack.writesTo(1), ElementsAre("old", "new"));
    EXPECT_THAT(stack.writesTo(2), ElementsAre("old", "held back"));
    EXPECT_THAT(stack.writesTo(3), ElementsAre("old", "old"));
}

TEST_F(DeviceStackMachine, OtherFailuresWithoutACallbackAreFatalAndKeepThePasswordOut)
{
    send(SetValue(5, "v"), -1);
    send(SetValue(5, "v"), 4);
    send(SetAppValue("app", "Password", "secret"), 1);
    send(SetParameter(5, "set", "key", "v"), 1);
    send(SetMetadata(5, "Password", "secret"), 1);
    stack.answerRequest = [](const std::string& request) { return request; };
    send(StartRequest("plain"), 2);
    send(StartRequest(R"({"key":"Password","value":"secret"})"), 2);

    EXPECT_THAT(root.fatalErrors, ElementsAre("setValue error refused error code: -1, id = 5, urn = , value = v",
                                              "setValue error refused error code: 4, id = 5, urn = , value = v",
                                              "setAppValue error, response = *** error-code = refused",
                                              testing::StartsWith("setParameter error, response = {"),
                                              "setMetadata error, response = *** error-code = refused",
                                              "request error, response = plain error-code = refused",
                                              "request error, response = *** error-code = refused"));
}

TEST_F(DeviceStackMachine, ASenderWithACallbackHandlesItsOwnFailure)
{
    std::vector<int> codes;
    const auto note = [&](const auto&... results) {
        codes.push_back(std::get<const Error&>(std::tie(results...)).GetCode());
    };
    send(SetValue(1, "a", true, note), 1);
    send(SetValueTunneling(2, "b", note), 2);
    send(SetAppValue("app", "key", "v", note), 3);
    send(SetMetadata(1, "key", "v", note), 4);
    send(StartRequest("{}", note), 5);
    send(GetValue(1, note), 6);
    send(GetAppValue("app", "key", note), 7);
    send(GetMetadata(1, "key", note), 8);
    dispatcher.advance(1s);

    EXPECT_THAT(codes, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_THAT(stack.writes, ElementsAre(Write{1, "a", false}, Write{2, "b", false}));
    EXPECT_THAT(root.fatalErrors, IsEmpty());
}

} // namespace
