#include "gateway/media.h"

#include "gateway/records.h"
#include "support/temp_root.h"
#include "utility.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace test::gateway {

using namespace std::chrono_literals;

namespace {

constexpr auto kPacketTime = 20ms;
constexpr int kSamplesPerPacket = 160;
constexpr auto kFrameTime = 40ms;
constexpr int kTicksPerFrame = 3600;
constexpr std::size_t kRtpHeaderBytes = 12;
constexpr std::size_t kMaxPayloadBytes = 1400;
constexpr std::size_t kHeardSamples = kSampleRateHz / 5;
constexpr int kAudibleLevel = 300;

constexpr int kNalTypeMask = 0x1F;
constexpr int kAccessUnitDelimiter = 9;
constexpr int kFragmentationUnit = 28;

constexpr int kMuLawBias = 0x84;
constexpr int kALawToggles = 0x55;

char toMuLaw(int sample)
{
    const unsigned magnitude = std::abs(sample) + kMuLawBias;
    const int exponent = static_cast<int>(std::bit_width(magnitude)) - 8;
    return static_cast<char>(~((sample < 0 ? 0x80 : 0) | exponent << 4 | (magnitude >> (exponent + 3) & 0x0F)));
}

int fromMuLaw(char byte)
{
    const int bits = ~byte & 0xFF;
    const int magnitude = ((((bits & 0x0F) << 3) + kMuLawBias) << (bits >> 4 & 7)) - kMuLawBias;
    return bits & 0x80 ? -magnitude : magnitude;
}

/// The sign bit is set for what is not negative, and the magnitude has 12 bits.
char toALaw(int sample)
{
    const unsigned magnitude = std::min(std::abs(sample), 0x7FFF) >> 3;
    const int exponent = std::max(static_cast<int>(std::bit_width(magnitude)) - 5, 0);
    const unsigned mantissa = magnitude >> std::max(exponent, 1) & 0x0F;
    return static_cast<char>(((sample < 0 ? 0 : 0x80) | exponent << 4 | mantissa) ^ kALawToggles);
}

int fromALaw(char byte)
{
    const int bits = (byte & 0xFF) ^ kALawToggles;
    const int exponent = bits >> 4 & 7;
    const int step = ((bits & 0x0F) << 4) + (exponent == 0 ? 8 : 0x108);
    const int magnitude = exponent > 1 ? step << (exponent - 1) : step;
    return bits & 0x80 ? magnitude : -magnitude;
}

std::string bigEndian(std::uint32_t value, int byteCount)
{
    std::string bytes = littleEndian(static_cast<int>(value), byteCount);
    std::ranges::reverse(bytes);
    return bytes;
}

/// Counts the swings from clearly negative to clearly positive.
int pitchOf(const std::deque<int>& samples)
{
    int periods = 0;
    bool wasLow = false;
    for (const int sample : samples) {
        if (sample < -kAudibleLevel)
            wasLow = true;
        else if (sample > kAudibleLevel && std::exchange(wasLow, false))
            ++periods;
    }
    return periods * kSampleRateHz / static_cast<int>(samples.size());
}

std::vector<std::vector<std::string>> readClip(const std::string& name)
{
    const auto path = buildPath("gateway-clips/" + name + ".h264");
    std::vector<std::vector<std::string>> frames;
    for (std::string unit : kelo::Utility::split(readFile(path), std::string("\0\0\1", 3))) {
        unit.erase(unit.find_last_not_of('\0') + 1);
        if (unit.empty())
            continue;
        if ((unit[0] & kNalTypeMask) == kAccessUnitDelimiter)
            frames.emplace_back();
        else if (!frames.empty())
            frames.back().push_back(std::move(unit));
    }
    if (frames.empty())
        throw std::runtime_error("simulated gateway: no frames in " + path.string());
    return frames;
}

} // namespace

int toneSample(int hz, long index)
{
    return static_cast<int>(16384 * std::sin(2 * std::numbers::pi * hz * (index % kSampleRateHz) / kSampleRateHz));
}

Media::Media(EventLoop& loop, const Network& network, const Faults& faults, int audioPort, PayloadTypes payloadTypes,
             const std::string& audioAddress)
    : m_loop(loop), m_faults(faults), m_audioAddress(audioAddress), m_audioPort(audioPort),
      m_random(faults.seed + audioPort), m_audio{network.openUdp({audioAddress, audioPort}), payloadTypes.audio,
                                                 static_cast<std::uint32_t>(m_random())},
      m_video{network.openUdp({kGatewayAddress, audioPort + 2}), payloadTypes.video,
              static_cast<std::uint32_t>(m_random())}
{
    m_loop.watch(m_audio.socket->fd(), [this] { listen(); });
}

