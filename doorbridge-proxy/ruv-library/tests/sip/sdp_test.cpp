#include "sip/sdp.h"
#include "support/text.h"

#include "sipagent/message.h"

#include <gtest/gtest.h>

namespace {

using namespace ruv;

const std::string kVideo = "m=video 11500 RTP/AVP 103\r\na=rtpmap:103 H264/90000\r\n"
                           "a=fmtp:103 packetization-mode=1; sprop-parameter-sets=Z0IAHqtAUB7I,aM44gA==\r\n";

std::optional<std::string> answerTo(const std::string& media)
{
    const sip::Sdp offer = sip::parseSdp("v=0\r\no=door 1 1 IN IP4 10.0.0.1\r\ns=-\r\nt=0 0\r\n" + media);
    if (!offer)
        throw std::runtime_error("not an offer");
    return sdpAnswer(*offer, "10.0.0.2");
}

TEST(Sdp, TheOfferIsExact)
{
    EXPECT_EQ(sdpOffer("panel", "10.0.0.2"),
              "v=0\r\no=panel 0 0 IN IP4 10.0.0.2\r\ns=A conversation\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
              "m=audio 10500 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\na=fmtp:101 0-11\r\n" +
                  kVideo);
}

TEST(Sdp, TheAnswerFollowsTheOfferStreamByStream)
{
    const std::string head = "v=0\r\no=josua 0 0 IN IP4 10.0.0.2\r\ns=conversation\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n";
    EXPECT_EQ(answerTo("m=video 1 RTP/AVP 96\r\nm=AUDIO 2 RTP/AVP 8 101 0\r\nm=application 3 udp x\r\n"),
              head + kVideo +
                  "m=AUDIO 10500 RTP/AVP 8 0 \r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                  "m=application 0 udp \r\n");
    EXPECT_EQ(answerTo("m=audio 2 RTP/AVP 18 0\r\n"), head + "m=audio 10500 RTP/AVP 0 \r\na=rtpmap:0 PCMU/8000\r\n");
}

TEST(Sdp, ThereIsNoAnswerToForeignAudioOrEndlessOffers)
{
    EXPECT_FALSE(answerTo("m=audio 2 RTP/AVP 18 80\r\n"));
    EXPECT_FALSE(answerTo("m=audio 2 RTP/AVP" + test::repeated(" 0", 64) + "\r\n"));
    EXPECT_FALSE(answerTo(test::repeated("m=video 1 RTP/AVP 96\r\n", 40)));
}

} // namespace
