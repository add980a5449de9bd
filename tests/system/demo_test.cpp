#include "system/panel.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <csignal>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;

constexpr const char* kMedia = "/opt/userdata/demo-mode";
constexpr const char* kDoorVideo = "/opt/userdata/demo-mode/door_videos/Entrance.mov";
constexpr auto kRingKey = kFavoriteTwo;

#ifdef __SANITIZE_ADDRESS__
/// The search for leaks at exit takes seconds on a busy machine. This is still well before the video's end.
constexpr auto kPromptly = kPatience;
#else
constexpr auto kPromptly = 5s;
#endif

class Demo : public testing::Test {
protected:
    Demo() { hardware.installDemoMedia(); }

    void start()
    {
        panel.start();
        connect();
    }

    void connect()
    {
        panel.connect();
        panel.await(kDisplayState, Display::Configure);
        panel.await(kDisplayState, Display::Idle);
    }

    void ring()
    {
        panel.tap(kRingKey);
        panel.await(kDisplayState, Display::IncomingDoorCall);
    }

    /// Replaces the door's video with one second of these streams.
    void makeDoorVideo(const std::string& streams)
    {
        run({"sh", "-c", "gst-launch-1.0 -q qtmux name=mux ! filesink location=\"$0\" " + streams,
             panel.root.path(kDoorVideo)});
    }

    Panel panel;
    Hardware& hardware = panel.hardware;
};

const std::string kH264 = "videotestsrc num-buffers=30 ! video/x-raw,format=I420 ! x264enc tune=zerolatency ! mux. ";
const std::string kAac = "audiotestsrc num-buffers=43 ! avenc_aac ! mux. ";

TEST_F(Demo, ADoorCallRingsIsAcceptedHungUpAndRecalledAndTheNextOneRingsAgain)
{
    // Two minutes of melody, so that only the answer can end it.
    constexpr int kBellHz = 500;
    run({"gst-launch-1.0", "-q", "audiotestsrc", "freq=" + std::to_string(kBellHz), "num-buffers=1000", "!",
         "audio/x-raw,rate=8000", "!", "wavenc", "!", "filesink",
         "location=" + panel.root.path(kMedia).string() + "/ringtones/Bell.wav"});
    panel.store("RecallTimeout", "300");
    start();
    const Ear bell = hardware.listen("ringdevice");
    const Ear speaker = hardware.listen("default");

    ring();
    EXPECT_EQ(panel.client.get(kPeerName), media::kDoor.name);
    EXPECT_TRUE(bell.awaitTone(kBellHz));
    EXPECT_TRUE(hardware.awaitMovingPicture());
    EXPECT_EQ(hardware.frameColour(), media::kDoor.colour);
    panel.await(kVideoShown, 1);
    EXPECT_TRUE(speaker.heard().isSilent());

    panel.tap(kCallButton);
    panel.await(kDisplayState, Display::DoorCall);
    EXPECT_TRUE(speaker.awaitTone(media::kDoor.hertz));
    EXPECT_TRUE(bell.awaitSilence());

    panel.tap(kCallButton);
    panel.await(kDisplayState, Display::WaitForRecall);
    panel.await(kVideoShown, 0);
    EXPECT_FALSE(hardware.isScreenInUse());

    const Ear recall = hardware.listen("default");
    panel.tap(kCallButton);
    panel.await(kDisplayState, Display::DoorCall);
    EXPECT_TRUE(recall.awaitTone(media::kDoor.hertz));
    panel.tap(kCallButton);
    panel.await(kDisplayState, Display::Idle);

    const Ear secondBell = hardware.listen("ringdevice");
    panel.menu("DoorCalls:Ringtone_1:3");
    ring();
    EXPECT_TRUE(secondBell.awaitTone(media::kRingtones[2].hertz));
}

TEST_F(Demo, ACameraCallIsSilentAndSwitchesCameras)
{
    start();
    EXPECT_THAT(panel.client.parameters(ruv::MENU_CHANNEL, "Cameras"),
                ElementsAre(Pair("1", media::kCamera1.name), Pair("2", media::kCamera2.name)));
    const Ear speaker = hardware.listen("default");

    panel.tap(kCameraButton);
    panel.await(kDisplayState, Display::Camera);
    EXPECT_TRUE(hardware.awaitColour(media::kCamera1.colour));

    panel.menu("Cameras:2");
    panel.await(kCameraIndex, 2);
    EXPECT_TRUE(hardware.awaitColour(media::kCamera2.colour));
    EXPECT_TRUE(hardware.awaitMovingPicture());

    // A hang-up during the pause between two cameras waits for its end.
    panel.menu("Cameras:1");
    panel.tap(kCameraButton);
    panel.await(kDisplayState, Display::Idle);
    EXPECT_GT(speaker.heard().duration(), 0ms);
    EXPECT_TRUE(speaker.heard().isSilent());
}

TEST_F(Demo, MuteIsSilentAndSurvivesARestart)
{
    start();
    Ear bell = hardware.listen("ringdevice");
    ring();
    EXPECT_TRUE(bell.awaitTone(media::kRingtones[0].hertz));
    panel.tap(kMuteButton);
    panel.await(ruv::RINGTONE_MUTE_DATAPOINT, 1);
    panel.tap(kCallButton);
    panel.await(kDisplayState, Display::DoorCall);
    panel.tap(kCallButton);
    panel.await(kDisplayState, Display::WaitForRecall);

    bell = hardware.listen("ringdevice");
    ring();
    EXPECT_TRUE(hardware.awaitMovingPicture());

    panel.restart();
    connect();
    panel.await(ruv::RINGTONE_MUTE_DATAPOINT, 1);
    ring();
    panel.tap(kCallButton);
    panel.tap(kCallButton);
    panel.await(kDisplayState, Display::WaitForRecall);
    EXPECT_TRUE(bell.heard().isSilent());

    panel.tap(kMuteButton);
    ring();
    EXPECT_TRUE(bell.awaitTone(media::kRingtones[0].hertz));
}

