#include "timehelper.h"

#include "support/eventually.h"
#include "support/manual_dispatcher.h"
#include "threadname.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using namespace std::chrono_literals;
using kelo::TimeHelper;

TEST(TimeHelper, RunsKeptDelaysInDueOrderOnItsOwnThread)
{
    auto& timers = TimeHelper::instance();
    std::string order;
    std::promise<std::string> thread;
    std::vector<TimeHelper::Handle> handles;

    // Added from a timer function, so that none of them can run before all are there.
    const auto adding = timers.addDelay(0ms, [&] {
        handles.push_back(timers.addDelay(-1min, [&] { order += "b"; }));
        handles.push_back(timers.addDelay(-1min, [&] { order += "c"; }));
        handles.push_back(timers.addDelay(-2min, [&] { order += "a"; }));
        handles.push_back(timers.addDelay(0ms, [&] { order += "cancelled"; }));
        handles.back() = timers.addDelay(20ms, [&] { thread.set_value(kelo::threadName()); });
    });
    EXPECT_EQ(thread.get_future().get(), "timehelper");
    timers.awaitRunningCallback();
    EXPECT_EQ(order, "abc");
}

TEST(TimeHelper, AwaitsTheFunctionThatHasBegun)
{
    std::atomic<int> stage = 0;
    auto handle = TimeHelper::instance().addDelay(0ms, [&] {
        stage = 1;
        EXPECT_TRUE(test::eventually([&] { return stage == 2; }));
        stage = 3;
    });
    ASSERT_TRUE(test::eventually([&] { return stage == 1; }));
    handle.reset();
    stage = 2;
    TimeHelper::instance().awaitRunningCallback();
    EXPECT_EQ(stage, 3);
}

TEST(TimeHelper, RepeatsUntilReleasedOnEitherClock)
{
    std::atomic<int> runs = 0;
    auto handle = TimeHelper::instance().addRepeatingDelay(1ms, [&] { ++runs; });
    EXPECT_TRUE(test::eventually([&] { return runs >= 3; }));
    handle.reset();
    TimeHelper::instance().awaitRunningCallback();

    test::ManualDispatcher dispatcher;
    runs = 0;
    handle = TimeHelper::instance().addRepeatingDelay(1h, [&] { ++runs; });
    dispatcher.advance(150min);
    handle.reset();
    dispatcher.advance(5h);
    EXPECT_EQ(runs, 2);
}

} // namespace
