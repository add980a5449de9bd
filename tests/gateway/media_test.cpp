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

/// The least of the panel's offer or answer, with its contact.
Content panelSdp()
{
    const std::string sdp = fmt::format("v=0\r\no=- 0 0 IN IP4 {0}\r\ns=-\r\nc=IN IP4 {0}\r\nt=0 0\r\n"
                                        "m=audio 10500 RTP/AVP 0 8\r\nm=video 11500 RTP/AVP 103\r\n",
                                        kPanelAddress);
    return {fmt::format("Contact: <sip:{}>\r\n", kPanelAddress), "application/sdp", sdp};
}

class GatewayMedia : public testing::Test {
protected:
    /// Plays the least of a panel that answers a door call.
    Call answeredCall()
    {
        const Call call = gateway.ring("Entrance");
        for (const int status : {180, 200})
            panel.send(responseText(call.progress().invite, status, "panel", panelSdp()), {kGatewayAddress, kSipPort});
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

    /// The next datagram from the gateway that is `wanted`; those before it are dropped.
    SipMessage awaitFromGateway(const std::function<bool(const SipMessage&)>& wanted)
    {
        std::optional<SipMessage> found;
        EXPECT_TRUE(eventually([&] {
            for (std::optional<Datagram> datagram; !found && (datagram = panel.receive());) {
                if (auto message = SipMessage::parse(datagram->bytes); message && wanted(*message))
                    found = std::move(message);
            }
            return found.has_value();
        }));
        return found.value();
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

// The panel's microphone is played by hand, one packet at a time, so that the gateway hears them in the order sent.
TEST_F(GatewayMedia, AForkedCallRingsInTwoDialogsAndTheOneThatAnswersIsTheCall)
{
    gateway.setAnswerShape(AnswerShape::Forked);
    gateway.setPayloadTypes({.audio = kPcma});
    gateway.setAnswerDelay(std::chrono::milliseconds(200));
    const Addressing addressing{fmt::format("sip:TR-11@{}", kGatewayAddress),
                                fmt::format("<sip:{}@{}>;tag=panel", kUser, kPanelAddress),
                                fmt::format("<sip:TR-11@{}>", kGatewayAddress), uniqueToken()};
    panel.send(requestText("INVITE", addressing, 1, panelSdp(), "", kPanelAddress), {kGatewayAddress, kSipPort});
    const Call call = gateway.awaitCall();

    std::vector<SipMessage> responses;
    const auto isAnswered = [&] { return !responses.empty() && responses.back().status == 200; };
    // The 200 is repeated until its ACK.
    ASSERT_TRUE(eventually([&] {
        for (std::optional<Datagram> datagram; !isAnswered() && (datagram = panel.receive());)
            responses.push_back(SipMessage::parse(datagram->bytes).value());
        return isAnswered();
    }));
    ASSERT_EQ(responses.size(), 4U);
    const SipMessage& forked = responses[1];
    const SipMessage& ringing = responses[2];
    const SipMessage& answer = responses[3];
    EXPECT_EQ(forked.status, 183);
    EXPECT_EQ(ringing.status, 180);
    EXPECT_THAT(forked.body, HasSubstr(" RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"));
    EXPECT_EQ(ringing.body, "");
    EXPECT_THAT(answer.body, HasSubstr(" RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n"));
    EXPECT_NE(forked.toTag, answer.toTag);
    EXPECT_EQ(ringing.toTag, answer.toTag);

    const Peer second = MediaPeers::parse(forked.body).value().audio;
    const Peer own = MediaPeers::parse(answer.body).value().audio;
    ASSERT_NE(second.port, own.port);
    const UdpSocket microphone({kPanelAddress, 10500});
    int sent = 0;
    for (const Peer& peer : {second, own, second, second, own, second, own}) {
        microphone.send(std::string("\x80\x08\0\0\0\0\0\0\0\0\0\1", 12), peer);
        ++sent;
        ASSERT_TRUE(eventually([&] { return call.microphone().packets + call.forkedMicrophone().packets == sent; }));
    }
    EXPECT_EQ(call.forkedMicrophone().packets, 4);
    EXPECT_EQ(call.forkedPacketsBetween(1, 2), 2);
    EXPECT_EQ(call.forkedPacketsBetween(2, 3), 1);
    EXPECT_EQ(call.forkedPacketsBetween(1, 3), 3);

    // Only the dialog that answered can be hung up.
    int sequence = 1;
    const auto byeStatus = [&](const SipMessage& dialog) {
        const Addressing within{answer.contactUri, addressing.from, dialog.to, addressing.callId};
        panel.send(requestText("BYE", within, ++sequence, {}, "", kPanelAddress), {kGatewayAddress, kSipPort});
        std::optional<SipMessage> response;
        EXPECT_TRUE(eventually([&] {
            while (const auto datagram = panel.receive()) {
                if (auto message = SipMessage::parse(datagram->bytes); message && message->method == "BYE")
                    response = std::move(message);
            }
            return response.has_value();
        }));
        return response ? response->status : 0;
    };
    EXPECT_EQ(byeStatus(forked), 481);
    EXPECT_EQ(call.progress().end, CallProgress::None);
    EXPECT_EQ(byeStatus(answer), 200);
    EXPECT_EQ(call.progress().end, CallProgress::PanelHungUp);
}

// The panel is played by hand, so that it can leave the second answer without its ACK for a while.
TEST_F(GatewayMedia, AForkThatAnswersTwiceKeepsTheTwoDialogsApart)
{
    gateway.setAnswerShape(AnswerShape::ForkedBothAnswer);
    const Addressing addressing{fmt::format("sip:TR-11@{}", kGatewayAddress),
                                fmt::format("<sip:{}@{}>;tag=panel", kUser, kPanelAddress),
                                fmt::format("<sip:TR-11@{}>", kGatewayAddress), uniqueToken()};
    const auto send = [&](const char* method, const SipMessage& answer, const std::string& uri, int sequence) {
        const Addressing within{uri, addressing.from, answer.to, addressing.callId};
        panel.send(requestText(method, within, sequence, {}, "", kPanelAddress), {kGatewayAddress, kSipPort});
    };
    const auto byeStatus = [&](const SipMessage& answer, const std::string& uri, int sequence) {
        send("BYE", answer, uri, sequence);
        return awaitFromGateway([](const SipMessage& message) { return message.method == "BYE"; }).status;
    };
    panel.send(requestText("INVITE", addressing, 1, panelSdp(), "", kPanelAddress), {kGatewayAddress, kSipPort});
    const Call call = gateway.awaitCall();

    const auto isAnswer = [](const SipMessage& message) { return message.status == 200; };
    const SipMessage first = awaitFromGateway(isAnswer);
    const SipMessage second = awaitFromGateway(isAnswer);
    ASSERT_NE(first.toTag, second.toTag);
    EXPECT_NE(first.contactUri, second.contactUri);
    EXPECT_THAT(first.body, HasSubstr(" RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"));
    EXPECT_THAT(second.body, HasSubstr(" RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n"));
    EXPECT_NE(MediaPeers::parse(first.body).value().audio.port, MediaPeers::parse(second.body).value().audio.port);

    // The first one's ACK leaves the second 200 repeating.
    send("ACK", first, first.contactUri, 1);
    call.awaitAnswered();
    const std::size_t acknowledged = gateway.sipLog().size();
    EXPECT_TRUE(eventually([&] {
        const auto log = gateway.sipLog();
        return std::any_of(
            log.begin() + static_cast<std::ptrdiff_t>(acknowledged), log.end(),
            [&](const SipMessage& message) { return isAnswer(message) && message.toTag == second.toTag; });
    }));
    EXPECT_FALSE(call.progress().forkAcknowledged);

    EXPECT_EQ(byeStatus(second, first.contactUri, 2), 481);
    send("ACK", second, second.contactUri, 1);
    EXPECT_EQ(byeStatus(second, second.contactUri, 2), 200);
    EXPECT_TRUE(call.progress().forkAcknowledged);
    EXPECT_TRUE(call.progress().forkHungUp);
    EXPECT_EQ(call.progress().end, CallProgress::None);
    EXPECT_EQ(byeStatus(first, first.contactUri, 3), 200);
    EXPECT_EQ(call.progress().end, CallProgress::PanelHungUp);
}

} // namespace
