#include "devicestackclient.h"

#include "dispatcher.h"
#include "request_root.h"
#include "support/manual_dispatcher.h"
#include "support/service.h"
#include "support/temp_root.h"
#include "support/trace_capture.h"
#include "zubchannelhandler.h"

#include <gmock/gmock.h>

#include <future>
#include <semaphore>

namespace {

using namespace std::chrono_literals;
using kelo::dsc::event::SetValue;
using testing::ElementsAre;
using testing::HasSubstr;
using Error = kelo::IDeviceStackClient::Error;
using Texts = test::Client::Texts;

/// The program's client and a user's, both connected to the real service.
struct DeviceStack : testing::Test {
    void SetUp() override { ASSERT_FALSE(client.Init()); }

    /// A callback of any kind that notes its arguments; an error appears as its code.
    auto note()
    {
        return [this, dispatcherThread = std::this_thread::get_id()](const auto&... arguments) {
            EXPECT_EQ(std::this_thread::get_id(), dispatcherThread);
            const std::string text = ((print(arguments) + '|') + ...);
            heard.push_back(text.substr(0, text.size() - 1));
        };
    }
    static std::string print(const std::string& text) { return text; }
    static std::string print(const Error& error) { return std::to_string(error.GetCode()); }
    static std::string print(auto number) { return std::to_string(static_cast<long>(number)); }

    /// Handles everything that has been asked or reported so far, and returns what the callbacks have noted.
    std::vector<std::string> settle()
    {
        dispatcher.run();
        bool answered = false;
        client.GetValue(
            1, [&](auto...) { answered = true; }, true);
        EXPECT_TRUE(dispatcher.runUntil([&] { return answered; }));
        return std::exchange(heard, {});
    }

    static void succeed(const std::string&, const Error& error) { EXPECT_EQ(error.GetCode(), 0) << error.ToString(); }

