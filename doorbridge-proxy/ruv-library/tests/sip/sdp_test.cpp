#include "sdp_grammar.h"
#include "sip/sdp.h"
#include "sip/sdp_versions.h"
#include "support/text.h"

#include "sipagent/message.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using namespace ruv;
using test::grammarFaults;
using testing::IsEmpty;

std::string videoAt(int payloadType)
{
    return fmt::format("m=video 11500 RTP/AVP {0}\r\na=rtpmap:{0} H264/90000\r\n"
                       "a=fmtp:{0} packetization-mode=1; sprop-parameter-sets=Z0IAHqtAUB7I,aM44gA==\r\n",
                       payloadType);
}

const std::string kVideo = videoAt(103);

std::optional<std::string> answerTo(const std::string& media)
{
    const sip::Sdp offer = sip::parseSdp("v=0\r\no=door 1 1 IN IP4 10.0.0.1\r\ns=-\r\nt=0 0\r\n" + media);
    if (!offer)
        throw std::runtime_error("not an offer");
    const RemoteDescription taken = RemoteDescription::fromOffer(offer);
    return taken.refusal() ? std::nullopt : std::optional(taken.answer("10.0.0.2"));
}

TEST(Sdp, TheGrammarReaderFindsWhatStrictPeersRefuse)
{
    const std::string head = "v=0\r\no=x 0 0 IN IP4 10.0.0.2\r\ns=x\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n";
    EXPECT_THAT(grammarFaults(head + "m=audio 1 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n"), IsEmpty());
    for (const std::string& wrong : std::vector<std::string>{
             head + "m=audio 10500 RTP/AVP 0 \r\n",
             head + "m=text 0 RTP/AVP \r\n",
             head + "m=text 0 RTP/AVP\r\n",
             head + "m=audio 1 RTP/AVP 0 101\r\na=fmtp:101 0-11\r\n",
             head + "m=audio 1 RTP/AVP 0 101\r\na=fmtp:101 0-11\r\na=rtpmap:101 telephone-event/8000\r\n",
             head + "m=audio 1 RTP/AVP 0 101\r\na=rtpmap:101 /0\r\n",
             head + "m=audio 1 RTP/AVP 0\r\na=rtpmap:8 PCMA/8000\r\n",
             head + "m=audio 1 RTP/AVP 0",
             head + "m=audio 1 RTP/AVP 0\n",
             std::string("v=0\r\ns=x\r\nt=0 0\r\nm=audio 1 RTP/AVP 0\r\n"),
         })
        EXPECT_THAT(grammarFaults(wrong), testing::Not(IsEmpty())) << wrong;
}

TEST(Sdp, TheOfferIsExactAndReadsAsTheGrammarHasIt)
{
    const std::string offer = sdpOffer("panel", "10.0.0.2");
    EXPECT_EQ(offer, "v=0\r\no=panel 0 0 IN IP4 10.0.0.2\r\ns=A conversation\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                     "m=audio 10500 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                     "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-11\r\n" +
                         kVideo);
    EXPECT_THAT(grammarFaults(offer), IsEmpty());
}

TEST(Sdp, TheAnswerFollowsTheOfferStreamByStream)
{
    const std::string head = "v=0\r\no=josua 0 0 IN IP4 10.0.0.2\r\ns=conversation\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n";
    EXPECT_EQ(answerTo("m=video 1 RTP/AVP 96\r\nm=AUDIO 2 RTP/AVP 8 101 0\r\nm=application 3 udp x y\r\n"),
              head + videoAt(96) +
                  "m=AUDIO 10500 RTP/AVP 8 0\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                  "m=application 0 udp x y\r\n");
    EXPECT_EQ(answerTo("m=audio 2 RTP/AVP 18 0\r\n"), head + "m=audio 10500 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n");
}

TEST(Sdp, EveryAnswerReadsAsTheGrammarHasIt)
{
    for (const std::string offer : {
             "m=audio 2 RTP/AVP 0 8\r\n",
             "m=audio 2 RTP/AVP 8\r\n",
             "m=audio 2 RTP/AVP 8 0 101\r\na=rtpmap:101 telephone-event/8000\r\nm=video 4 RTP/AVP 96\r\n"
             "a=rtpmap:96 H264/90000\r\nm=text 6 RTP/AVP 98\r\na=rtpmap:98 t140/1000\r\n",
             "m=audio 2 RTP/AVP 0\r\nm=application 0 udp\r\n",
             "m=audio 2 RTP/AVP 0\r\nm=video 0 RTP/AVP 96\r\n",
             "m=audio 0 RTP/AVP 18\r\nm=video 4 RTP/AVP 96\r\n",
         }) {
        const auto answer = answerTo(offer);
        ASSERT_TRUE(answer) << offer;
        EXPECT_THAT(grammarFaults(*answer), IsEmpty()) << *answer;
    }
}

// A stream that the far end declines is never turned back on, whatever it offers, and stays in its place.
TEST(Sdp, AStreamOfferedAtPort0StaysAtPort0)
{
    const std::string head = "v=0\r\no=josua 0 0 IN IP4 10.0.0.2\r\ns=conversation\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n";
    const std::string audio = "m=audio 10500 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    EXPECT_EQ(answerTo("m=audio 2 RTP/AVP 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"),
              head + audio + "m=video 0 RTP/AVP 96\r\n");
    EXPECT_EQ(answerTo("m=video 0/2 RTP/AVP 96 97\r\nm=audio 2 RTP/AVP 0\r\n"),
              head + "m=video 0 RTP/AVP 96 97\r\n" + audio);
    EXPECT_EQ(answerTo("m=audio 0 RTP/AVP 18\r\nm=video 4 RTP/AVP 96\r\n"),
              head + "m=audio 0 RTP/AVP 18\r\n" + videoAt(96));
}

