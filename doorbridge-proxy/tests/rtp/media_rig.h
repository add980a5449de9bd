#pragma once

#include "reports.h"
#include "rtp/igst_pipeline.h"
#include "support/hardware.h"
#include "support/process.h"
#include "support/trace_capture.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace test {

inline constexpr ruv::RtpPorts kPorts{11500, 10500};

/// A bound UDP socket that never blocks.
class UdpPort {
public:
    struct Packet {
        std::string bytes;
        int sourcePort;
    };

    explicit UdpPort(int port, const char* address = "0.0.0.0");

    bool isBound() const { return static_cast<bool>(m_socket); }
    std::optional<Packet> receive() const;
    /// Throws if none comes.
    Packet await() const;

private:
    kelo::UniqueFd m_socket;
};

/// G.711, as a gateway speaks it.
std::int16_t fromMuLaw(std::uint8_t code);
std::int16_t fromALaw(std::uint8_t code);
std::uint8_t toMuLaw(std::int16_t sample);

/// An RTP packet with a header of twelve bytes.
std::string rtpPacket(std::uint8_t payloadType, std::uint16_t sequence, std::uint32_t timestamp, std::uint32_t ssrc,
                      std::string_view payload);

/// Sends crafted datagrams from one port of 127.0.0.1.
class UdpSender {
public:
    explicit UdpSender(int sourcePort);
    void send(int port, std::string_view bytes) const;

private:
    kelo::UniqueFd m_socket;
};

/// A gateway's microphone, packet by packet: a µ-law tone (payload type 0) in packets of 20 ms, from one port, on a
/// thread of its own. Each stream goes on with its own sequence and timestamp when it returns. The test changes the
/// stream, and puts packets of other payload types in it, as it goes.
class Voice {
public:
    Voice(int sourcePort, unsigned ssrc, int hertz);
    ~Voice();

    /// From the next packet on.
    void speak(unsigned ssrc, int hertz);
    /// The next `count` packets carry `payloadType`, with a payload of `bytes` bytes, in place of the tone.
    void interject(std::uint8_t payloadType, int count, std::size_t bytes);
    /// Every `period`-th packet carries `payloadType`; 0 for none.
    void sprinkle(std::uint8_t payloadType, int period);
    /// Whether the packets of the last `interject` have all gone.
    bool hasInterjected();

private:
    struct Stream {
        std::uint16_t sequence = 0;
        long sample = 0;
    };

    void run(const std::stop_token& stop);
    std::string nextPacket();

    UdpSender m_sender;
    std::mutex m_mutex;
    unsigned m_ssrc;
    int m_hertz;
    std::map<unsigned, Stream> m_streams;
    std::uint8_t m_interjected = 0;
    int m_interjections = 0;
    std::size_t m_interjectedBytes = 0;
    std::uint8_t m_sprinkled = 0;
    int m_period = 0;
    long m_count = 0;
    std::uint32_t m_timestamp = 0; ///< the sender's clock, which runs on whatever the stream
    std::jthread m_thread;         ///< last, so that it ends first
};

/// The processes that the calling thread has started and nobody has collected.
std::vector<pid_t> children();

/// Stops a child, and returns once it stands still.
void freeze(pid_t child);

/// What each descriptor of a process refers to.
std::vector<std::string> descriptorsOf(pid_t process);

/// A panel's hardware, and GStreamer as `main` leaves it.
class MediaRig : public testing::Test {
protected:
    MediaRig();

    /// Gives `pipeline` its callback and starts it.
    [[nodiscard]] bool run(ruv::IGstPipeline& pipeline);

    /// No child, GStreamer object, bound port or message queue is left.
    static void expectNothingLeft();

    TempRoot root;
    Hardware hardware{root};
    TraceCapture trace{Trace::Debug};
    Reports<ruv::IGstPipeline::EVENT> events;
};

} // namespace test