    test::TempRoot panel;
    test::TraceCapture trace;
    test::Service service;
    test::Client user;
    test::ManualDispatcher dispatcher;
    std::vector<std::string> heard;
    kelo::DeviceStackClient client{&dispatcher};
};

TEST_F(DeviceStack, RegistersAndExchangesValuesAndSettings)
{
    client.RegisterReadyCallback(note());
    client.RegisterApplication("app", "field", "1", note());
    EXPECT_THAT(settle(), testing::IsSupersetOf({"1", "0"}));
    settle();

    client.SetValue(7, "seven", note(), true);
    client.SetValueState(7, -2, true);
    client.GetValue(7, note(), false);
    client.SetAppValue("app", "key", "value", succeed);
    client.GetAppValue("app", "key", note());
    client.DeleteAppValue("app", "key", succeed);
    client.GetAppValue("app", "key", note());
    client.SetParameter(9, "set", "a", "1/2", succeed);
    client.SetParameter(9, "set", "b", "3", succeed);
    client.GetParameter(9, "set", "b", note());
    client.GetParameter(9, "set", "a", note());
    client.SetMetadata(9, "a", "meta", succeed);
    client.GetMetadata(9, "a", note());
    EXPECT_THAT(settle(), ElementsAre("7|urn:zub:id:7|seven|0", "7|urn:zub:id:7|seven|0", "value|0", "|0", "3|0",
                                      "1/2|0", "meta|0"));
    EXPECT_EQ(user.get(7), "seven");
    EXPECT_EQ(trace.count("Callback for ("), 0);
}

TEST_F(DeviceStack, LooksUpNamesAndReportsRefusals)
{
    client.SetConfiguration(R"({"id":"9","name":"Nine"})", [](const Error&) {});
    client.GetIDFromName("Nine", note());
    client.GetIDFromName("nobody", note());
    client.GetNameFromID(9, note(), false);
    client.Request("not JSON", note());
    client.Request(R"({"command":"Dance"})", note());
    EXPECT_THAT(settle(), ElementsAre("9|Nine|Nine|0", "0|||1", "Nine|0", "|1", testing::EndsWith("}|404")));
    EXPECT_TRUE(client.Init()) << "a second Init is a failure";
}

TEST_F(DeviceStack, APublishedChannelHearsWhatOthersDoButNotItself)
{
    kelo::IZUBChannel channel(100, note());
    channel.addDatapoint({.id = 101, .defaultValue = "0", .writeValue = note()});
    channel.addDatapoint({.id = 102, .defaultValue = "0"});
    kelo::ZUBChannelHandler handler(&client, [](const Error& error) { succeed({}, error); });
    user.set(102, "early");
    handler.addChannel(&channel);
    handler.enableChannels();
    settle();
    EXPECT_EQ(user.get(101), "0");
    EXPECT_EQ(user.get(102), "early");

    client.RegisterReadValue(101, note());
    client.SetValue(101, "own", kelo::IDeviceStackClient::IgnoreValueCallback(), true);
    client.SetMetadata(100, "key", "own", succeed);
    settle();
    user.set(101, "1");
    user.tap(100);
    user.setMetadata(100, {{"key", "theirs"}});
    EXPECT_THAT(settle(), ElementsAre("101|1", "101|1", "101|0", "100|urn:zub:id:100|Object"));
    user.get(101);
    EXPECT_THAT(settle(), ElementsAre("101"));
    EXPECT_THAT(user.writesTo(101), ElementsAre("own", "1", "1", "0"));

    handler.disableChannels();
    settle();
    EXPECT_FALSE(user.isEnabled(101));
}

TEST_F(DeviceStack, AnIdHasOneCallbackWhichMayUnregisterItself)
{
    const auto once = [this, noted = note()](auto id, auto, auto newValue, auto oldValue) {
        EXPECT_TRUE(client.UnregisterValueChanged(id));
        noted(newValue, oldValue);
    };
    user.set(7, "a");
    settle();
    EXPECT_TRUE(client.RegisterValueChanged(7, once));
    EXPECT_FALSE(client.RegisterValueChanged(7, note()));
    user.set(7, "b");
    user.set(7, "c");
    EXPECT_THAT(settle(), ElementsAre("b|a"));

    EXPECT_FALSE(client.UnregisterConfigurationChanged(7));
    EXPECT_THAT(trace.text(), HasSubstr("ConfiguationChangedChanged Callback for (, dwID = 7 ): not registered"));
}

TEST_F(DeviceStack, HearsTheDevicesAnnouncements)
{
    client.RegisterConfigurationChanged(0, note());
    client.RegisterStateChanged(note());
    user.setIpAddress("192.0.2.7");
    user.setMetadata(100, {{"key", "of a channel"}});
    for (const char* what : {"configurationChangeBegin", "Logging", "Project", "configurationChangeEnd"})
        user.announce(what);
    client.Request(R"({"command":"GetDeviceConfig","ipc":"true"})", note());
    EXPECT_THAT(settle(), ElementsAre("0||Network", "0", "0||Project", "1", HasSubstr(R"("IpAddress":"192.0.2.7")")));
}

TEST_F(DeviceStack, WritesOutlastATimeInWhichTheServiceIsNotReady)
{
    test::RequestRoot root(dispatcher, client);
    user.set(1002, "01");
    root.start();
    root.dispatchEvent(SetValue(7, "held"));
    root.dispatchEvent(kelo::dsc::event::SetValueTunneling(8, "refused at first"));
    settle();
    EXPECT_EQ(user.get(7), "");

    user.set(1002, "1");
    settle();
    settle();
    EXPECT_EQ(user.get(7), "held");
    EXPECT_EQ(user.get(8), "");
    dispatcher.advance(250ms);
    settle();
    EXPECT_EQ(user.get(8), "refused at first");
    EXPECT_EQ(trace.count("invalid state, resend value"), 1);
}

TEST_F(DeviceStack, ANameThatIsNotUtf8StillArrives)
{
    const std::string latin1 = "T\xFCr \xE4";
    const std::string mended = "T\uFFFDr \uFFFD";
    client.SetParameter(9, "Stations", "1", latin1, succeed);
    client.SetAppValue("app", "name", latin1, succeed);
    client.SetValue(7, latin1, kelo::IDeviceStackClient::IgnoreValueCallback(), true);
    settle();
    EXPECT_EQ(user.parameters(9, "Stations"), (Texts{{"1", mended}}));
    EXPECT_EQ(user.appValue("app", "name"), mended);
    EXPECT_EQ(user.get(7), mended);
}

TEST_F(DeviceStack, ThePasswordReachesCallbacksButNotTheTrace)
{
    client.SetAppValue("app", "Password", "hunter2", succeed);
    client.GetAppValue("app", "Password", note());
    client.SetMetadata(9, "Password", "hunter2", succeed);
    client.GetMetadata(9, "Password", note());
    client.GetMetadata(9, "Username", note());
    client.Request(R"({"command":"SetAppValue","appName":"app","key":"Password","value":"hunter2"})", succeed);
    client.Request(R"({"command":"GetAppValue","appName":"app","key":"Password"})", succeed);
    EXPECT_THAT(settle(), ElementsAre("hunter2|0", "hunter2|0", "|0"));
    EXPECT_EQ(trace.count("sResponse = ***"), 7);
    EXPECT_EQ(trace.count("hunter2"), 0);
}

TEST_F(DeviceStack, AKilledServiceShutsTheDispatcherDown)
{
    service.kill();
    EXPECT_TRUE(test::eventually([this] {
        dispatcher.run();
        return dispatcher.isStopped();
    }));
    EXPECT_EQ(trace.count("Connection to the device stack was lost, shutting down."), 1);
}

TEST_F(DeviceStack, AClientCanBeDestroyedWhileReportsPourIn)
{
    const std::jthread writer([this](std::stop_token stop) {
        while (!stop.stop_requested())
            user.set(7, "busy");
    });
    for (int round = 0; round < 10; ++round) {
        kelo::Dispatcher idle;
        kelo::DeviceStackClient shortLived(&idle);
        ASSERT_FALSE(shortLived.Init());
        ASSERT_TRUE(test::eventually([&] { return idle.size() > 0; }));
    }
    EXPECT_EQ(trace.count("was lost"), 0);
}

TEST(DeviceStackInit, WaitsForAServiceThatStartsLate)
{
    const test::TempRoot panel;
    const test::TraceCapture trace;
    test::ManualDispatcher dispatcher;
    kelo::DeviceStackClient client(&dispatcher);

    auto failed = std::async(std::launch::async, [&] { return client.Init(); });
    ASSERT_TRUE(test::eventually([&] { return trace.count("retry #: , nRetryCounter = 1") == 1; }));
    const test::Service service;
    EXPECT_FALSE(failed.get());
}

TEST(DeviceStackInit, GivesUpAfterEightAttempts)
{
    const test::TraceCapture trace;
    test::ManualDispatcher dispatcher;
    const auto begin = std::chrono::steady_clock::now();

    EXPECT_TRUE(kelo::DeviceStackClient(&dispatcher).Init());
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 21s);
    EXPECT_EQ(trace.count("Init DeviceStackClient retry #: "), 7);
    EXPECT_EQ(trace.count("No of retries exceeded, nRetryCounter = 7"), 1);
}

