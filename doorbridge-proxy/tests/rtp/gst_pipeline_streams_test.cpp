#include "rtp/gst_pipeline.h"

#include "call_rig.h"
#include "rtp/gst_pipeline_controller.h"
#include "sdp.h"

#include <csignal>

// Media as gateways send it: either law of G.711, keys and comfort noise amid the voice, streams that change their
// source and return, and a second sender.

namespace {

using namespace std::chrono_literals;
using ruv::IGstPipeline;
using test::Colour;
using test::kFarPort;
using test::Voice;

/// How long a stream that has come back may take to be seen and heard. It has the bin once the other has been silent
/// for `StreamChoice::kTakeOver`; the rest leaves room for a machine that is loaded many times over.
constexpr auto kBack = 5s;

enum class Host { ThisProcess, Child };

std::unique_ptr<IGstPipeline> make(Host host)
{
    if (host == Host::Child)
        return std::make_unique<ruv::pipeline::GstPipelineController>(test::kPorts);
    return std::make_unique<ruv::GstPipeline>(test::kPorts);
}

const auto kHosts = testing::Values(Host::ThisProcess, Host::Child);

std::string nameOf(const testing::TestParamInfo<Host>& info)
{
    return info.param == Host::Child ? "Child" : "ThisProcess";
}

class Laws : public test::Call, public testing::WithParamInterface<Host> {
protected:
    std::unique_ptr<IGstPipeline> make() const { return ::make(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(In, Laws, kHosts, nameOf);

// The answer names the offer's laws in its order, each under the offer's number: the panel plays either, and sends
// the first.
TEST_P(Laws, PlaysEachAgreedLawAndSendsTheFirst)
{
    constexpr int kVoiceHz = 440;
    const struct {
        const char* offer;
        const char* gatewaySends;
        int panelSends;
    } cases[] = {
        {"8", "alawenc ! rtppcmapay", 8},
        {"8 0", "mulawenc ! rtppcmupay", 8},
        {"0 8", "alawenc ! rtppcmapay", 0},
        {"0", "mulawenc ! rtppcmupay", 0},
        {"96\r\na=rtpmap:96 PCMU/8000", "mulawenc ! rtppcmupay pt=96", 96},
        {"18 97 8\r\na=rtpmap:97 pcmu/8000", "alawenc ! rtppcmapay", 97},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.offer);
        const test::UdpPort farEnd(kFarPort, "127.0.0.2");
        const test::Ear ear = hardware.listen("calldevice");
        start(make());
        pipeline->start(
            test::agreedOn("c=IN IP4 127.0.0.2\r\n", fmt::format("m=audio {} RTP/AVP {}\r\n", kFarPort, each.offer)));
        send(voice, fmt::format("audiotestsrc is-live=true freq={} samplesperbuffer=160 ! audio/x-raw,rate=8000 ! {} "
                                "! udpsink host=127.0.0.1 port={}",
                                kVoiceHz, each.gatewaySends, test::kPorts.audioPort));
        ASSERT_TRUE(ear.awaitTone(kVoiceHz));

        pipeline->accept();
        std::vector<std::int16_t> samples;
        while (samples.size() < 2000) {
            const test::UdpPort::Packet packet = farEnd.await();
            ASSERT_EQ(packet.bytes[1] & 0x7F, each.panelSends);
            test::decode(packet.bytes, samples);
        }
        EXPECT_TRUE(test::Sound(samples, 8000).hasTone(test::kMicrophoneHz));
        hangUp();
    }
}

// A gateway that offers H.264 under a type of its own may send it so, whatever number the answer names.
class Offers : public Laws {};

INSTANTIATE_TEST_SUITE_P(In, Offers, kHosts, nameOf);

TEST_P(Offers, ShowH264UnderTheOfferedTypeAndDropKeysAndOtherVideo)
{
    constexpr int kOffered = 96;
    constexpr std::uint8_t kTelephoneEvent = 101;
    constexpr std::uint8_t kOtherVideo = 97;
    start(make());
    // What comes before the panel has read the offer is not agreed yet.
    show({Colour::Red, 320, 1111, kOffered});
    Voice gateway(5000, 5000, 440);
    ASSERT_TRUE(hardware.listen("calldevice").awaitTone(440));

    pipeline->start(test::agreedOn("c=IN IP4 127.0.0.1\r\n", "m=audio 5000 RTP/AVP 0 101\r\n"
                                                             "m=video 1111 RTP/AVP 97 96\r\n"
                                                             "a=rtpmap:97 VP8/90000\r\n"
                                                             "a=rtpmap:96 H264/90000\r\n"));
    EXPECT_TRUE(sees(Colour::Red));

    gateway.interject(kTelephoneEvent, 10, 4);
    test::UdpSender(6000).send(test::kPorts.videoPort, test::rtpPacket(kOtherVideo, 0, 0, 6000, std::string(100, 'x')));
    ASSERT_TRUE(test::eventually([&] { return gateway.hasInterjected(); }));
    EXPECT_TRUE(hardware.listen("calldevice").awaitTone(440));
    EXPECT_TRUE(sees(Colour::Red));
    EXPECT_EQ(events.count(AUDIO_RELINK), 0);
    EXPECT_EQ(events.count(VIDEO_RELINK), 0);
    EXPECT_EQ(trace.count("Received new pad  recv_rtp_src_"), 2);
    hangUp();
}

class Streams : public test::Call {
protected:
    void SetUp() override
    {
        ownVoice.emplace(5000, 5000, 440);
        start(std::make_unique<ruv::GstPipeline>(test::kPorts));
        show({Colour::Red});
        ASSERT_TRUE(sees(Colour::Red));
        ASSERT_TRUE(hardware.listen("calldevice").awaitTone(440));
    }

    void TearDown() override
    {
        stray.reset();
        hangUp();
    }

    [[nodiscard]] bool hears(int hertz) const { return hardware.listen("calldevice").awaitTone(hertz, kBack); }

    /// A stream that has come back moves within `kBack`.
    [[nodiscard]] bool seesAgain(Colour colour) const
    {
        const auto begin = std::chrono::steady_clock::now();
        return hardware.awaitColour(colour) && std::chrono::steady_clock::now() - begin < kBack &&
               hardware.awaitMovingPicture();
    }

    [[nodiscard]] bool hasNewStream(const std::string& session, unsigned ssrc) const
    {
        const std::string pad = fmt::format("Received new pad  recv_rtp_src_{}_{}_", session, ssrc);
        return test::eventually([&] { return trace.count(pad) > 0; });
    }

    std::optional<Voice> ownVoice;
    std::unique_ptr<test::Process> stray;
};

TEST_F(Streams, PlayOnThroughKeysComfortNoiseAndAStrayVideoPacket)
{
    constexpr std::uint8_t kTelephoneEvent = 101;
    constexpr std::uint8_t kComfortNoise = 13;
    constexpr std::uint8_t kOtherVideo = 96;
    ownVoice->interject(kTelephoneEvent, 10, 4);
    ownVoice->sprinkle(kComfortNoise, 25);
    const test::UdpSender other(6000);
    for (std::uint16_t sequence = 0; sequence < 3; ++sequence)
        other.send(test::kPorts.videoPort, test::rtpPacket(kOtherVideo, sequence, 0, 6000, std::string(100, 'x')));

    ASSERT_TRUE(test::eventually([&] { return ownVoice->hasInterjected(); }));
    EXPECT_TRUE(hears(440));
    EXPECT_TRUE(sees(Colour::Red));
    EXPECT_EQ(events.count(AUDIO_RELINK), 0);
    EXPECT_EQ(events.count(VIDEO_RELINK), 0);
    EXPECT_EQ(trace.count("Received new pad  recv_rtp_src_"), 2);
}

TEST_F(Streams, FollowASourceThatChangesAndChangesBack)
{
    ownVoice->speak(7000, 1000);
    EXPECT_TRUE(hears(1000));
    ownVoice->speak(5000, 440);
    EXPECT_TRUE(hears(440));

    // The camera restarts under another source, and then the first returns.
    camera->signal(SIGSTOP);
    send(stray, cameraOf({Colour::Green, 320, 2222}));
    ASSERT_TRUE(hasNewStream("0", 2222));
    EXPECT_TRUE(seesAgain(Colour::Green));
    stray->signal(SIGSTOP);
    camera->signal(SIGCONT);
    EXPECT_TRUE(seesAgain(Colour::Red));
    EXPECT_EQ(events.count(PIPELINE_ERROR), 0);
}

TEST_F(Streams, KeepTheirOwnSourceWhileASecondOneSends)
{
    send(stray, cameraOf({Colour::Green, 320, 3333}));
    std::optional<Voice> strayVoice{std::in_place, 5002, 5002, 1000};
    ASSERT_TRUE(hasNewStream("0", 3333));
    ASSERT_TRUE(hasNewStream("1", 5002));
    EXPECT_TRUE(sees(Colour::Red));

    stray.reset();
    strayVoice.reset();
    EXPECT_TRUE(seesAgain(Colour::Red));
    EXPECT_TRUE(hears(440));
    EXPECT_EQ(events.count(VIDEO_RELINK), 0);
}

/// A call whose description names where its streams come from, before any of them sends. The call's own streams are
/// those of `Streams`; a stray sender uses other ports of the same address. In the child, the description's ports
/// must come with the message that starts it.
class Sources : public Streams, public testing::WithParamInterface<Host> {
protected:
    void SetUp() override { start(make(GetParam())); }

    void describe(int audioPort = 5000, int videoPort = 1111) const
    {
        const std::string media =
            fmt::format("m=audio {} RTP/AVP 0\r\nm=video {} RTP/AVP 103\r\n", audioPort, videoPort);
        pipeline->start(test::agreedOn("c=IN IP4 127.0.0.1\r\n", media));
    }

    void strayBegins()
    {
        send(stray, cameraOf({Colour::Green, 320, 2222}));
        strayVoice.emplace(5002, 5002, 1000);
    }

    std::optional<Voice> strayVoice;
};

INSTANTIATE_TEST_SUITE_P(In, Sources, kHosts, nameOf);

// A stream of an earlier call that its sender has not yet stopped, say.
TEST_P(Sources, OfTheCallTakeTheBinFromAStraySenderThatWasFirst)
{
    strayBegins();
    ASSERT_TRUE(hardware.listen("calldevice").awaitTone(1000));
    ASSERT_TRUE(sees(Colour::Green));

    describe();
    ownVoice.emplace(5000, 5000, 440);
    show({Colour::Red});
    EXPECT_TRUE(hears(440));
    EXPECT_TRUE(sees(Colour::Red));
    EXPECT_EQ(events.count(PIPELINE_ERROR), 0);
}

TEST_P(Sources, OfTheCallKeepTheBinFromALateStrayAndTakeItBackAsTheyReturn)
{
    describe();
    ownVoice.emplace(5000, 5000, 440);
    show({Colour::Red});
    ASSERT_TRUE(hardware.listen("calldevice").awaitTone(440));
    ASSERT_TRUE(sees(Colour::Red));

    strayBegins();
    ASSERT_TRUE(hasNewStream("0", 2222));
    ASSERT_TRUE(hasNewStream("1", 5002));
    EXPECT_TRUE(hears(440));
    EXPECT_TRUE(seesAgain(Colour::Red));

    // While the call's own streams pause, the stray has the bin.
    ownVoice.reset();
    camera->signal(SIGSTOP);
    EXPECT_TRUE(hears(1000));
    EXPECT_TRUE(seesAgain(Colour::Green));
    ownVoice.emplace(5000, 5001, 440);
    camera->signal(SIGCONT);
    EXPECT_TRUE(hears(440));
    EXPECT_TRUE(seesAgain(Colour::Red));

    stray.reset();
    strayVoice.reset();
    EXPECT_TRUE(hears(440));
    EXPECT_TRUE(seesAgain(Colour::Red));
    EXPECT_EQ(events.count(PIPELINE_ERROR), 0);
}

// A stray that sends while the panel switches cameras is not the camera asked for: that comes from the call's own
// source, say under a source of its own while the old one still sends.
TEST_P(Sources, OfTheCallAloneEndACameraSwitch)
{
    describe();
    show({Colour::Red});
    ASSERT_TRUE(sees(Colour::Red));
    strayBegins();
    ASSERT_TRUE(hasNewStream("0", 2222));

    pipeline->addCapsProbe();
    ASSERT_TRUE(events.await({CAPS_DETECTION_TIMEOUT}));
    EXPECT_TRUE(sees(Colour::Red));
    EXPECT_EQ(events.count(VIDEO_RELINK), 0);

    auto oldCamera = std::move(camera);
    show({Colour::Blue, 320, 4444, 103, 1111});
    ASSERT_TRUE(hasNewStream("0", 4444));
    pipeline->addCapsProbe();
    ASSERT_TRUE(events.await({VIDEO_RELINK, VIDEO_LINKED, VIDEO_FLUSHING, VIDEO_PLAYING}));
    EXPECT_TRUE(sees(Colour::Blue));
    EXPECT_EQ(events.count(VIDEO_RELINK), 1);
    oldCamera.reset();
}

// It is no own stream, and the call is shown as before: the stream that was first keeps the bin.
TEST_P(Sources, OfASenderThatSendsFromOtherPortsThanItNamesArePlayed)
{
    describe(7000, 9000);
    ownVoice.emplace(5000, 5000, 440);
    show({Colour::Red});
    ASSERT_TRUE(hardware.listen("calldevice").awaitTone(440));
    ASSERT_TRUE(sees(Colour::Red));

    strayBegins();
    ASSERT_TRUE(hasNewStream("0", 2222));
    ASSERT_TRUE(hasNewStream("1", 5002));
    EXPECT_TRUE(hears(440));
    EXPECT_TRUE(seesAgain(Colour::Red));
}

} // namespace
