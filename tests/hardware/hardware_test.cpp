#include "support/hardware.h"

#include "support/process.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace test;

class StandIns : public testing::Test {
protected:
    static std::vector<std::string> launch(const std::string& pipeline)
    {
        return {"sh", "-c", "exec gst-launch-1.0 -q " + pipeline};
    }

    TempRoot root;
    Hardware hardware{root};
};

TEST_F(StandIns, PlaybackTakesItsRealTimeInAnyFormatAndIsHeardOnItsDeviceOnly)
{
    for (const std::string format : {"S16LE,rate=48000,channels=1", "U8,rate=8000", "F32LE,rate=44100,channels=2"}) {
        SCOPED_TRACE(format);
        const Ear ring = hardware.listen("ringdevice");
        const Ear call = hardware.listen("calldevice");
        const auto start = std::chrono::steady_clock::now();

        run(launch("audiotestsrc freq=500 num-buffers=10 samplesperbuffer=4800 ! audio/x-raw,rate=48000 ! "
                   "audioresample ! audioconvert ! audio/x-raw,format=" +
                   format + " ! alsasink sync=false device=pcm.ringdevice"));

        // Of the second, the sink and the device each hold 200 ms when the stream ends.
        EXPECT_GT(std::chrono::steady_clock::now() - start, 500ms);
        EXPECT_NEAR(ring.heard().frequency(), 500, 10);
        EXPECT_TRUE(call.heard().isSilent());
    }
}

TEST_F(StandIns, MicrophoneGivesASteadyTone)
{
    const Ear ear = hardware.listen("default");
    Process loop(launch("alsasrc ! audio/x-raw,rate=48000,channels=2,format=S16LE ! alsasink sync=false"));

    EXPECT_TRUE(ear.awaitTone(kMicrophoneHz));
}

TEST_F(StandIns, VideoPassesTheColorimetryFilterAndKeepsTheDeviceBusy)
{
    const auto busyCheck = [&] { return Process({root.path("/opt/kelo/bin/CheckIfVideo90IsNotBusy.sh")}).awaitExit(); };
    hardware.installDemoMedia();
    EXPECT_EQ(busyCheck(), 0);
    {
        Process player(launch("filesrc location=$PANEL_ROOT/opt/userdata/demo-mode/camera_videos/Garden.mov ! qtdemux "
                              "! v4l2slh264dec ! video/x-raw,colorimetry=2:4:7:1 ! etnaconvert "
                              "! v4l2sink device=/dev/video90 io-mode=2"));
        EXPECT_TRUE(hardware.awaitMovingPicture());
        EXPECT_EQ(hardware.frameColour(), media::kCamera2.colour);
        EXPECT_EQ(busyCheck(), 1);
    }
    EXPECT_EQ(busyCheck(), 0);
}

} // namespace
