// The gateway writes and reads its RTP by hand, so GStreamer checks it here, free of any product code.

#include "gateway/simulated_gateway.h"
#include "support/process.h"
#include "utility.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using namespace test;
using namespace test::gateway;
using testing::HasSubstr;

constexpr int kPanelVideoPort = 11500;
constexpr int kEchoPort = 10600;

/// The GStreamer elements of one G.711 law.
struct Law {
    const char* encoding;
    const char* rtp;
    const char* codec;
};
constexpr Law kMuLaw{"PCMU", "pcmu", "mulaw"};
constexpr Law kALaw{"PCMA", "pcma", "alaw"};

Process launch(const std::string& pipeline)
{
    return Process(kelo::Utility::split("gst-launch-1.0 -v " + pipeline, ' '));
}

class GatewayMedia : public testing::Test {
protected:
    /// Plays the least of a panel that answers a door call.
    Call answeredCall()
    {
        const Call call = gateway.ring("Entrance");
        const std::string sdp = fmt::format("v=0\r\no=- 0 0 IN IP4 {0}\r\ns=-\r\nc=IN IP4 {0}\r\nt=0 0\r\n"
                                            "m=audio 10500 RTP/AVP 0\r\nm=video 11500 RTP/AVP 103\r\n",
                                            kPanelAddress);
        const Content content{fmt::format("Contact: <sip:{}>\r\n", kPanelAddress), "application/sdp", sdp};
        for (const int status : {180, 200})
            panel.send(responseText(call.progress().invite, status, "panel", content), {kGatewayAddress, kSipPort});
        call.awaitAnswered();
        return call;
    }

    /// Sends what the panel's audio port gets back to the gateway's, decoded and encoded again, from `kEchoPort`.
    static Process echo(const Call& call, Law law)
    {
        const Peer ear = MediaPeers::parse(call.progress().invite.body).value().audio;
        return launch(
            fmt::format("udpsrc port=10500 caps=application/x-rtp,media=audio,clock-rate=8000,encoding-name={0} "
                        "! rtp{1}depay ! {2}dec ! {2}enc ! rtp{1}pay ! udpsink sync=false bind-port={3} "
                        "host={4} port={5}",
                        law.encoding, law.rtp, law.codec, kEchoPort, ear.address, ear.port));
    }

    SimulatedGateway gateway;
    UdpSocket panel{{kPanelAddress, kSipPort}};
};

TEST_F(GatewayMedia, PictureDecodesAndFollowsTheCamera)
{
    const Call call = answeredCall();
    Process screen = launch("udpsrc port=11500 caps=application/x-rtp,media=video,clock-rate=90000,encoding-name=H264 "
                            "! rtph264depay ! avdec_h264 ! fakesink name=screen silent=false");
    ASSERT_TRUE(screen.awaitOutput("chain   ******* (screen:sink) (460800 bytes"));

    call.showVideo(Clip::SmallBall);
    EXPECT_TRUE(screen.awaitOutput("chain   ******* (screen:sink) (115200 bytes"));
}

TEST_F(GatewayMedia, HearsItsOwnVoiceEchoedUntilTheCableIsPulled)
{
    const Call call = answeredCall();
    EXPECT_EQ(call.microphone().packets, 0);

    const Process loop = echo(call, kMuLaw);
    ASSERT_TRUE(call.hearsMicrophone());
    EXPECT_TRUE(eventually([&] { return std::abs(call.microphone().hz - kVoiceHz) <= 5; }));
    EXPECT_EQ(call.microphone().sourcePort, kEchoPort);

    gateway.setLinkUp(false);
    EXPECT_TRUE(call.microphoneFallsSilent());
    gateway.setLinkUp(true);
    EXPECT_TRUE(call.hearsMicrophone());
}

TEST_F(GatewayMedia, SpeaksALawAndSendsVideoUnderThePayloadTypeItOffers)
{
    gateway.setPayloadTypes({.audio = kPcma, .video = 96});
    const UdpSocket screen({kPanelAddress, kPanelVideoPort});
    const Call call = answeredCall();
    EXPECT_THAT(call.progress().invite.body, HasSubstr(" RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n"));
    EXPECT_THAT(call.progress().invite.body, HasSubstr(" RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"));

    const Process loop = echo(call, kALaw);
    ASSERT_TRUE(call.hearsMicrophone());
    EXPECT_TRUE(eventually([&] { return std::abs(call.microphone().hz - kVoiceHz) <= 5; }));
    EXPECT_EQ(call.microphone().payloadType, kPcma);

    std::optional<Datagram> packet;
    ASSERT_TRUE(eventually([&] { return (packet = screen.receive()).has_value(); }));
    EXPECT_EQ(packet->bytes.at(1) & 0x7F, 96);
}

} // namespace
