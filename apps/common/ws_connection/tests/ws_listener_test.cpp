#include "app_log.h"
#include "client/ws_ping_monitor.h"
#include "client/ws_queued_listener.h"
#include "waiting_queue.h"

#include <gmock/gmock.h>

namespace {

using namespace oxa;
using namespace test;
using namespace std::chrono_literals;
using testing::ContainsRegex;

constexpr std::string_view kLogTarget = "test";
constexpr const char* kStopLine = "WsQueuedListener::start - Listener from Queue - loop is stopped";

OnMessage message(const char* text)
{
    return {{}, text};
}

TEST(OutgoingQueue, DeliversWhatCameBeforeTheCloseAndAStaleHandleNeverReachesTheNextQueue)
{
    WsSender sender;
    std::optional<WsReceiver> receiver(sender);
    const WsSender stale = sender;
    EXPECT_TRUE(stale.send({WsMessage::Kind::Text, "kept"}));
    sender.close();
    EXPECT_FALSE(stale.send({WsMessage::Kind::Text, "late"}));
    EXPECT_EQ(receiver->try_receive().value().payload, "kept");
    EXPECT_FALSE(receiver->try_receive());

    receiver.emplace(sender);
    EXPECT_FALSE(stale.send({WsMessage::Kind::Text, "stale"}));
    EXPECT_FALSE(receiver->try_receive());

    WaitingQueue events;
    events.push(OnOpen{std::exchange(sender, {}), "id"});
    EXPECT_FALSE(receiver->is_closed());
    events.clear();
    EXPECT_TRUE(receiver->is_closed());
}

TEST(WsQueuedListener, DeliversInOrderWhatIsNotifiedWhileItRunsExceptErrors)
{
    const AppLog log;
    WsQueuedListener listener([](WsEvent event) { LOG(Info, "got {}", event.debug_form()); });
    listener.notify(message("early"));
    listener.start();
    listener.notify(OnOpen{{}, "id"});
    listener.notify(OnError{"trouble"});
    listener.notify(message("a"));
    listener.notify(OnClose{});
    ASSERT_TRUE(log.await("got OnClose"));
    listener.stop();
    ASSERT_TRUE(log.await(kStopLine));

    EXPECT_THAT(log.text(), ContainsRegex("got OnOpen.*got OnMessage[^\n]*\"a\".*got OnClose"));
    EXPECT_EQ(log.count("got "), 3U);
    EXPECT_EQ(log.count("WsQueuedListener::notify - trouble"), 1U);
}

TEST(WsQueuedListener, RestartsNeverOverlapCallbacksAndEveryEarlierThreadEnds)
{
    constexpr std::size_t kRuns = 50;
    const AppLog log;
    std::atomic<bool> released = false;
    WsQueuedListener listener([&](WsEvent event) {
        const std::string text = std::get<OnMessage>(event).text;
        LOG(Info, "begin {}", text);
        EXPECT_TRUE(eventually([&] { return text != "slow" || released; }));
        LOG(Info, "end {}", text);
    });
    listener.start();
    listener.notify(message("slow"));
    listener.notify(message("discarded"));
    EXPECT_TRUE(log.await("begin slow"));
    for (std::size_t run = 1; run < kRuns; ++run) {
        if (run % 2 == 0)
            listener.stop();
        listener.start();
    }
    listener.notify(message("next"));
    EXPECT_FALSE(eventually([&] { return log.count("begin next") > 0; }, 50ms));
    released = true;
    EXPECT_TRUE(log.await("end next"));
    listener.stop();

    ASSERT_TRUE(log.await(kStopLine, kRuns));
    EXPECT_EQ(log.count("discarded"), 0U);
}

TEST(WaitingQueue, GoesOnAfterAHolderHasFailed)
{
    const AppLog log;
    WaitingQueue queue;
    queue.push(OnClose{});
    queue.push(OnError{"x"});
    EXPECT_ANY_THROW({
        const auto held = queue.obtain_mutex_lock();
        throw 1;
    });
    EXPECT_TRUE(queue.wait_pop(true));
    EXPECT_EQ(log.count(R"(Recovered from mutex poisoning: [OnClose, OnError("x")])"), 1U);
}

TEST(WsPingMonitor, NeitherSpinsNorLeavesATaskBehindAndAStopForgetsThePing)
{
    const AppLog log;
    WsConfig config;
    config.ping_monitor_interval = 0;
    WsPingMonitor monitor(config);
    const auto tasks = std::make_shared<int>();
    const auto check = [tasks](const std::optional<PingTime>& last, const PingTime&, std::chrono::seconds limit) {
        LOG(Info, "check {} {}", last ? "pinged" : "silent", limit.count());
    };

    const auto begin = std::chrono::steady_clock::now();
    monitor.set_last_ping_now();
    monitor.start(check);
    ASSERT_TRUE(log.await("check pinged 30", 2));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 1s);

    monitor.stop();
    monitor.start(check);
    monitor.start(check);
    EXPECT_TRUE(log.await("check silent 30", 2));
    monitor.stop();
    EXPECT_TRUE(eventually([&] { return tasks.use_count() == 2; }));
    EXPECT_EQ(log.count("|ERROR|"), 0U);
}

TEST(PingTime, AnAgeIsWholeSecondsWhateverTheWallClockDoes)
{
    const PingTime ping{5000, std::chrono::steady_clock::now()};
    EXPECT_EQ((PingTime{17, ping.monotonic + 30999ms}.since(ping)), 30s);
}

} // namespace
