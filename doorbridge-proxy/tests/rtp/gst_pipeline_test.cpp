#include "rtp/gst_pipeline.h"

#include "call_rig.h"
#include "rtp/gst_pipeline_controller.h"
#include "sdp.h"

namespace {

using ruv::IGstPipeline;
using test::Colour;
using enum IGstPipeline::EVENT;

using test::Call;
using test::decode;
using test::kFarPort;

/// µ-law to that port of 127.0.0.1, as a call takes it from an offer.
ruv::MediaAgreement pcmuAt(int port)
{
    return test::agreedOn("c=IN IP4 127.0.0.1\r\n", fmt::format("m=audio {} RTP/AVP 0\r\n", port));
}

enum class Host { ThisProcess, Child };

// The sanitizers cannot follow a child to its end, so what needs no long wait also runs in this process.
class AnyCall : public Call, public testing::WithParamInterface<Host> {
protected:
    void SetUp() override
    {
        if (GetParam() == Host::Child)
            start(std::make_unique<ruv::pipeline::GstPipelineController>(test::kPorts));
        else
            start(std::make_unique<ruv::GstPipeline>(test::kPorts));
    }
};

INSTANTIATE_TEST_SUITE_P(In, AnyCall, testing::Values(Host::ThisProcess, Host::Child),
                         [](const auto& info) { return info.param == Host::Child ? "Child" : "ThisProcess"; });

TEST_P(AnyCall, HearsAtOnceButSpeaksOnlyWhenAccepted)
{
    const test::UdpPort farEnd(kFarPort, "127.0.0.2");
    const test::Ear ear = hardware.listen("calldevice");
    pipeline->start(test::agreedOn("c=IN IP4 127.0.0.2\r\n", fmt::format("m=audio {} RTP/AVP 0\r\n", kFarPort)));
    EXPECT_FALSE(pipeline->isAudioPlaying());

    say(440);
    ASSERT_TRUE(events.await({AUDIO_LINKED, AUDIO_PLAYING}));
    ASSERT_TRUE(ear.awaitTone(440));
    EXPECT_TRUE(pipeline->isAudioPlaying());
    say(1000);
    ASSERT_TRUE(events.await({AUDIO_RELINK, AUDIO_PLAYING}));
    ASSERT_TRUE(ear.awaitTone(1000));
    EXPECT_FALSE(farEnd.receive());

    pipeline->accept();
    pipeline->accept();
    ASSERT_TRUE(events.await({AUDIO_PLAYING}));
    std::vector<std::int16_t> samples;
    while (samples.size() < 2000) {
        const test::UdpPort::Packet packet = farEnd.await();
        ASSERT_EQ(packet.sourcePort, test::kPorts.audioPort);
        ASSERT_EQ(packet.bytes[1] & 0x7F, 0);
        decode(packet.bytes, samples);
    }
    EXPECT_TRUE(test::Sound(samples, 8000).hasTone(test::kMicrophoneHz));
    EXPECT_EQ(trace.count("Send audio already accepted!!"), 1);

    hangUp();
    EXPECT_EQ(events.count(PIPELINE_PAUSED), 1);
}

// The answer of a call may come once the microphone sends, and name another end and another law: a proxy that has
// passed the call on to several phones, and one of them answers late.
TEST_P(AnyCall, MovesTheMicrophoneToALaterStartAndIntoItsLaw)
{
    const test::UdpPort early(kFarPort, "127.0.0.2");
    const test::UdpPort earlyReports(kFarPort + 1, "127.0.0.2");
    const test::UdpPort answered(kFarPort + 2, "127.0.0.3");
    const test::UdpPort answeredReports(kFarPort + 3, "127.0.0.3");
    pipeline->start(test::agreedOn("c=IN IP4 127.0.0.2\r\n", fmt::format("m=audio {} RTP/AVP 0\r\n", kFarPort)));
    pipeline->accept();
    EXPECT_EQ(early.await().bytes[1] & 0x7F, 0);

    pipeline->start(test::agreedOn("c=IN IP4 127.0.0.3\r\n", fmt::format("m=audio {} RTP/AVP 8 0\r\n", kFarPort + 2)));
    // One thread sends each kind, in order: what went to the early end has arrived before the first packet here. The
    // old law has gone before the sinks move.
    const test::UdpPort::Packet first = answered.await();
    EXPECT_EQ(first.bytes[1] & 0x7F, 8);
    while (early.receive()) {
    }
    std::vector<std::int16_t> samples;
    while (samples.size() < 2000) {
        const test::UdpPort::Packet packet = answered.await();
        ASSERT_EQ(packet.sourcePort, test::kPorts.audioPort);
        ASSERT_EQ(packet.bytes[1] & 0x7F, 8);
        decode(packet.bytes, samples);
    }
    EXPECT_TRUE(test::Sound(samples, 8000).hasTone(test::kMicrophoneHz));

    EXPECT_EQ(answeredReports.await().sourcePort, test::kPorts.audioPort + 1);
    while (earlyReports.receive()) {
    }
    answeredReports.await();
    EXPECT_FALSE(early.receive());
    EXPECT_FALSE(earlyReports.receive());
    hangUp();
}

/// Whether the port stops receiving, and stays quiet for a while.
[[nodiscard]] bool fallsSilent(const test::UdpPort& port)
{
    using namespace std::chrono_literals;
    auto last = std::chrono::steady_clock::now();
    return test::eventually([&] {
        while (port.receive())
            last = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - last > 500ms;
    });
}

// A phone's hold key: the far end only sends, or neither side does, and the call goes on. The audio goes to the
// address of its own stream, not to the session's.
TEST_P(AnyCall, KeepsTheMicrophoneBackWhileTheFarEndHoldsAndSpeaksAgainAfter)
{
    const test::UdpPort farEnd(kFarPort, "127.0.0.3");
    const auto described = [](const std::string& direction) {
        return test::agreedOn("c=IN IP4 127.0.0.2\r\n",
                              fmt::format("m=audio {} RTP/AVP 0\r\nc=IN IP4 127.0.0.3\r\n{}", kFarPort, direction));
    };
    pipeline->start(described(""));
    pipeline->accept();
    EXPECT_EQ(farEnd.await().bytes[1] & 0x7F, 0);

    for (const char* held : {"a=sendonly\r\n", "a=inactive\r\n"}) {
        SCOPED_TRACE(held);
        pipeline->start(described(held));
        EXPECT_TRUE(fallsSilent(farEnd));
        pipeline->start(described("a=sendrecv\r\n"));
        EXPECT_EQ(farEnd.await().bytes[1] & 0x7F, 0);
    }
    EXPECT_EQ(events.count(PIPELINE_ERROR), 0);
    hangUp();
}

TEST_P(AnyCall, PlaysNothingOfAStreamThatTheFarEndOnlyReceivesOrHolds)
{
    const test::Ear ear = hardware.listen("calldevice");
    const auto described = [](const std::string& direction) {
        return test::agreedOn("c=IN IP4 127.0.0.1\r\n", "m=audio 5000 RTP/AVP 0\r\n" + direction);
    };
    say(440);
    ASSERT_TRUE(ear.awaitTone(440));
    for (const char* silent : {"a=recvonly\r\n", "a=inactive\r\n"}) {
        SCOPED_TRACE(silent);
        pipeline->start(described(silent));
        EXPECT_TRUE(ear.awaitSilence());
        pipeline->start(described(""));
        EXPECT_TRUE(ear.awaitTone(440));
    }
    hangUp();
}

TEST_P(AnyCall, ChangesResolutionOnceTheDeviceIsFree)
{
    show({Colour::Red});
    ASSERT_TRUE(events.await({VIDEO_LINKED, VIDEO_PLAYING, PIPELINE_PLAYING}));
    ASSERT_TRUE(sees(Colour::Red));

    // A busy check that is killed has not found the device free.
    const std::string busyCheck = "/opt/kelo/bin/CheckIfVideo90IsNotBusy.sh";
    const std::string script = root.read(busyCheck);
    const auto replaceBusyCheck = [&](const std::string& text) {
        root.write("/next", text);
        std::filesystem::permissions(root.path("/next"), std::filesystem::perms::owner_all);
        std::filesystem::rename(root.path("/next"), root.path(busyCheck));
    };
    replaceBusyCheck("#!/bin/sh\n[ $(cat /proc/$PPID/comm) = sh ] && kill -9 $PPID\nkill -9 $$\n");
    pipeline->addCapsProbe();
    show({Colour::Green, 480});
    ASSERT_TRUE(events.await({VIDEO_PAUSED}));
    ASSERT_TRUE(test::eventually([&] { return trace.count("Executing script failed") >= 3; }));
    EXPECT_FALSE(hardware.isScreenInUse());
    EXPECT_EQ(events.count(VIDEO_FLUSHING), 0);

    replaceBusyCheck(script);
    ASSERT_TRUE(events.await({VIDEO_FLUSHING, VIDEO_PLAYING, PIPELINE_PLAYING}));
    ASSERT_TRUE(sees(Colour::Green));

    pipeline->addCapsProbe();
    show({Colour::Blue});
    ASSERT_TRUE(events.await({VIDEO_PAUSED, VIDEO_FLUSHING, VIDEO_PLAYING}));
    EXPECT_TRUE(sees(Colour::Blue));
    hangUp();
}

TEST_P(AnyCall, EndsACameraSwitchThatBringsANewStream)
{
    // The far end sends from other ports than its description names, so any new stream is the camera asked for.
    pipeline->start(test::agreedOn("c=IN IP4 127.0.0.1\r\n", "m=audio 5000 RTP/AVP 0\r\nm=video 9000 RTP/AVP 103\r\n"));
    show({Colour::Red});
    ASSERT_TRUE(events.await({VIDEO_PLAYING}));

    // The old camera goes on sending, into a bin that is gone. The new one is under way before the switch begins, which
    // its first packet after that ends.
    auto oldCamera = std::move(camera);
    show({Colour::Green, 320, 2222});
    ASSERT_TRUE(test::eventually([&] { return trace.count("Received new pad  recv_rtp_src_0_2222_") > 0; }));
    pipeline->addCapsProbe();
    ASSERT_TRUE(events.await({VIDEO_RELINK, VIDEO_LINKED, VIDEO_FLUSHING, VIDEO_PLAYING}));
    EXPECT_TRUE(sees(Colour::Green));
    EXPECT_EQ(events.count(VIDEO_RELINK), 1);
    oldCamera.reset();
    hangUp();
}

TEST_P(AnyCall, ShowsThePictureAgainAfterAGap)
{
    show({Colour::Red});
    ASSERT_TRUE(events.await({VIDEO_PLAYING}));
    camera.reset();
    ASSERT_TRUE(events.await({UDP_TIMEOUT}));

    show({Colour::Green});
    ASSERT_TRUE(events.await({VIDEO_FLUSHING, VIDEO_PLAYING}));
    EXPECT_TRUE(sees(Colour::Green));
    EXPECT_EQ(events.count(CAPS_DETECTION_TIMEOUT), 0) << "that would end a camera switch which nobody began";
    hangUp();
}

TEST_P(AnyCall, DoesNotOpenTheMicrophoneAfterItsEnd)
{
    pipeline->start(pcmuAt(kFarPort));
    pipeline->stop();
    ASSERT_TRUE(events.await({PIPELINE_PAUSED, SHUTDOWN}));
    pipeline->accept();
    pipeline->stop();

    ASSERT_TRUE(test::eventually([&] { return trace.count("Unable to send an custom message") == 1; }));
    EXPECT_EQ(trace.count("Setup transmit audio elements."), 0);
    EXPECT_EQ(events.all().back(), SHUTDOWN);
}

class ChildCall : public Call {
protected:
    void SetUp() override { start(std::make_unique<ruv::pipeline::GstPipelineController>(test::kPorts)); }
};

TEST_F(ChildCall, SaysSoWhenACameraSwitchKeepsTheFormat)
{
    show({Colour::Red});
    ASSERT_TRUE(events.await({VIDEO_PLAYING}));

    pipeline->addCapsProbe();
    show({Colour::Blue});
    EXPECT_TRUE(sees(Colour::Blue));
    EXPECT_TRUE(events.await({CAPS_DETECTION_TIMEOUT}));
    EXPECT_EQ(events.count(VIDEO_FLUSHING), 0);
    hangUp();
}

TEST_F(ChildCall, RecoversFromAGapThatFollowsAFormatChangeAndEndsInAnother)
{
    show({Colour::Red});
    ASSERT_TRUE(events.await({VIDEO_PLAYING}));
    pipeline->addCapsProbe();
    show({Colour::Green, 480});
    ASSERT_TRUE(events.await({VIDEO_FLUSHING, VIDEO_PLAYING}));
    camera.reset();
    ASSERT_TRUE(events.await({UDP_TIMEOUT}));

    show({Colour::Blue});
    ASSERT_TRUE(events.await({VIDEO_PAUSED, VIDEO_FLUSHING, VIDEO_PLAYING}));
    EXPECT_TRUE(sees(Colour::Blue));
    hangUp();
}

TEST_F(ChildCall, SendsItsReportsFromThePortAbove)
{
    const test::UdpPort farEnd(kFarPort);
    const test::UdpPort farControl(kFarPort + 1);
    pipeline->start(pcmuAt(kFarPort));
    pipeline->accept();
    EXPECT_EQ(farControl.await().sourcePort, test::kPorts.audioPort + 1);
}

// Port 0 names no audio of the far end's: nothing goes out, reports neither, even under an agreement that would send.
TEST_F(Call, SendsNoReportsWhereTheAudioHasNoPortAbove)
{
    using namespace std::chrono_literals;
    for (const auto& [remotePort, portAbove] : {std::pair{0, 1}, std::pair{65535, 5004}}) {
        SCOPED_TRACE(remotePort);
        const test::UdpPort stray(portAbove);
        ASSERT_TRUE(stray.isBound());
        start(std::make_unique<ruv::GstPipeline>(test::kPorts));
        pipeline->start(ruv::MediaAgreement::at(remotePort, "127.0.0.1"));
        pipeline->accept();
        ASSERT_TRUE(events.await({AUDIO_PLAYING}));
        EXPECT_FALSE(test::eventually([&] { return stray.receive().has_value(); }, 4s));
        hangUp();
    }
}

TEST_F(Call, FollowsLevelsStreamActivityAndALostClock)
{
    start(std::make_unique<ruv::GstPipeline>(test::kPorts));

    // The video bin's arrival gives the pipeline away.
    static std::atomic<GstElement*> top;
    const auto note = [](GSignalInvocationHint*, guint, const GValue* arguments, gpointer) -> gboolean {
        if (gpointer bin = g_value_get_object(arguments); GST_IS_PIPELINE(bin))
            top = GST_ELEMENT(bin);
        return !top;
    };
    g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0, note, nullptr, nullptr);
    show({Colour::Red});
    ASSERT_TRUE(events.await({VIDEO_PLAYING, PIPELINE_PLAYING}));
    {
        const ruv::gst::Element rtpBin(gst_bin_get_by_name(GST_BIN(top.load()), "rtpbin"));
        g_signal_emit_by_name(rtpBin.get(), "on-ssrc-active", 1U, 2222U);
        g_signal_emit_by_name(rtpBin.get(), "on-ssrc-active", 0U, 1111U);
        g_signal_emit_by_name(rtpBin.get(), "on-timeout", 1U, 2222U);
        EXPECT_EQ(events.count(RTP_ACTIVE), 1);
        EXPECT_EQ(events.count(RTP_TIMEOUT), 1);

        gst_element_post_message(top, gst_message_new_clock_lost(GST_OBJECT(top.load()), nullptr));
        ASSERT_TRUE(events.await({PIPELINE_PAUSED, PIPELINE_PLAYING}));
        EXPECT_TRUE(sees(Colour::Red));

        GError* error = nullptr;
        const auto meter = ruv::gst::hold(gst_parse_bin_from_description(
            "audiotestsrc is-live=true volume=0.5 ! level name=receivelevel ! fakesink async=false", false, &error));
        ASSERT_EQ(error, nullptr);
        gst_bin_add(GST_BIN(top.load()), meter.get());
        gst_element_sync_state_with_parent(meter.get());
        EXPECT_TRUE(test::eventually([&] { return trace.count("Threshold level reached.") > 0; }));
    }
    hangUp();
}

