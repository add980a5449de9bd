#pragma once

#include "gateway/building.h"
#include "gateway/faults.h"

#include <deque>
#include <random>

namespace test::gateway {

inline constexpr int kSampleRateHz = 8000;
/// What the far end of every call says.
inline constexpr int kVoiceHz = 440;

inline constexpr int kPcmu = 0;
inline constexpr int kPcma = 8;

/// What the gateway offers, answers and sends. `gateway.setPayloadTypes({.audio = kPcma});`
struct PayloadTypes {
    int audio = kPcmu; ///< the G.711 law: `kPcmu`, `kPcma`, or a dynamic type that names µ-law
    int video = 103;   ///< of H.264
};

/// How a description of the gateway's differs from its plain one. `media.sdp({.direction = "sendonly"})`
struct Offering {
    std::string_view direction{};       ///< an attribute of every stream, such as "sendonly"; none if empty
    bool g729Alone = false;             ///< the audio in G.729 alone, which the panel does not take
    bool videoFirst = false;            ///< the video stream before the audio stream
    bool audioAlone = false;            ///< no video stream
    bool unmappedVideo = false;         ///< H.264 under its type without an rtpmap line, as the gateway writes it
    std::string_view audioAttributes{}; ///< further lines of the audio stream, such as a browser's ICE candidates
};

/// At half the full scale.
int toneSample(int hz, long index);

/// What has arrived at a call's audio port.
struct Microphone {
    int packets = 0;
    int sourcePort = 0;   ///< of the latest packet
    int payloadType = -1; ///< of the latest packet
    Clock::time_point latest;
    /// The pitch of the last fifth of a second of G.711, of either law; 0 if that was silent, or if there was less.
    int hz = 0;
};

/// One call's RTP: a G.711 tone and an H.264 clip towards the panel, and an ear for its microphone.
/// The loop must have stopped before it is destroyed.
class Media {
public:
    /// Takes `audioPort` at `audioAddress`, and the port two above it at the gateway's address. Another audio address
    /// than that is named in the audio stream's own c= line.
    Media(EventLoop& loop, const Network& network, const Faults& faults, int audioPort, PayloadTypes payloadTypes = {},
          const std::string& audioAddress = kGatewayAddress);

    /// The gateway's offer or answer. All keep one origin, whose version rises with each that differs from the last.
    std::string sdp(Offering offering = {});
    void setPeers(const MediaPeers& peers) { m_peers = peers; }

    /// Starts, or goes on in the same stream, with the clip's first key frame.
    void showVideo(Clip clip);
    void sendKeyFrame() { m_nextFrame = 0; }
    /// Leaves a gap in the stream.
    void pauseVideo(bool paused) { m_videoPaused = paused; }
    void startVoice();
    /// Sends no more, but still listens.
    void stop() { m_stopped = true; }
    void close();

    Microphone microphone() const;
    /// When each packet came to the audio port, by the gateway's thread, so that two calls' ports can be compared.
    const std::vector<Clock::time_point>& arrivals() const { return m_arrivals; }

private:
    using Frame = std::vector<std::string>; ///< its NAL units

    struct Stream {
        std::optional<UdpSocket> socket;
        int payloadType;
        std::uint32_t source;
        std::uint16_t sequence = 0;
        std::uint32_t timestamp = 0;
    };

    static const std::vector<Frame>& framesOf(Clip clip);
    void sendFrame(Clock::time_point due);
    void sendNalUnit(std::string_view unit, bool endsFrame);
    void sendVoice(Clock::time_point due);
    void sendPacket(Stream& stream, const Peer& peer, std::string_view payload, bool marked);
    void listen();

    EventLoop& m_loop;
    const Faults& m_faults;
    std::string m_audioAddress;
    int m_audioPort;
    std::mt19937 m_random;
    Stream m_audio;
    Stream m_video;
    MediaPeers m_peers;
    const std::vector<Frame>* m_frames = nullptr;
    std::size_t m_nextFrame = 0;
    bool m_videoPaused = false;
    bool m_speaking = false;
    bool m_stopped = false;
    std::string m_lastSdp; ///< without its origin
    int m_sdpVersion = 1;
    Microphone m_microphone;
    std::vector<Clock::time_point> m_arrivals;
    std::deque<int> m_heard;
};

} // namespace test::gateway
