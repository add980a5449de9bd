#include "rtp/remote_audio.h"

#include "sdp.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoteAudio, IsTheFirstAudioPortAtTheSessionsAddress)
{
    const std::string session = "c=IN IP4 10.0.0.1\r\n";
    const std::string video = "m=video 9000 RTP/AVP 103\r\n";
    const struct {
        std::string connection, media;
        int port;
        const char* address;
    } cases[] = {
        {session, video + "m=audio 7000 RTP/AVP 0\r\nm=audio 7002 RTP/AVP 0\r\n", 7000, "10.0.0.1"},
        {session, "m=audio 7000/2 RTP/AVP 0\r\nc=IN IP4 10.0.0.2\r\n", 7000, "10.0.0.1"},
        {"", "m=audio 7000 RTP/AVP 0\r\nc=IN IP4 10.0.0.2\r\n", 7000, "127.0.0.9"},
        {session, "m=audio none RTP/AVP 0\r\n", 0, "10.0.0.1"},
        {session, "m=audio 99999999999 RTP/AVP 0\r\n", 0, "10.0.0.1"},
        {session, video, 0, "10.0.0.1"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.connection + each.media);
        const ruv::RemoteAudio remote = ruv::readRemoteAudio(*test::makeSdp(each.connection, each.media));
        EXPECT_EQ(remote.port, each.port);
        EXPECT_EQ(remote.address, each.address);
    }
}

// As the panel's answer names them: PCMU and PCMA in the order of the audio, and PCMU when it has neither.
TEST(RemoteAudio, HasTheLawsOfTheFirstAudioInItsOrder)
{
    using ruv::AudioCodecs;
    constexpr std::uint8_t kNone = AudioCodecs::kNone;
    const struct {
        std::string media;
        AudioCodecs codecs;
        int sent;
    } cases[] = {
        {"m=audio 7000 RTP/AVP 0\r\n", {{0, kNone}}, 0},
        {"m=audio 7000 RTP/AVP 8\r\n", {{8, kNone}}, 8},
        {"m=audio 7000 RTP/AVP 8 0 101\r\n", {{8, 0}}, 8},
        {"m=audio 7000 RTP/AVP 101 0 8 8\r\nm=audio 7002 RTP/AVP 8\r\n", {{0, 8}}, 0},
        {"m=audio 7000 RTP/AVP 18 101\r\n", {{0, kNone}}, 0},
        {"m=audio 7000 RTP/AVP 08 0\r\n", {{0, kNone}}, 0},
        {"m=video 9000 RTP/AVP 8\r\n", {{0, kNone}}, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.media);
        const AudioCodecs codecs = ruv::readRemoteAudio(*test::makeSdp("", each.media)).codecs;
        EXPECT_EQ(codecs, each.codecs);
        EXPECT_EQ(codecs.sent().payloadType, each.sent);
    }
}

// H.264 as the far end offers it: under a dynamic type that the first video maps to it.
TEST(RemoteVideo, IsTheFirstVideoPortAndItsTypeForH264)
{
    constexpr std::uint8_t kNone = ruv::RemoteVideo::kNone;
    const std::string audio = "m=audio 7000 RTP/AVP 0\r\n";
    const struct {
        std::string media;
        int port;
        std::uint8_t payloadType;
    } cases[] = {
        {audio + "m=video 9000 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n", 9000, 96},
        {"m=video 9000 RTP/AVP 103\r\na=rtpmap:103 h264/90000\r\nm=video 9002 RTP/AVP 96\r\n", 9000, 103},
        {"m=video 9000 RTP/AVP 97 98\r\na=rtpmap:97 VP8/90000\r\na=rtpmap:98 H264/90000\r\n", 9000, 98},
        {"m=video 9000 RTP/AVP 97\r\na=rtpmap:97 H264/9000\r\na=rtpmap:9 H264/90000\r\n", 9000, kNone},
        {"m=video 9000 RTP/AVP 34\r\na=rtpmap:34 H264/90000\r\n", 9000, kNone},
        {"m=video 9000 RTP/AVP 96\r\n", 9000, kNone},
        {audio + "a=rtpmap:96 H264/90000\r\n", 0, kNone},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.media);
        const ruv::RemoteVideo video = ruv::readRemoteVideo(*test::makeSdp("", each.media));
        EXPECT_EQ(video.port, each.port);
        EXPECT_EQ(video.payloadType, each.payloadType);
    }
}

TEST(RemoteAudio, HasNoAddressInAnEmptyDescription)
{
    EXPECT_EQ(ruv::readRemoteAudio(sdp_message{}).address, std::nullopt);
}

} // namespace
