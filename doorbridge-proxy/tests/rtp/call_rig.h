#pragma once

#include "media_rig.h"
#include "utility.h"

#include <fmt/format.h>

#include <memory>

namespace test {

using ruv::IGstPipeline;

inline constexpr int kFarPort = 7000;

/// Linear samples from the G.711 payload of an RTP packet, in the law of its payload type (µ-law 0, A-law 8).
inline void decode(std::string_view packet, std::vector<std::int16_t>& samples)
{
    constexpr int kHeaderBytes = 12;
    const bool isALaw = (packet[1] & 0x7F) == 8;
    for (const char byte : packet.substr(kHeaderBytes))
        samples.push_back(isALaw ? fromALaw(static_cast<std::uint8_t>(byte))
                                 : fromMuLaw(static_cast<std::uint8_t>(byte)));
}

/// A pipeline, in this process or in a child, and the senders at the far end.
class Call : public MediaRig {
protected:
    using enum IGstPipeline::EVENT;

    struct Camera {
        Colour colour;
        int width = 320;
        unsigned ssrc = 1111; ///< also the source port, unless `port` names another
        int payloadType = 103;
        int port = 0; ///< the source port where it is not the SSRC; senders may share one
    };

    void start(std::unique_ptr<IGstPipeline> made)
    {
        pipeline = std::move(made);
        ASSERT_TRUE(run(*pipeline));
    }

    /// Replaces the video sender.
    void show(const Camera& shown) { send(camera, cameraOf(shown)); }

    /// What sends this camera's stream.
    std::string cameraOf(const Camera& shown)
    {
        const unsigned background = 0xFF000000 | 0xC00000 >> 8 * (static_cast<int>(shown.colour) - 1);
        return fmt::format("videotestsrc is-live=true pattern=ball background-color={} "
                           "! video/x-raw,format=I420,width={},height=240,framerate=25/1 "
                           "! x264enc tune=zerolatency speed-preset=ultrafast threads=1 key-int-max=10 "
                           "! rtph264pay pt={} config-interval=-1 ssrc={} seqnum-offset={} "
                           "! udpsink host=127.0.0.1 port={} bind-port={}",
                           background, shown.width, shown.payloadType, shown.ssrc, m_sequence += 10000,
                           kPorts.videoPort, shown.port != 0 ? shown.port : static_cast<int>(shown.ssrc));
    }

    /// Replaces the audio sender by one with a stream of its own.
    void say(int hertz)
    {
        send(voice, fmt::format("audiotestsrc is-live=true freq={0} samplesperbuffer=160 ! audio/x-raw,rate=8000 "
                                "! mulawenc ! rtppcmupay ssrc={0} ! udpsink host=127.0.0.1 port={1}",
                                hertz, kPorts.audioPort));
    }

    [[nodiscard]] bool sees(Colour colour) { return hardware.awaitColour(colour) && hardware.awaitMovingPicture(); }

    void hangUp()
    {
        pipeline->stop();
        ASSERT_TRUE(events.await({SHUTDOWN}));
        pipeline.reset();
        camera.reset();
        voice.reset();
        EXPECT_EQ(events.all().back(), SHUTDOWN);
        EXPECT_EQ(events.count(PIPELINE_ERROR), 0);
        EXPECT_FALSE(hardware.isScreenInUse());
        expectNothingLeft();
    }

    std::unique_ptr<IGstPipeline> pipeline;
    std::unique_ptr<Process> camera;
    std::unique_ptr<Process> voice;

    /// Replaces `sender` by one that runs this pipeline description.
    static void send(std::unique_ptr<Process>& sender, const std::string& description)
    {
        sender.reset();
        sender = std::make_unique<Process>(kelo::Utility::split("gst-launch-1.0 -q " + description, ' '));
    }

private:
    int m_sequence = 0;
};

} // namespace test
