#include "rtp/stream_choice.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using ruv::StreamChoice;
using enum StreamChoice::Verdict;

const int kFirst = 1;
const int kSecond = 2;

TEST(StreamChoice, KeepsTheFlowingStreamAndFollowsOneThatFlowsAfterASilence)
{
    const StreamChoice::Clock::time_point start;
    const struct {
        std::chrono::milliseconds at;
        const int* stream;
        StreamChoice::Verdict verdict;
    } packets[] = {
        {0ms, &kFirst, TakeOver}, {20ms, &kFirst, Pass},       {40ms, &kSecond, Drop},      {300ms, &kSecond, Drop},
        {320ms, &kFirst, Pass},   {619ms, &kSecond, Drop},     {620ms, &kSecond, TakeOver}, {640ms, &kFirst, Drop},
        {660ms, &kSecond, Pass},  {2000ms, &kFirst, TakeOver}, {2020ms, &kFirst, Pass},
    };
    StreamChoice choice;
    for (const auto& each : packets) {
        SCOPED_TRACE(each.at.count());
        EXPECT_EQ(choice.onPacket(each.stream, start + each.at), each.verdict);
    }
}

TEST(StreamChoice, GivesANewStreamTheBinWhenAwaitedOrWhenNoneFlows)
{
    const StreamChoice::Clock::time_point start;
    StreamChoice choice;
    EXPECT_TRUE(choice.claim(&kFirst, start, false));
    EXPECT_FALSE(choice.claim(&kSecond, start + 100ms, false));
    EXPECT_TRUE(choice.claim(&kSecond, start + 100ms, true));
    EXPECT_EQ(choice.onPacket(&kFirst, start + 120ms), Drop);

    choice.forget(&kFirst);
    EXPECT_EQ(choice.onPacket(&kSecond, start + 140ms), Pass);
    choice.forget(&kSecond);
    EXPECT_TRUE(choice.claim(&kFirst, start + 160ms, false));
}

} // namespace