TEST_F(Call, FailsWithoutItsDecoder)
{
    GstRegistry* registry = gst_registry_get();
    const ruv::gst::Object<GstPluginFeature> decoder(gst_registry_lookup_feature(registry, "v4l2slh264dec"));
    gst_registry_remove_feature(registry, decoder.get());
    start(std::make_unique<ruv::GstPipeline>(test::kPorts));

    show({Colour::Red});
    EXPECT_TRUE(events.await({PIPELINE_ERROR}));
    EXPECT_EQ(events.count(VIDEO_LINKED), 0);
}

TEST_F(Call, FailsWithoutItsMicrophone)
{
    setenv("SND_CARD", "missing", 1);
    start(std::make_unique<ruv::GstPipeline>(test::kPorts));
    pipeline->start(pcmuAt(kFarPort));
    pipeline->accept();
    EXPECT_TRUE(events.await({PIPELINE_ERROR, SHUTDOWN}));
}

TEST_F(Call, GivesItsPortsBackWhenItFailsToStartOrIsDestroyedAtOnce)
{
    {
        const test::UdpPort taken(test::kPorts.videoPort + 1);
        EXPECT_EQ(ruv::GstPipeline(test::kPorts).init(), IGstPipeline::GST_INIT_UDP_FAILED);
    }
    for (int time = 0; time < 10; ++time) {
        ruv::GstPipeline hasty(test::kPorts);
        EXPECT_EQ(hasty.init(), IGstPipeline::GST_INIT_OK);
        hasty.start(pcmuAt(kFarPort));
        hasty.accept();
    }
    expectNothingLeft();
}

} // namespace