// The answer holds what fits; a refused line needs only one format.
TEST(Sdp, ALongRefusedLineIsAnsweredWithItsFirstFormatWhereAllWouldNotFit)
{
    const std::string head = "v=0\r\no=josua 0 0 IN IP4 10.0.0.2\r\ns=conversation\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n";
    const std::string audio = "m=audio 10500 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    const std::string fits = "m=application 9 udp" + test::repeated(" formats-with-a-long-name", 100) + "\r\n";
    EXPECT_EQ(answerTo(fits + "m=audio 2 RTP/AVP 0\r\n"),
              head + "m=application 0 udp" + test::repeated(" formats-with-a-long-name", 100) + "\r\n" + audio);

    const std::string tooLong =
        "m=application 9 udp" + test::repeated(" formats-with-a-name-too-long-for-all", 128) + "\r\n";
    const auto answer = answerTo("m=audio 2 RTP/AVP 0\r\n" + tooLong + "m=video 0 RTP/AVP 96\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer,
              head + audio + "m=application 0 udp formats-with-a-name-too-long-for-all\r\nm=video 0 RTP/AVP 96\r\n");
    EXPECT_THAT(grammarFaults(*answer), IsEmpty());
}

TEST(Sdp, ThereIsNoAnswerToForeignAudioToNothingTakenOrToEndlessOffers)
{
    EXPECT_FALSE(answerTo("m=audio 2 RTP/AVP 18 80\r\n"));
    EXPECT_FALSE(answerTo("m=audio 2 RTP/AVP 18\r\nm=video 4 RTP/AVP 96\r\n"));
    EXPECT_FALSE(answerTo("m=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 96\r\n"));
    EXPECT_FALSE(answerTo("m=application 9 udp x\r\n"));
    EXPECT_FALSE(answerTo(""));
    EXPECT_FALSE(answerTo("m=audio 2 RTP/AVP" + test::repeated(" 0", 200) + "\r\n"));
    EXPECT_FALSE(answerTo(test::repeated("m=video 1 RTP/AVP 96\r\n", 40)));
}

TEST(Sdp, AnAnswerToOurOfferMustTakeAFormatOfIt)
{
    const sip::Sdp ours = sip::parseSdp(sdpOffer("panel", "10.0.0.2"));
    const struct {
        const char* media;
        bool goesOn;
    } cases[] = {
        {"m=audio 2 RTP/AVP 8\r\nm=video 0 RTP/AVP 103\r\n", true},
        {"m=audio 2 RTP/AVP 0 8\r\nm=video 4 RTP/AVP 103\r\n", true},
        {"m=audio 2 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000\r\nm=video 0 RTP/AVP 103\r\n", true},
        {"m=audio 2 RTP/AVP 0\r\na=rtpmap:0 PCMU\r\nm=video 0 RTP/AVP 103\r\n", false},
        {"m=audio 0 RTP/AVP 0\r\nm=video 4 RTP/AVP 103\r\n", true},
        {"m=audio 2 RTP/AVP 101\r\nm=video 0 RTP/AVP 103\r\n", false},
        {"m=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 103\r\n", false},
        {"m=audio 2 RTP/SAVP 0\r\nm=video 0 RTP/AVP 103\r\n", false},
        {"", false},
    };
    for (const auto& each : cases) {
        const sip::Sdp answer =
            sip::parseSdp("v=0\r\no=door 1 1 IN IP4 10.0.0.1\r\ns=-\r\nt=0 0\r\n" + std::string(each.media));
        ASSERT_TRUE(answer) << each.media;
        EXPECT_EQ(!RemoteDescription::fromAnswer(ours, answer).refusal(), each.goesOn) << each.media;
    }
}

// RFC 3264: one origin for the dialog, and a version that rises by one with each change.
TEST(Sdp, EveryDescriptionOfADialogKeepsTheFirstOriginAndCountsItsChanges)
{
    const auto described = [](const std::string& origin, const std::string& media) {
        return "v=0\r\no=" + origin + " IN IP4 10.0.0.2\r\ns=x\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n" + media;
    };
    const std::string audio = "m=audio 10500 RTP/AVP 0\r\n";
    const std::string video = "m=video 11500 RTP/AVP 103\r\n";

    SdpVersions versions;
    EXPECT_EQ(versions.stamp(described("panel1 0 0", audio)), described("panel1 0 0", audio));
    EXPECT_EQ(versions.stamp(described("josua 0 0", audio)), described("panel1 0 0", audio));
    EXPECT_EQ(versions.stamp(described("josua 0 0", audio + video)), described("panel1 0 1", audio + video));
    EXPECT_EQ(versions.stamp(described("josua 0 0", audio + video)), described("panel1 0 1", audio + video));
    EXPECT_EQ(versions.stamp(described("josua 7 7", audio)), described("panel1 0 2", audio));
    EXPECT_EQ(versions.stamp("v=0\r\ns=x\r\n"), "v=0\r\ns=x\r\n");

    SdpVersions answers;
    EXPECT_EQ(answers.stamp(described("josua 0 0", audio)), described("josua 0 0", audio));
    EXPECT_EQ(answers.stamp(described("josua 0 0", audio)), described("josua 0 0", audio));
    const std::string moved = "v=0\r\no=josua 0 0 IN IP4 10.0.0.3\r\ns=x\r\nc=IN IP4 10.0.0.3\r\nt=0 0\r\n" + audio;
    EXPECT_EQ(answers.stamp(moved),
              "v=0\r\no=josua 0 1 IN IP4 10.0.0.2\r\ns=x\r\nc=IN IP4 10.0.0.3\r\nt=0 0\r\n" + audio);
}

} // namespace