TEST_F(Demo, DoorOpenerFloorCallAndVolumes)
{
    start();

    for (int opening = 0; opening < 2; ++opening) {
        panel.tap(kDoorButton);
        panel.await(iconOf(kDoorButton), 41);
        panel.await(iconOf(kDoorButton), 40);
    }

    panel.client.request(R"({"command":"SetConfiguration","object":{"id":"501000","parameters":[
        {"set":"Common","key":"JroFloorCallName","value":"Landing"},
        {"set":"Common","key":"JroFloorCallMelody","value":"2"}]}})");
    panel.client.set(ruv::FLOOR_BUTTON_PRESS_DATAPOINT, "1");
    panel.await(kFloorCall, "Landing");

    panel.menu("Audio:RingtoneVolume:25");
    panel.menu("Audio:SpeakerVolume:50");
    panel.menu("Audio:MicrophoneGain:75");
    EXPECT_TRUE(eventually([&] { return hardware.mixerLevel("Mic 1") == 75; }));
    EXPECT_EQ(hardware.mixerLevel("Ringtone"), 25);
    EXPECT_EQ(hardware.mixerLevel("Call"), 50);
}

TEST_F(Demo, AVideoThatIsBadOrOverReturnsTheDisplayToIdleAndTheNextCallWorks)
{
    const std::string good = panel.root.read(kDoorVideo);
    const std::pair<const char*, std::function<void()>> videos[] = {
        {"corrupt", [&] { panel.root.write(kDoorVideo, std::string(5000, 'x')); }},
        {"cut off", [&] { panel.root.write(kDoorVideo, good.substr(0, good.size() / 2)); }},
        {"missing", [&] { fs::remove(panel.root.path(kDoorVideo)); }},
        {"without sound", [&] { makeDoorVideo(kH264); }},
        {"without picture", [&] { makeDoorVideo(kAac); }},
        {"short", [&] { makeDoorVideo(kH264 + kAac); }},
    };
    start();

    for (const auto& [name, install] : videos) {
        SCOPED_TRACE(name);
        install();
        ring();
        panel.await(kDisplayState, Display::Idle);
    }

    panel.root.write(kDoorVideo, good);
    const Ear bell = hardware.listen("ringdevice");
    ring();
    EXPECT_TRUE(bell.awaitTone(media::kRingtones[0].hertz));
    EXPECT_TRUE(hardware.awaitColour(media::kDoor.colour));
    panel.tap(kCallButton);
    panel.await(kDisplayState, Display::DoorCall);
}

TEST_F(Demo, WithEmptyMediaFoldersTheDisplayEndsUpIdleAndTheNextCallWorks)
{
    start();
    for (const auto& folder : fs::directory_iterator(panel.root.path(kMedia))) {
        for (const auto& file : fs::directory_iterator(folder))
            fs::remove(file);
    }

    // The menu still lists what has gone.
    panel.menu("DoorStations:1");
    panel.await(kDisplayState, Display::CallingDoorStation);
    panel.await(kDisplayState, Display::Idle);
    panel.tap(kCameraButton);
    panel.await(kDisplayState, Display::CameraCalling);
    panel.await(kDisplayState, Display::Idle);
    ring();
    panel.await(kDisplayState, Display::Idle);

    panel.restart();
    connect();
    EXPECT_THAT(panel.client.parameters(ruv::MENU_CHANNEL, "DoorStations"), IsEmpty());
    EXPECT_EQ(panel.client.get(kCameraButton + ruv::kButtonEnabledOffset), "0");

    hardware.installDemoMedia();
    panel.restart();
    connect();
    const Ear speaker = hardware.listen("default");
    panel.menu("DoorStations:1");
    EXPECT_TRUE(hardware.awaitColour(media::kDoor.colour));
    EXPECT_TRUE(speaker.awaitTone(media::kDoor.hertz));
}

TEST_F(Demo, StopSignalsEndTheProgramPromptlyEvenInTheMiddleOfAVideo)
{
    for (const int signal : {SIGINT, SIGHUP}) {
        start();
        ring();
        ASSERT_TRUE(hardware.awaitMovingPicture());

        panel.doorbridge().signal(signal);
        ASSERT_EQ(panel.doorbridge().awaitExit(kPromptly), 0);
        EXPECT_THAT(panel.doorbridge().output(), HasSubstr("shutting down\n"));
        panel.client.skipLog();
    }
}

TEST_F(Demo, ALostServiceEndsTheProgramWithStatus0AndACrashWithStatus1)
{
    start();
    panel.doorbridge().signal(SIGSEGV);
    EXPECT_EQ(panel.doorbridge().awaitExit(), 1);
    EXPECT_THAT(panel.doorbridge().output(), HasSubstr("Error: signal 11:\n"));

    panel.client.skipLog();
    start();
    panel.service.kill();
    EXPECT_EQ(panel.doorbridge().awaitExit(), 0);
}

} // namespace
