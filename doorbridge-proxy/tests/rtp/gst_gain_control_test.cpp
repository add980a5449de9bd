#include "rtp/gst_gain_control.h"

#include "reports.h"
#include "support/temp_root.h"
#include "support/trace_capture.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;
using ruv::audio::GstGainControl;
using testing::ElementsAre;

constexpr std::int32_t kNever = -1;

class GainControl : public testing::Test {
protected:
    GainControl()
    {
        control->setVolumeCallback([this](double volume) { volumes.add(volume); });
    }
    ~GainControl() override { GstGainControl::setParameters({}); }

    /// Reports `level` again and again, as a level element would, until the machine has traced `text` so often.
    bool feedUntil(double level, const char* text, int times = 1)
    {
        return test::eventually([&] {
            control->checkLevel(level);
            return trace.count(text) >= times;
        });
    }

    test::TempRoot root;
    test::TraceCapture trace;
    test::Reports<double> volumes;
    std::optional<GstGainControl> control{std::in_place};
};

TEST_F(GainControl, DampsFromTheThresholdOnAndRestoresAfterTheHangover)
{
    control->checkLevel(0.099);
    control->checkLevel(std::nan(""));
    const auto start = std::chrono::steady_clock::now();
    control->checkLevel(0.1);
    ASSERT_TRUE(volumes.await({0.0}));
    ASSERT_TRUE(feedUntil(0.099, "Do hangover timeout."));
    ASSERT_TRUE(volumes.await({1.0}));

    EXPECT_THAT(volumes.all(), ElementsAre(0.8, 0.6, 0.4, 0.2, 0.0, 0.2, 0.4, 0.6, 0.8, 1.0));
    EXPECT_EQ(trace.count("Threshold level reached."), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

TEST_F(GainControl, ResumesDampingBelowTheVolumeThatTheDecayHasReached)
{
    GstGainControl::setParameters({.decayTimeBase = kNever, .hangoverTime = 0, .decayLut = {0.6, 1.0}});
    control->checkLevel(1.0);
    ASSERT_TRUE(feedUntil(0.0, "Reinforce volume"));
    control->checkLevel(1.0);

    ASSERT_TRUE(volumes.await({0.0, 0.0}));
    EXPECT_THAT(volumes.all(), ElementsAre(0.8, 0.6, 0.4, 0.2, 0.0, 0.6, 0.4, 0.2, 0.0));
}

TEST_F(GainControl, IgnoresTheTimeOutOfAHangoverThatAnAttackCutShort)
{
    GstGainControl::setParameters({.hangoverTime = 2000, .attackLut = {0.5}});
    control->checkLevel(1.0);
    ASSERT_TRUE(feedUntil(0.0, "Do hangover timeout."));
    GstGainControl::setParameters({.hangoverTime = kNever, .attackLut = {0.5}});
    ASSERT_TRUE(feedUntil(1.0, "Threshold level reached.", 2));
    ASSERT_TRUE(feedUntil(0.0, "Do hangover timeout.", 2));

    ASSERT_TRUE(test::eventually([&] { return trace.count("event not found, event = ruv::audio::event::Hangover"); }));
    EXPECT_THAT(volumes.all(), ElementsAre(0.5));
}

TEST_F(GainControl, TakesNewParametersWithoutTheirSignsAndLogsOnRequest)
{
    root.write("/tmp/ruv_gc_level.txt", "earlier\n");
    for (int time = 0; time < 2; ++time)
        GstGainControl::setParameters({.threshold = -0.5, .logging = true, .attackLut = {-0.25}, .decayLut = {}});
    control->checkLevel(0.4);
    control->checkLevel(0.5);

    ASSERT_TRUE(test::eventually([&] { return std::ranges::count(root.read("/tmp/ruv_gc_volume.txt"), '\n') == 2; }));
    EXPECT_THAT(volumes.all(), ElementsAre(0.25));
    EXPECT_THAT(root.read("/tmp/ruv_gc_volume.txt"), testing::MatchesRegex("([0-9]{19},0.250000\n){2}"));

    // The end of any gain control closes the files.
    control.emplace();
    control->checkLevel(0.3);
    EXPECT_THAT(root.read("/tmp/ruv_gc_level.txt"),
                testing::MatchesRegex("earlier\n[0-9]{19},0.400000\n[0-9]{19},0.500000\n"));
}

TEST_F(GainControl, CanBeDestroyedBeforeItsThreadHasBegun)
{
    for (int time = 0; time < 50; ++time)
        control.emplace();
}

} // namespace
