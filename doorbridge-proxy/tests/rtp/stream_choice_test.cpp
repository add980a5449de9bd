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
        EXPECT_EQ(choice.onPacket(each.stream, start + each.at, false), each.verdict);
    }
}

// The own stream comes from where the far end's description says; the others are strangers.
TEST(StreamChoice, GivesTheOwnStreamTheBinAtOnceFromAStranger)
{
    const int own = 3;
    const StreamChoice::Clock::time_point start;
    const struct {
        std::chrono::milliseconds at;
        const int* stream;
        StreamChoice::Verdict verdict;
    } packets[] = {
        // A stranger that was first gives way at once.
        {0ms, &kFirst, TakeOver},
        {20ms, &kFirst, Pass},
        {40ms, &own, TakeOver},
        {60ms, &kFirst, Drop},
        // One that comes after waits for a silence of the own one, which takes the bin back when it returns.
        {80ms, &own, Pass},
        {100ms, &kSecond, Drop},
        {379ms, &kSecond, Drop},
        {380ms, &kSecond, TakeOver},
        {400ms, &kFirst, Drop},
        {420ms, &own, TakeOver},
        {440ms, &kSecond, Drop},
        {460ms, &own, Pass},
    };
    StreamChoice choice;
    for (const auto& each : packets) {
        SCOPED_TRACE(each.at.count());
        EXPECT_EQ(choice.onPacket(each.stream, start + each.at, each.stream == &own), each.verdict);
    }
}

TEST(StreamChoice, GivesANewStreamTheBinWhenAwaitedOrWhenNoneFlows)
{
    const StreamChoice::Clock::time_point start;
    StreamChoice choice;
    EXPECT_TRUE(choice.claim(&kFirst, start, false));
    EXPECT_FALSE(choice.claim(&kSecond, start + 100ms, false));
    EXPECT_TRUE(choice.claim(&kSecond, start + 100ms, true));
    EXPECT_EQ(choice.onPacket(&kSecond, start + 110ms, false), Pass);
    EXPECT_EQ(choice.onPacket(&kFirst, start + 120ms, false), Drop);
    // A description that names where the first comes from makes the awaited one a stranger.
    EXPECT_EQ(choice.onPacket(&kSecond, start + 130ms, false), Pass);
    EXPECT_EQ(choice.onPacket(&kFirst, start + 140ms, true), TakeOver);
    EXPECT_EQ(choice.onPacket(&kSecond, start + 150ms, false), Drop);

    choice.forget(&kSecond);
    EXPECT_EQ(choice.onPacket(&kFirst, start + 160ms, true), Pass);
    choice.forget(&kFirst);
    EXPECT_TRUE(choice.claim(&kSecond, start + 180ms, false));
}

} // namespace