std::string Media::sdp(Offering offering)
{
    constexpr int kG729 = 18;
    const int audioType = offering.g729Alone ? kG729 : m_audio.payloadType;
    const char* encoding = offering.g729Alone ? "G729" : m_audio.payloadType == kPcma ? "PCMA" : "PCMU";
    const std::string ownAddress = m_audioAddress == kGatewayAddress ? "" : "c=IN IP4 " + m_audioAddress + "\r\n";
    const std::string direction = offering.direction.empty() ? "" : fmt::format("a={}\r\n", offering.direction);
    const std::string audio = fmt::format("m=audio {0} RTP/AVP {1}\r\n{2}a=rtpmap:{1} {3}/8000\r\n{4}{5}", m_audioPort,
                                          audioType, ownAddress, encoding, direction, offering.audioAttributes);
    const std::string mapping = offering.unmappedVideo ? ""
                                                       : fmt::format("a=rtpmap:{0} H264/90000\r\na=fmtp:{0} "
                                                                     "packetization-mode=1\r\n",
                                                                     m_video.payloadType);
    const std::string video = offering.audioAlone ? ""
                                                  : fmt::format("m=video {} RTP/AVP {}\r\n{}{}", m_audioPort + 2,
                                                                m_video.payloadType, mapping, direction);
    std::string rest = fmt::format("s=call\r\nc=IN IP4 {}\r\nt=0 0\r\n{}{}", kGatewayAddress,
                                   offering.videoFirst ? video : audio, offering.videoFirst ? audio : video);
    if (!m_lastSdp.empty() && rest != m_lastSdp)
        ++m_sdpVersion;
    m_lastSdp = rest;
    return fmt::format("v=0\r\no=gateway 1 {} IN IP4 {}\r\n{}", m_sdpVersion, kGatewayAddress, rest);
}

void Media::showVideo(Clip clip)
{
    m_nextFrame = 0;
    if (!std::exchange(m_frames, &framesOf(clip)))
        sendFrame(Clock::now());
}

void Media::startVoice()
{
    if (!std::exchange(m_speaking, true))
        sendVoice(Clock::now());
}

void Media::close()
{
    stop();
    m_loop.unwatch(m_audio.socket->fd());
    m_audio.socket.reset();
    m_video.socket.reset();
}

Microphone Media::microphone() const
{
    Microphone microphone = m_microphone;
    microphone.hz = m_heard.size() == kHeardSamples ? pitchOf(m_heard) : 0;
    return microphone;
}

const std::vector<Media::Frame>& Media::framesOf(Clip clip)
{
    static const std::map<Clip, std::vector<Frame>> clips = {
        {Clip::Ball, readClip("ball")}, {Clip::Bars, readClip("bars")}, {Clip::SmallBall, readClip("small-ball")}};
    return clips.at(clip);
}

void Media::sendFrame(Clock::time_point due)
{
    if (m_stopped)
        return;
    if (!m_videoPaused) {
        const Frame& frame = (*m_frames)[m_nextFrame];
        for (const std::string& unit : frame)
            sendNalUnit(unit, &unit == &frame.back());
    }
    m_nextFrame = (m_nextFrame + 1) % m_frames->size();
    m_video.timestamp += kTicksPerFrame;
    m_loop.at(due + kFrameTime, [this, due] { sendFrame(due + kFrameTime); });
}

void Media::sendNalUnit(std::string_view unit, bool endsFrame)
{
    if (unit.size() <= kMaxPayloadBytes)
        return sendPacket(m_video, m_peers.video, unit, endsFrame);

    for (std::size_t offset = 1; offset < unit.size(); offset += kMaxPayloadBytes) {
        const bool isLast = offset + kMaxPayloadBytes >= unit.size();
        std::string fragment = {static_cast<char>((unit[0] & ~kNalTypeMask) | kFragmentationUnit),
                                static_cast<char>((offset == 1) << 7 | isLast << 6 | (unit[0] & kNalTypeMask))};
        fragment += unit.substr(offset, kMaxPayloadBytes);
        sendPacket(m_video, m_peers.video, fragment, isLast && endsFrame);
    }
}

void Media::sendVoice(Clock::time_point due)
{
    if (m_stopped)
        return;
    std::string payload;
    const auto encode = m_audio.payloadType == kPcma ? toALaw : toMuLaw;
    for (int i = 0; i < kSamplesPerPacket; ++i)
        payload += encode(toneSample(kVoiceHz, m_audio.timestamp + i));
    sendPacket(m_audio, m_peers.audio, payload, m_audio.timestamp == 0);
    m_audio.timestamp += kSamplesPerPacket;
    m_loop.at(due + kPacketTime, [this, due] { sendVoice(due + kPacketTime); });
}

void Media::sendPacket(Stream& stream, const Peer& peer, std::string_view payload, bool marked)
{
    std::string packet = bigEndian(0x8000 | marked << 7 | stream.payloadType, 2) + bigEndian(stream.sequence++, 2) +
                         bigEndian(stream.timestamp, 4) + bigEndian(stream.source, 4);
    packet += payload;
    if (peer.port != 0 && !m_faults.silent && !std::bernoulli_distribution(m_faults.loss)(m_random))
        stream.socket->send(packet, peer);
}

void Media::listen()
{
    while (const auto packet = m_audio.socket->receive()) {
        ++m_microphone.packets;
        m_microphone.sourcePort = packet->source.port;
        m_microphone.latest = m_arrivals.emplace_back(packet->arrival);
        if (packet->bytes.size() < kRtpHeaderBytes)
            continue;
        m_microphone.payloadType = packet->bytes[1] & 0x7F;
        // Either static law, or µ-law under the dynamic type of our own description.
        const bool isMuLaw = m_microphone.payloadType == kPcmu || m_microphone.payloadType == m_audio.payloadType;
        if (m_microphone.payloadType != kPcma && !isMuLaw)
            continue;
        const auto decode = m_microphone.payloadType == kPcma ? fromALaw : fromMuLaw;
        for (const char byte : packet->bytes.substr(kRtpHeaderBytes))
            m_heard.push_back(decode(byte));
        while (m_heard.size() > kHeardSamples)
            m_heard.pop_front();
    }
}

} // namespace test::gateway
