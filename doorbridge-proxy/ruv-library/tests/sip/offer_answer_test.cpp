#include "sip/offer_answer.h"

#include "sdp_grammar.h"
#include "sip/sdp.h"
#include "support/text.h"
#include "support/trace_capture.h"

#include "sipagent/headers.h"
#include "sipagent/message.h"
#include "sipagent/osip.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <sstream>

// Offers as phones, relays and the gateway make them, what the panel answers, and what its media engine then sends
// and plays: both come from one decision.

namespace {

using namespace ruv;
using testing::IsEmpty;

const std::string kOfferHead = "v=0\r\no=door 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n";
const std::string kAnswerHead =
    "v=0\r\no=josua 0 0 IN IP4 10.0.0.2\r\ns=conversation\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n";

const std::string kPcmuAnswer = "m=audio 10500 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

std::string videoAnswer(int payloadType, const std::string& direction = "")
{
    return fmt::format("m=video 11500 RTP/AVP {0}\r\na=rtpmap:{0} H264/90000\r\n"
                       "a=fmtp:{0} packetization-mode=1; sprop-parameter-sets=Z0IAHqtAUB7I,aM44gA==\r\n{1}",
                       payloadType, direction);
}

std::string describe(const AgreedStream& stream)
{
    if (stream.formats.empty())
        return "none";
    std::string text = fmt::format("{}:{}", stream.addressText(), stream.port);
    for (std::size_t index = 0; index < AgreedFormats::kMax; ++index) {
        if (const unsigned payloadType = stream.formats.payloadTypes[index]; payloadType != AgreedFormats::kNone)
            text += fmt::format(" {}={}", payloadType, stream.formats.find(payloadType)->encoding);
    }
    return text + (stream.sends ? " sends" : "") + (stream.plays ? " plays" : "");
}

/// What the media engine sends and plays, in one line.
std::string describe(const MediaAgreement& agreed)
{
    return "audio " + describe(agreed.audio) + ", video " + describe(agreed.video);
}

/// The panel's own first offer.
const sip::Sdp& ours()
{
    static const sip::Sdp offer = sip::parseSdp(sdpOffer("panel", "10.0.0.2"));
    return offer;
}

struct Line {
    std::string transport;
    std::vector<std::string> formats;
};

std::vector<Line> mediaLines(const std::string& description)
{
    std::vector<Line> lines;
    std::istringstream text(description);
    for (std::string line; std::getline(text, line);) {
        if (!line.starts_with("m="))
            continue;
        std::istringstream words(line.substr(0, line.find('\r')));
        std::string media, port, format;
        Line& read = lines.emplace_back();
        words >> media >> port >> read.transport;
        while (words >> format)
            read.formats.push_back(format);
    }
    return lines;
}

/// RFC 3264: an answer has a line for each of the offer's, in its transport, and names none of the formats that the
/// offer did not.
std::vector<std::string> namedButNotOffered(const std::string& offer, const std::string& answer)
{
    const std::vector<Line> offered = mediaLines(offer);
    const std::vector<Line> answered = mediaLines(answer);
    if (offered.size() != answered.size())
        return {"another number of streams"};
    std::vector<std::string> faults;
    for (std::size_t index = 0; index < offered.size(); ++index) {
        if (answered[index].transport != offered[index].transport)
            faults.push_back(answered[index].transport);
        for (const std::string& format : answered[index].formats) {
            if (std::ranges::find(offered[index].formats, format) == offered[index].formats.end())
                faults.push_back(format);
        }
    }
    return faults;
}

TEST(OfferAnswer, EachStreamIsAnsweredAndPlayedByWhatItOffers)
{
    const struct {
        const char* shape;
        std::string offer;                 ///< what follows the head of the offer
        std::optional<std::string> answer; ///< what follows the head of the answer; nothing is a 488
        std::string media;
    } cases[] = {
        {"the gateway's offer",
         "m=audio 4000 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
         "a=rtpmap:101 telephone-event/8000\r\nm=video 4002 RTP/AVP 103\r\na=rtpmap:103 H264/90000\r\n"
         "a=fmtp:103 packetization-mode=1\r\n",
         "m=audio 10500 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n" + videoAnswer(103),
         "audio 10.0.0.5:4000 0=PCMU 8=PCMA sends plays, video 10.0.0.5:4002 103=H264 plays"},
        {"SRTP alone", "m=audio 4000 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:MTIzNDU2Nzg5MA==\r\n",
         std::nullopt, "audio none, video none"},
        {"SRTP beside RTP", "m=audio 4000 RTP/SAVP 0\r\nm=audio 4002 RTP/AVP 0\r\n",
         "m=audio 0 RTP/SAVP 0\r\n" + kPcmuAnswer, "audio 10.0.0.5:4002 0=PCMU sends plays, video none"},
        {"VP8 alone beside µ-law", "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n",
         kPcmuAnswer + "m=video 0 RTP/AVP 96\r\n", "audio 10.0.0.5:4000 0=PCMU sends plays, video none"},
        {"H.264 under a type of its own beside VP8",
         "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 97 96\r\na=rtpmap:97 VP8/90000\r\n"
         "a=rtpmap:96 h264/90000\r\n",
         kPcmuAnswer + videoAnswer(96),
         "audio 10.0.0.5:4000 0=PCMU sends plays, video 10.0.0.5:4002 96=H264 103=H264 plays"},
        {"H.264 under the panel's own type for another format",
         "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 103 96\r\na=rtpmap:103 VP8/90000\r\n"
         "a=rtpmap:96 H264/90000\r\n",
         kPcmuAnswer + videoAnswer(96), "audio 10.0.0.5:4000 0=PCMU sends plays, video 10.0.0.5:4002 96=H264 plays"},
        {"video without rtpmap", "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96 97\r\n",
         kPcmuAnswer + videoAnswer(96),
         "audio 10.0.0.5:4000 0=PCMU sends plays, video 10.0.0.5:4002 96=H264 103=H264 plays"},
        {"µ-law under a dynamic type", "m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000\r\n",
         "m=audio 10500 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000\r\n",
         "audio 10.0.0.5:4000 96=PCMU 0=PCMU sends plays, video none"},
        {"names in lower case, and a rate that is not G.711's",
         "m=audio 4000 RTP/AVP 98 97 0\r\na=rtpmap:98 PCMU/16000\r\na=rtpmap:97 pcma/8000\r\na=rtpmap:0 pcmu/8000\r\n",
         "m=audio 10500 RTP/AVP 97 0\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:97 PCMA/8000\r\n",
         "audio 10.0.0.5:4000 97=PCMA 0=PCMU 8=PCMA sends plays, video none"},
        {"a static type that rtpmap gives another format", "m=audio 4000 RTP/AVP 0 8\r\na=rtpmap:0 G729/8000\r\n",
         "m=audio 10500 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n", "audio 10.0.0.5:4000 8=PCMA sends plays, video none"},
        {"more formats than the media engine keeps",
         "m=audio 4000 RTP/AVP 0 8 96 97 98\r\na=rtpmap:96 PCMU/8000\r\na=rtpmap:97 PCMA/8000\r\n"
         "a=rtpmap:98 PCMU/8000\r\n",
         "m=audio 10500 RTP/AVP 0 8 96 97\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:96 PCMU/8000\r\n"
         "a=rtpmap:8 PCMA/8000\r\na=rtpmap:97 PCMA/8000\r\n",
         "audio 10.0.0.5:4000 0=PCMU 8=PCMA 96=PCMU 97=PCMA sends plays, video none"},
        {"a stream's own address", "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 10.0.0.9\r\nm=video 4002 RTP/AVP 103\r\n",
         kPcmuAnswer + videoAnswer(103), "audio 10.0.0.9:4000 0=PCMU sends plays, video 10.0.0.5:4002 103=H264 plays"},
        {"hold", "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n", kPcmuAnswer + "a=recvonly\r\n",
         "audio 10.0.0.5:4000 0=PCMU plays, video none"},
        {"a far end that only listens", "m=audio 4000 RTP/AVP 0\r\na=recvonly\r\n", kPcmuAnswer + "a=sendonly\r\n",
         "audio 10.0.0.5:4000 0=PCMU sends, video none"},
        {"inactive", "m=audio 4000 RTP/AVP 0\r\na=inactive\r\n", kPcmuAnswer + "a=inactive\r\n",
         "audio 10.0.0.5:4000 0=PCMU, video none"},
        {"an rtpmap that ends in blanks", "m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000 \t\r\n",
         "m=audio 10500 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000\r\n",
         "audio 10.0.0.5:4000 96=PCMU 0=PCMU sends plays, video none"},
        {"hold by an address of none", "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\n", kPcmuAnswer,
         "audio 0.0.0.0:4000 0=PCMU plays, video none"},
        {"sendrecv said", "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n", kPcmuAnswer,
         "audio 10.0.0.5:4000 0=PCMU sends plays, video none"},
        {"hold of the whole session", "a=sendonly\r\nm=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 103\r\n",
         kPcmuAnswer + "a=recvonly\r\n" + videoAnswer(103, "a=recvonly\r\n"),
         "audio 10.0.0.5:4000 0=PCMU plays, video 10.0.0.5:4002 103=H264 plays"},
        {"a stream's own direction over the session's",
         "a=inactive\r\nm=audio 4000 RTP/AVP 0\r\na=sendrecv\r\nm=video 4002 RTP/AVP 103\r\n",
         kPcmuAnswer + videoAnswer(103, "a=inactive\r\n"),
         "audio 10.0.0.5:4000 0=PCMU sends plays, video 10.0.0.5:4002 103=H264"},
        {"video at port 0", "m=audio 4000 RTP/AVP 0\r\nm=video 0 RTP/AVP 103\r\n",
         kPcmuAnswer + "m=video 0 RTP/AVP 103\r\n", "audio 10.0.0.5:4000 0=PCMU sends plays, video none"},
        {"video alone", "m=audio 0 RTP/AVP 0\r\nm=video 4002 RTP/AVP 103\r\n",
         "m=audio 0 RTP/AVP 0\r\n" + videoAnswer(103), "audio none, video 10.0.0.5:4002 103=H264 plays"},
        {"G.729 alone", "m=audio 4000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\nm=video 4002 RTP/AVP 103\r\n",
         std::nullopt, "audio none, video none"},
        {"G.729 first", "m=audio 4000 RTP/AVP 18 0 101\r\n", kPcmuAnswer,
         "audio 10.0.0.5:4000 0=PCMU sends plays, video none"},
        {"a second audio stream", "m=audio 4000 RTP/AVP 18\r\nm=audio 4002 RTP/AVP 8\r\nm=audio 4004 RTP/AVP 0\r\n",
         "m=audio 0 RTP/AVP 18\r\nm=audio 10500 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\nm=audio 0 RTP/AVP 0\r\n",
         "audio 10.0.0.5:4002 8=PCMA sends plays, video none"},
        {"µ-law in two channels beside one", "m=audio 4000 RTP/AVP 96 0\r\na=rtpmap:96 PCMU/8000/2\r\n", kPcmuAnswer,
         "audio 10.0.0.5:4000 0=PCMU sends plays, video none"},
        {"µ-law in two channels alone", "m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000/2\r\n", std::nullopt,
         "audio none, video none"},
        {"one channel said", "m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 PCMA/8000/1\r\n",
         "m=audio 10500 RTP/AVP 96\r\na=rtpmap:96 PCMA/8000\r\n",
         "audio 10.0.0.5:4000 96=PCMA 8=PCMA sends plays, video none"},
        {"µ-law in two channels under the panel's own number",
         "m=audio 4000 RTP/AVP 96 0\r\na=rtpmap:96 PCMU/8000\r\na=rtpmap:0 PCMU/8000/2\r\n",
         "m=audio 10500 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000\r\n",
         "audio 10.0.0.5:4000 96=PCMU sends plays, video none"},
        {"audio at an IPv6 address", "m=audio 4000 RTP/AVP 0\r\nc=IN IP6 2001:db8:85a3::8a2e:370:7334\r\n",
         std::nullopt, "audio none, video none"},
        {"audio at a host name", "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 media-relay.example.net\r\n", std::nullopt,
         "audio none, video none"},
        {"a session at an IPv6 address",
         "m=audio 4000 RTP/AVP 0\r\nc=IN IP6 ::1\r\nm=video 4002 RTP/AVP 103\r\nc=IN IP6 ::1\r\n", std::nullopt,
         "audio none, video none"},
        {"audio at a host name beside audio at an address",
         "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 media-relay.example.net\r\nm=audio 4002 RTP/AVP 0\r\n",
         "m=audio 0 RTP/AVP 0\r\n" + kPcmuAnswer, "audio 10.0.0.5:4002 0=PCMU sends plays, video none"},
        {"video at an IPv6 address beside audio",
         "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 103\r\nc=IN IP6 ::1\r\n",
         kPcmuAnswer + "m=video 0 RTP/AVP 103\r\n", "audio 10.0.0.5:4000 0=PCMU sends plays, video none"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.shape);
        const std::string offer = kOfferHead + each.offer;
        const sip::Sdp parsed = sip::parseSdp(offer);
        ASSERT_TRUE(parsed);
        const RemoteDescription taken = RemoteDescription::fromOffer(parsed);
        const std::optional<std::string> answer =
            taken.refusal() ? std::nullopt : std::optional(taken.answer("10.0.0.2"));
        EXPECT_EQ(answer, each.answer ? std::optional(kAnswerHead + *each.answer) : std::nullopt);
        EXPECT_EQ(describe(taken.media()), each.media);
        if (answer) {
            EXPECT_THAT(test::grammarFaults(*answer), IsEmpty());
            EXPECT_THAT(namedButNotOffered(offer, *answer), IsEmpty());
            EXPECT_FALSE(sdp::decide(sdp::read(*parsed), sdp::read(*sip::parseSdp(*answer))).refusal);
        }
    }
}

// The panel's offer names every format of the media engine's table under the panel's own number. RFC 3264: an answer
// has a stream for each of the offer's, in its order and of its type, and takes formats of that stream of the offer.
TEST(OfferAnswer, AnAnswerToThePanelsOfferIsPlayedAsItAgreesAndEndsTheCallIfItTakesNothingOrDoesNotFit)
{
    const std::string noVideo = "m=video 0 RTP/AVP 103\r\n";
    const struct {
        const char* shape;
        std::string answer;
        std::string media; ///< empty where the call ends
    } cases[] = {
        {"µ-law", "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 103\r\n",
         "audio 10.0.0.5:4000 0=PCMU sends plays, video 10.0.0.5:4002 103=H264 plays"},
        {"H.264 under another type", "m=audio 4000 RTP/AVP 8\r\nm=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n",
         "audio 10.0.0.5:4000 8=PCMA sends plays, video 10.0.0.5:4002 96=H264 103=H264 plays"},
        {"a far end that only sends", "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n" + noVideo,
         "audio 10.0.0.5:4000 0=PCMU plays, video none"},
        {"µ-law renumbered, as the far end's own sends under the offer's number",
         "m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000\r\n" + noVideo,
         "audio 10.0.0.5:4000 96=PCMU 0=PCMU sends plays, video none"},
        {"telephone events beside µ-law",
         "m=audio 4000 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n" + noVideo,
         "audio 10.0.0.5:4000 0=PCMU sends plays, video none"},
        {"the picture alone, as of a camera", "m=audio 0 RTP/AVP 0\r\nm=video 4002 RTP/AVP 103\r\n",
         "audio none, video 10.0.0.5:4002 103=H264 plays"},
        {"G.729 beside the picture", "m=audio 4000 RTP/AVP 18\r\nm=video 4002 RTP/AVP 103\r\n", ""},
        {"every stream declined", "m=audio 0 RTP/AVP 0\r\n" + noVideo, ""},
        {"one stream for two", "m=audio 4000 RTP/AVP 0\r\n", ""},
        {"three streams for two", "m=audio 4000 RTP/AVP 0\r\n" + noVideo + "m=audio 0 RTP/AVP 0\r\n", ""},
        {"the streams swapped", "m=video 4002 RTP/AVP 103\r\nm=audio 4000 RTP/AVP 0\r\n", ""},
        {"the declined video answered as audio", "m=audio 4000 RTP/AVP 0\r\nm=audio 0 RTP/AVP 103\r\n", ""},
        {"a format that the offer did not name beside one that it did, as RFC 3264 allows",
         "m=audio 4000 RTP/AVP 0 18\r\nm=video 4002 RTP/AVP 103\r\n",
         "audio 10.0.0.5:4000 0=PCMU sends plays, video 10.0.0.5:4002 103=H264 plays"},
        {"a format that the offer did not name alone", "m=audio 4000 RTP/AVP 9\r\na=rtpmap:9 G722/8000\r\n" + noVideo,
         ""},
        {"H.264 as the gateway writes it, under a type that the offer did not name",
         "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\n",
         "audio 10.0.0.5:4000 0=PCMU sends plays, video 10.0.0.5:4002 96=H264 103=H264 plays"},
        {"a dynamic type without rtpmap beside VP8",
         "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96 97\r\n"
         "a=rtpmap:97 VP8/90000\r\n",
         "audio 10.0.0.5:4000 0=PCMU sends plays, video none"},
        {"video at an IPv6 address", "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 103\r\nc=IN IP6 2001:db8::1\r\n",
         "audio 10.0.0.5:4000 0=PCMU sends plays, video none"},
        {"a number of the offer for another format", "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 G729/8000\r\n" + noVideo,
         ""},
        {"µ-law in two channels", "m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000/2\r\n" + noVideo, ""},
        {"audio at an IPv6 address", "m=audio 4000 RTP/AVP 0\r\nc=IN IP6 2001:db8::1\r\n" + noVideo, ""},
        {"audio at a host name", "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 media-relay.example.net\r\n" + noVideo, ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.shape);
        const sip::Sdp answer = sip::parseSdp(kOfferHead + each.answer);
        ASSERT_TRUE(answer);
        const RemoteDescription taken = RemoteDescription::fromAnswer(ours(), answer);
        EXPECT_EQ(taken.refusal() ? "" : describe(taken.media()), each.media);
    }
}

// The panel speaks to unicast IPv4 addresses alone, and resolves no names: a stream elsewhere is declined, and an offer
// left without sound hears why.
TEST(OfferAnswer, AStreamIsTakenAtAUnicastIPv4AddressAlone)
{
    const std::string audio = "m=audio 4000 RTP/AVP 0\r\n";
    const auto described = [&](const std::string& origin, const std::string& connection, const std::string& media) {
        return "v=0\r\no=door 1 1 IN " + origin + "\r\ns=-\r\n" + connection + "t=0 0\r\n" + media;
    };
    const struct {
        const char* shape;
        std::string description;
        std::string media; ///< empty where the offer is refused
    } cases[] = {
        {"the origin's address alone", described("IP4 10.0.0.1", "", audio),
         "audio 10.0.0.1:4000 0=PCMU sends plays, video none"},
        {"the origin's IPv6 address alone", described("IP6 2001:db8::1", "", audio), ""},
        {"the origin's host name alone", described("IP4 door.example.net", "", audio), ""},
        {"a session at an IPv6 address", described("IP4 10.0.0.1", "c=IN IP6 ::1\r\n", audio), ""},
        {"an IPv4 address said to be IPv6", described("IP4 10.0.0.1", "c=IN IP6 10.0.0.9\r\n", audio), ""},
        {"a group with its time to live", described("IP4 10.0.0.1", "c=IN IP4 224.2.1.1/127\r\n", audio), ""},
        {"a unicast address with a group's time to live", described("IP4 10.0.0.1", "c=IN IP4 10.0.0.9/127\r\n", audio),
         ""},
        {"a group", described("IP4 10.0.0.1", "c=IN IP4 239.1.1.1\r\n", audio), ""},
        {"the limited broadcast address", described("IP4 10.0.0.1", "c=IN IP4 255.255.255.255\r\n", audio), ""},
        {"a reserved address", described("IP4 10.0.0.1", "c=IN IP4 240.0.0.1\r\n", audio), ""},
        {"the origin's reserved address alone", described("IP4 250.1.2.3", "", audio), ""},
        {"the last address below the groups", described("IP4 10.0.0.1", "c=IN IP4 223.255.255.254\r\n", audio),
         "audio 223.255.255.254:4000 0=PCMU sends plays, video none"},
        {"a stream's own address over the session's",
         described("IP6 ::1", "c=IN IP6 ::1\r\n", audio + "c=IN IP4 10.0.0.9\r\n"),
         "audio 10.0.0.9:4000 0=PCMU sends plays, video none"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.shape);
        const RemoteDescription taken = RemoteDescription::fromOffer(sip::parseSdp(each.description));
        EXPECT_EQ(taken.refusal() ? "" : describe(taken.media()), each.media);
        if (taken.refusal()) {
            EXPECT_EQ(taken.refusal()->warning, kIncompatibleNetworkAddressFormats);
        }
    }
    const RemoteDescription foreign =
        RemoteDescription::fromOffer(sip::parseSdp(described("IP4 10.0.0.1", "", "m=audio 4000 RTP/AVP 18\r\n")));
    ASSERT_TRUE(foreign.refusal());
    EXPECT_EQ(foreign.refusal()->warning, kIncompatibleMediaFormat);
}

// The call goes on talking, and the trace says why it shows nothing.
TEST(OfferAnswer, AnAnswerWhosePictureIsAtAnAddressThatThePanelCannotUseTakesTheSoundAndSaysSo)
{
    const test::TraceCapture trace;
    const RemoteDescription taken = RemoteDescription::fromAnswer(
        ours(), sip::parseSdp(kOfferHead + "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 103\r\nc=IN IP6 ::1\r\n"));
    EXPECT_EQ(describe(taken.media()), "audio 10.0.0.5:4000 0=PCMU sends plays, video none");
    EXPECT_EQ(trace.count("stream not taken: the panel cannot use its address, media = video, address = ::1"), 1);
}

// A later offer in the dialog keeps the session's streams, whatever the panel's first offer would be: the session is
// the far end's offer that the panel answered, or the far end's answer to the panel's offer, and what came before.
// RFC 3264: it may take up a declined stream again, and a payload type keeps its format in its stream for the whole
// session.
TEST(OfferAnswer, ALaterOfferKeepsTheSessionsStreamsAndNumbersAndOffersWhatThePanelTakes)
{
    const auto audioAs = [](int events) {
        return fmt::format("m=audio 10500 RTP/AVP 0 8 {0}\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                           "a=rtpmap:{0} telephone-event/8000\r\na=fmtp:{0} 0-11\r\n",
                           events);
    };
    const std::string audio = audioAs(101);
    const std::string video = videoAnswer(103);
    const struct {
        const char* shape;
        bool answersOurs; ///< the description answers the panel's offer
        std::string description;
        std::string reoffer;   ///< what follows the head
        std::string earlier{}; ///< an offer of the far end's earlier in the session, if any
    } cases[] = {
        {"the gateway's", false, "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 103\r\n", audio + video},
        {"the gateway's H.264 without rtpmap", false, "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\n",
         audio + videoAnswer(96)},
        {"video first", false, "m=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\nm=audio 4000 RTP/AVP 8\r\n",
         videoAnswer(96) + audio},
        {"SRTP declined beside RTP and video", false,
         "m=audio 4000 RTP/SAVP 0 8\r\nm=audio 4002 RTP/AVP 0\r\nm=video 4004 RTP/AVP 103\r\n",
         "m=audio 0 RTP/SAVP 0\r\n" + audio + video},
        {"video declined, and a stream of another type", false,
         "m=audio 4000 RTP/AVP 0\r\nm=video 0 RTP/AVP 103\r\nm=application 4006 udp wb\r\n",
         audio + video + "m=application 0 udp wb\r\n"},
        {"VP8 alone declined", false, "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n",
         audio + video},
        {"101 and 103 of other formats", false,
         "m=audio 4000 RTP/AVP 0 101\r\na=rtpmap:101 G7221/16000\r\nm=video 4002 RTP/AVP 103\r\n"
         "a=rtpmap:103 VP8/90000\r\n",
         audioAs(96) + videoAnswer(96)},
        {"every dynamic type of the video taken", false,
         "m=audio 4000 RTP/AVP 0\r\n" +
             [] {
                 std::string types, lines;
                 for (int type = 96; type <= 127; ++type) {
                     types += fmt::format(" {}", type);
                     lines += fmt::format("a=rtpmap:{} VP8/90000\r\n", type);
                 }
                 return "m=video 4002 RTP/AVP" + types + "\r\n" + lines;
             }(),
         audio + "m=video 0 RTP/AVP 96\r\n"},
        {"a second video stream of H.264", false,
         "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n"
         "m=video 4004 RTP/AVP 98\r\na=rtpmap:98 H264/90000\r\n",
         audio + "m=video 0 RTP/AVP 96\r\n" + videoAnswer(98)},
        {"audio alone", false, "m=audio 4000 RTP/AVP 0\r\n", audio},
        {"a second audio stream", false, "m=audio 4000 RTP/AVP 0\r\nm=audio 4002 RTP/AVP 8\r\n",
         audio + "m=audio 0 RTP/AVP 8\r\n"},
        {"an answer to both", true, "m=audio 4000 RTP/AVP 8\r\nm=video 4002 RTP/AVP 103\r\n", audio + video},
        {"an answer that declines the picture", true, "m=audio 4000 RTP/AVP 0\r\nm=video 0 RTP/AVP 103\r\n",
         audio + video},
        {"an answer that declines the sound, as of a camera", true,
         "m=audio 0 RTP/AVP 0\r\nm=video 4002 RTP/AVP 103\r\n", audio + video},
        {"an offer that no longer names what an earlier one gave 101 and 103", false,
         "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 98\r\na=rtpmap:98 H264/90000\r\n",
         audioAs(96) + videoAnswer(98),
         "m=audio 4000 RTP/AVP 0 101\r\na=rtpmap:101 G7221/16000\r\nm=video 4002 RTP/AVP 103 98\r\n"
         "a=rtpmap:103 VP8/90000\r\na=rtpmap:98 H264/90000\r\n"},
    };
    const std::string head = "v=0\r\no=panel 0 0 IN IP4 10.0.0.2\r\ns=A conversation\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n";
    for (const auto& each : cases) {
        SCOPED_TRACE(each.shape);
        const sip::Sdp described = sip::parseSdp(kOfferHead + each.description);
        RemoteDescription session = each.answersOurs ? RemoteDescription::fromAnswer(ours(), described)
                                                     : RemoteDescription::fromOffer(described);
        ASSERT_FALSE(session.refusal());
        if (!each.earlier.empty())
            session.keepPayloadTypesOf(RemoteDescription::fromOffer(sip::parseSdp(kOfferHead + each.earlier)));
        const std::string reoffer = sdpOffer("panel", "10.0.0.2", &session);
        EXPECT_EQ(reoffer, head + each.reoffer);
        EXPECT_THAT(test::grammarFaults(reoffer), IsEmpty());
    }
    EXPECT_EQ(sdpOffer("panel", "10.0.0.2", nullptr), sdpOffer("panel", "10.0.0.2"));
    const RemoteDescription none;
    EXPECT_EQ(sdpOffer("panel", "10.0.0.2", &none), sdpOffer("panel", "10.0.0.2"));
}

// The far end sends under the numbers of the panel's offer, whatever its answer names, and the panel under the
// answer's.
TEST(OfferAnswer, TheMediaOfAnAnswerToALaterOfferPlayUnderTheNumbersOfThatOffer)
{
    const RemoteDescription session = RemoteDescription::fromOffer(sip::parseSdp(
        kOfferHead + "m=audio 4000 RTP/AVP 0 101\r\na=rtpmap:101 G7221/16000\r\nm=video 4002 RTP/AVP 96\r\n"));
    const sip::Sdp reoffer = sip::parseSdp(sdpOffer("panel", "10.0.0.2", &session));
    ASSERT_TRUE(reoffer);
    const RemoteDescription answer = RemoteDescription::fromAnswer(
        reoffer, sip::parseSdp(kOfferHead + "m=audio 4000 RTP/AVP 97\r\na=rtpmap:97 PCMA/8000\r\n"
                                            "m=video 4002 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n"));
    EXPECT_EQ(describe(answer.media()),
              "audio 10.0.0.5:4000 97=PCMA 8=PCMA sends plays, video 10.0.0.5:4002 97=H264 103=H264 96=H264 plays");
}

// The gateway answers an offer of the panel's with its own description again, as it offered it: what the panel took of
// that offer, it takes of that answer, and so offers it again, however often.
TEST(OfferAnswer, AnAnswerThatRepeatsTheFarEndsOfferKeepsWhatTheCallTookOfIt)
{
    for (const std::string media : {
             "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\n",
             "m=audio 4000 RTP/AVP 0 8 101\r\na=rtpmap:101 telephone-event/8000\r\nm=video 4002 RTP/AVP 103\r\n"
             "a=rtpmap:103 H264/90000\r\n",
             "m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000\r\nm=video 4002 RTP/AVP 97 96\r\n"
             "a=rtpmap:97 VP8/90000\r\na=rtpmap:96 H264/90000\r\n",
             "m=video 4002 RTP/AVP 96 97\r\nm=audio 4000 RTP/AVP 8\r\n",
             "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 98 103\r\na=rtpmap:98 H264/90000\r\n"
             "a=rtpmap:103 VP8/90000\r\n",
         }) {
        SCOPED_TRACE(media);
        const sip::Sdp described = sip::parseSdp(kOfferHead + media);
        RemoteDescription session = RemoteDescription::fromOffer(described);
        ASSERT_FALSE(session.refusal());
        const std::string taken = describe(session.media());
        const std::string firstReoffer = sdpOffer("panel", "10.0.0.2", &session);
        for (int reinvite = 1; reinvite <= 2; ++reinvite) {
            const std::string reoffer = sdpOffer("panel", "10.0.0.2", &session);
            EXPECT_EQ(reoffer, firstReoffer);
            RemoteDescription answer = RemoteDescription::fromAnswer(sip::parseSdp(reoffer), described);
            ASSERT_FALSE(answer.refusal()) << answer.refusal()->reason;
            EXPECT_EQ(describe(answer.media()), taken);
            answer.keepPayloadTypesOf(session);
            session = answer;
        }
    }
}

// An answer to a later offer is matched to that offer: one that takes up a stream that the offer keeps declined does
// not fit it.
TEST(OfferAnswer, AnAnswerToALaterOfferMustKeepItsDeclinedStreamsDeclined)
{
    const RemoteDescription session = RemoteDescription::fromOffer(sip::parseSdp(
        kOfferHead + "m=audio 4000 RTP/SAVP 0\r\nm=audio 4002 RTP/AVP 0\r\nm=video 4004 RTP/AVP 103\r\n"));
    const sip::Sdp reoffer = sip::parseSdp(sdpOffer("panel", "10.0.0.2", &session));
    ASSERT_TRUE(reoffer);
    const auto mediaOf = [&](const std::string& answer) {
        const sdp::Decision decision = sdp::decide(sdp::read(*reoffer), sdp::read(*sip::parseSdp(kOfferHead + answer)));
        return decision.refusal ? "" : describe(decision.media);
    };
    EXPECT_EQ(mediaOf("m=audio 0 RTP/SAVP 0\r\nm=audio 4002 RTP/AVP 0\r\nm=video 4004 RTP/AVP 103\r\n"),
              "audio 10.0.0.5:4002 0=PCMU sends plays, video 10.0.0.5:4004 103=H264 plays");
    EXPECT_EQ(mediaOf("m=audio 4000 RTP/AVP 0\r\nm=audio 0 RTP/AVP 0\r\nm=video 4004 RTP/AVP 103\r\n"), "");
}

/// The status with which the panel refuses the request's offer, if it does.
std::optional<int> refusalOf(const sip::Message& request)
{
    const auto refusal = RemoteDescription::fromRequest(*request).refusal();
    return refusal ? std::optional(refusal->status) : std::nullopt;
}

sip::Message requestWith(const std::string& body, const std::string& type = kSdpType)
{
    [[maybe_unused]] static const int parserReady = parser_init();
    const std::string text =
        fmt::format("INVITE sip:panel@10.0.0.2 SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK1\r\n"
                    "Max-Forwards: 70\r\nFrom: <sip:door@10.0.0.1>;tag=1\r\n"
                    "To: <sip:panel@10.0.0.2>\r\nCall-ID: offer@10.0.0.1\r\nCSeq: 1 INVITE\r\n"
                    "Contact: <sip:door@10.0.0.1>\r\nContent-Type: {}\r\nContent-Length: {}\r\n\r\n{}",
                    type, body.size(), body);
    sip::Message request = sip::parseDatagram(text, {"10.0.0.1", 5060});
    if (!request)
        throw std::runtime_error("not a request: " + text);
    return request;
}

// Whatever a description holds, its reading stays linear and ends in an answer or a refusal.
TEST(OfferAnswer, ABadDescriptionIsRefusedAndNothingIsPlayed)
{
    const std::string audio = "m=audio 4000 RTP/AVP 0\r\n";
    const struct {
        const char* shape;
        std::string media;
        int status;
    } cases[] = {
        {"many streams", audio + test::repeated("m=video 4002 RTP/AVP 103\r\n", 16), sip::kBadRequest},
        {"a list of hundreds of formats", "m=audio 4000 RTP/AVP" + test::repeated(" 0", 200) + "\r\n",
         sip::kBadRequest},
        {"an rtpmap without a clock rate", "m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 PCMU\r\n", sip::kBadRequest},
        {"a clock rate of 0", "m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 PCMU/0\r\n", sip::kBadRequest},
        {"an rtpmap of no payload type", audio + "a=rtpmap:x PCMU/8000\r\n", sip::kBadRequest},
        {"an rtpmap of a negative payload type", audio + "a=rtpmap:-1 PCMU/8000\r\n", sip::kBadRequest},
        {"an rtpmap of the lowest integer", audio + "a=rtpmap:-2147483648 PCMU/8000\r\n", sip::kBadRequest},
        {"a payload type above 127", "m=audio 4000 RTP/AVP 0 128\r\n", sip::kBadRequest},
        {"a negative payload type", "m=audio 4000 RTP/AVP 0 -1\r\n", sip::kBadRequest},
        {"a payload type of the lowest integer", "m=audio 4000 RTP/AVP -2147483648\r\n", sip::kBadRequest},
        {"a port above 65535", "m=audio 65536 RTP/AVP 0\r\n", sip::kBadRequest},
        {"a port that is no number", "m=audio none RTP/AVP 0\r\n", sip::kBadRequest},
        {"an rtpmap line without a value", audio + "a=rtpmap\r\n", sip::kBadRequest},
        {"an fmtp line without a value", audio + "a=fmtp\r\n", sip::kBadRequest},
        {"SRTP alone", "m=audio 4000 RTP/SAVP 0\r\n", sip::kNotAcceptableHere},
        {"G.729 alone", "m=audio 4000 RTP/AVP 18\r\n", sip::kNotAcceptableHere},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.shape);
        const std::string offer = kOfferHead + each.media;
        EXPECT_EQ(refusalOf(requestWith(offer)), each.status);
        const sip::Sdp parsed = sip::parseSdp(offer);
        ASSERT_TRUE(parsed);
        const RemoteDescription taken = RemoteDescription::fromOffer(parsed);
        EXPECT_EQ(taken.refusal() ? std::optional(taken.refusal()->status) : std::nullopt, each.status);
        EXPECT_EQ(taken.answer("10.0.0.2"), "");
        EXPECT_EQ(describe(taken.media()), "audio none, video none");
        EXPECT_TRUE(RemoteDescription::fromAnswer(ours(), parsed).refusal());
    }
    EXPECT_EQ(refusalOf(requestWith(kOfferHead + audio + test::repeated("m=video 4002 RTP/AVP 103\r\n", 15))),
              std::nullopt);
    EXPECT_EQ(refusalOf(requestWith("hello", "text/plain")), sip::kUnsupportedMediaType);
    EXPECT_EQ(refusalOf(requestWith("hello")), sip::kBadRequest);
}

} // namespace
