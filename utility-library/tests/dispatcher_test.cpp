#include "dispatcher.h"

#include "support/eventually.h"
#include "support/trace_capture.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Dispatcher, AmongDueMessagesPostingOrderWins)
{
    kelo::Dispatcher dispatcher;
    std::string order;
    dispatcher.postDelayed(1h, [&] { order += "never "; });
    dispatcher.postDelayed(20ms, [&] { order += "delayed "; });
    dispatcher.post([&] { order += "counted " + std::to_string(dispatcher.size()); });
    dispatcher.shutdown();
    dispatcher.post([&] { order += " after the stop"; });
    ASSERT_TRUE(test::eventually([due = Clock::now() + 20ms] { return Clock::now() >= due; }));

    dispatcher.run();
    EXPECT_EQ(order, "delayed counted 4");
    EXPECT_EQ(dispatcher.size(), 2U);
}

TEST(Dispatcher, DelayedMessageNeverRunsEarlyAndAThrowingOneIsDropped)
{
    const test::TraceCapture trace;
    kelo::Dispatcher dispatcher;
    const auto start = Clock::now();
    dispatcher.post([] { throw std::runtime_error("broken"); });
    dispatcher.postDelayed(30ms, [&] { dispatcher.stop(); });
    dispatcher.run();
    EXPECT_GE(Clock::now() - start, 30ms);
    EXPECT_EQ(trace.count("broken"), 1);
}

TEST(Dispatcher, StopBeforeTheFirstRunIsKeptAndALaterRunStartsAfresh)
{
    kelo::Dispatcher dispatcher;
    std::promise<void> ran;
    dispatcher.post([&] { ran.set_value(); });
    dispatcher.stop();
    dispatcher.run();
    EXPECT_EQ(dispatcher.size(), 1U);

    const std::jthread loop([&] { dispatcher.run(); });
    EXPECT_EQ(ran.get_future().wait_for(test::kPatience), std::future_status::ready);
    dispatcher.stop();
}

TEST(Dispatcher, DroppedMessageMayPostFromItsDestructor)
{
    kelo::Dispatcher dispatcher;
    dispatcher.post([owned = std::shared_ptr<void>(nullptr, [&](void*) { dispatcher.post([] {}); })] {});
    dispatcher.clear();
    EXPECT_EQ(dispatcher.size(), 0U);
}

} // namespace