TEST(DeviceStackSpeed, AClientsWriteReachesTheCallbackWithoutDelay)
{
    const test::TempRoot panel;
    const test::Service service;
    test::Client user;
    kelo::Dispatcher dispatcher;
    kelo::DeviceStackClient client(&dispatcher);
    ASSERT_FALSE(client.Init());

    constexpr std::size_t kWrites = 200;
    // Far above what a machine loaded many times over takes to pass a write on, and below the 40 ms that an
    // unacknowledged segment is held back, or a poll of that period.
    constexpr auto kHeldUp = 20ms;
    std::vector<std::chrono::nanoseconds> delays;
    std::binary_semaphore arrived(0);
    const auto now = [] { return std::chrono::steady_clock::now().time_since_epoch(); };
    const auto measure = [&](auto, const std::string& sentAt) {
        delays.push_back(now() - std::chrono::nanoseconds(std::stoll(sentAt)));
        if (delays.size() == kWrites)
            dispatcher.stop();
        arrived.release();
    };
    kelo::IZUBChannel channel(100);
    channel.addDatapoint({.id = 101, .writeValue = measure});
    kelo::ZUBChannelHandler handler(&client, [](const Error&) {});
    handler.addChannel(&channel);

    // Each write waits for the one before to arrive, so none queues behind another. A write then follows right on
    // the handling of the one before, so a poll or a segment held back would delay nearly every write.
    std::jthread writer;
    handler.enableChannels([&] {
        writer = std::jthread([&] {
            for (std::size_t count = 0; count < kWrites; ++count) {
                user.set(101, std::to_string(now().count()));
                if (!arrived.try_acquire_for(test::kPatience))
                    return;
            }
        });
    });
    dispatcher.postDelayed(3 * test::kPatience, [&] { dispatcher.stop(); });
    dispatcher.run();

    ASSERT_EQ(delays.size(), kWrites);
    std::ranges::sort(delays);
    std::cout << "fastest tenth " << delays[kWrites / 10] / 1us << " us, median " << delays[kWrites / 2] / 1us
              << " us\n";
    // A busy machine slows only some writes.
    EXPECT_LT(delays[kWrites / 10], kHeldUp);
}

} // namespace
