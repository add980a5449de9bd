#include "media_rig.h"

#include "ipv4.h"
#include "rtp/gst_handles.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mqueue.h>
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <iterator>
#include <numbers>

namespace test {

namespace {

/// The report of GStreamer's leak tracer on its elements, pads, buses and messages that are alive in this process. It
/// takes the objects over without a reference of its own, so it is freed only if it lists none.
const GValue* reportLiveObjects()
{
    GList* tracers = gst_tracing_get_active_tracers();
    if (!tracers)
        throw std::runtime_error("GStreamer's leak tracer is missing");
    GstStructure* report = nullptr;
    g_signal_emit_by_name(tracers->data, "get-live-objects", &report);
    g_list_free_full(tracers, gst_object_unref);

    const GValue* list = gst_structure_get_value(report, "live-objects-list");
    if (gst_value_list_get_size(list) != 0)
        return list;
    gst_structure_free(report);
    return nullptr;
}

// Only the count while waiting: reading a listed object races with whoever still finalises it.
bool isAnyObjectLive()
{
    return reportLiveObjects() != nullptr;
}

/// What the objects that outlive the wait are.
std::vector<std::string> liveObjects()
{
    std::vector<std::string> objects;
    if (const GValue* list = reportLiveObjects()) {
        for (guint index = 0; index < gst_value_list_get_size(list); ++index)
            objects.emplace_back(ruv::gst::Text(g_strdup_value_contents(gst_value_list_get_value(list, index))).get());
    }
    return objects;
}

} // namespace

UdpPort::UdpPort(int port, const char* address) : m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    const sockaddr_in local = kelo::toSocketAddress(address, port).value();
    if (bind(m_socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0)
        m_socket.reset();
}

std::optional<UdpPort::Packet> UdpPort::receive() const
{
    char bytes[2048];
    sockaddr_in source{};
    socklen_t length = sizeof source;
    const ssize_t size =
        recvfrom(m_socket.get(), bytes, sizeof bytes, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source), &length);
    return size < 0 ? std::nullopt : std::optional(Packet{std::string(bytes, size), ntohs(source.sin_port)});
}

UdpPort::Packet UdpPort::await() const
{
    std::optional<Packet> packet;
    if (!eventually([&] { return (packet = receive()).has_value(); }))
        throw std::runtime_error("no packet has come");
    return *packet;
}

std::int16_t fromMuLaw(std::uint8_t code)
{
    constexpr int kBias = 0x84;
    const int bits = ~code & 0xFF;
    const int magnitude = ((((bits & 0x0F) << 3) + kBias) << (bits >> 4 & 7)) - kBias;
    return static_cast<std::int16_t>(bits & 0x80 ? -magnitude : magnitude);
}

std::int16_t fromALaw(std::uint8_t code)
{
    const int bits = code ^ 0x55;
    const int segment = bits >> 4 & 7;
    int magnitude = (bits & 0x0F) << 4 | 8;
    if (segment > 0)
        magnitude = (magnitude | 0x100) << (segment - 1);
    return static_cast<std::int16_t>(bits & 0x80 ? magnitude : -magnitude);
}

std::uint8_t toMuLaw(std::int16_t sample)
{
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    const int sign = sample < 0 ? 0x80 : 0;
    const int magnitude = std::min(std::abs(static_cast<int>(sample)), kClip) + kBias;
    int exponent = 7;
    while (exponent > 0 && !(magnitude & (0x80 << exponent)))
        --exponent;
    const int mantissa = magnitude >> (exponent + 3) & 0x0F;
    return static_cast<std::uint8_t>(~(sign | exponent << 4 | mantissa));
}

std::string rtpPacket(std::uint8_t payloadType, std::uint16_t sequence, std::uint32_t timestamp, std::uint32_t ssrc,
                      std::string_view payload)
{
    std::string packet(12, '\0');
    packet[0] = static_cast<char>(0x80);
    packet[1] = static_cast<char>(payloadType);
    for (int byte = 0; byte < 2; ++byte)
        packet[2 + byte] = static_cast<char>(sequence >> 8 * (1 - byte));
    for (int byte = 0; byte < 4; ++byte) {
        packet[4 + byte] = static_cast<char>(timestamp >> 8 * (3 - byte));
        packet[8 + byte] = static_cast<char>(ssrc >> 8 * (3 - byte));
    }
    return packet.append(payload);
}

UdpSender::UdpSender(int sourcePort) : m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    const sockaddr_in local = kelo::toSocketAddress("127.0.0.1", sourcePort).value();
    if (bind(m_socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0)
        throw std::runtime_error("cannot send from port " + std::to_string(sourcePort));
}

void UdpSender::send(int port, std::string_view bytes) const
{
    const sockaddr_in peer = kelo::toSocketAddress("127.0.0.1", port).value();
    sendto(m_socket.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

namespace {

constexpr int kVoiceRateHz = 8000;
constexpr int kSamplesPerPacket = 160;
constexpr auto kPacketTime = std::chrono::milliseconds(20);

} // namespace

Voice::Voice(int sourcePort, unsigned ssrc, int hertz)
    : m_sender(sourcePort), m_ssrc(ssrc), m_hertz(hertz), m_thread([this](std::stop_token stop) { run(stop); })
{
}

Voice::~Voice() = default;

void Voice::speak(unsigned ssrc, int hertz)
{
    const std::lock_guard lock(m_mutex);
    m_ssrc = ssrc;
    m_hertz = hertz;
}

void Voice::interject(std::uint8_t payloadType, int count, std::size_t bytes)
{
    const std::lock_guard lock(m_mutex);
    m_interjected = payloadType;
    m_interjections = count;
    m_interjectedBytes = bytes;
}

void Voice::sprinkle(std::uint8_t payloadType, int period)
{
    const std::lock_guard lock(m_mutex);
    m_sprinkled = payloadType;
    m_period = period;
}

bool Voice::hasInterjected()
{
    const std::lock_guard lock(m_mutex);
    return m_interjections == 0;
}

// Paced, as a microphone is.
void Voice::run(const std::stop_token& stop)
{
    for (auto due = std::chrono::steady_clock::now(); !stop.stop_requested(); due += kPacketTime) {
        std::this_thread::sleep_until(due);
        m_sender.send(kPorts.audioPort, nextPacket());
    }
}

std::string Voice::nextPacket()
{
    const std::lock_guard lock(m_mutex);
    Stream& stream = m_streams[m_ssrc];
    const std::uint16_t sequence = stream.sequence++;
    const std::uint32_t timestamp = m_timestamp += kSamplesPerPacket;
    const bool isSprinkled = m_period > 0 && ++m_count % m_period == 0;
    if (m_interjections > 0) {
        --m_interjections;
        return rtpPacket(m_interjected, sequence, timestamp, m_ssrc, std::string(m_interjectedBytes, '\x0A'));
    }
    if (isSprinkled)
        return rtpPacket(m_sprinkled, sequence, timestamp, m_ssrc, "\x40");
    std::string payload;
    for (int index = 0; index < kSamplesPerPacket; ++index, ++stream.sample) {
        const double phase = 2 * std::numbers::pi * m_hertz * static_cast<double>(stream.sample) / kVoiceRateHz;
        payload.push_back(static_cast<char>(toMuLaw(static_cast<std::int16_t>(16000 * std::sin(phase)))));
    }
    return rtpPacket(0, sequence, timestamp, m_ssrc, payload);
}

std::vector<pid_t> children()
{
    std::ifstream list("/proc/thread-self/children");
    if (!list)
        throw std::runtime_error("this kernel does not list a thread's children");
    return {std::istream_iterator<pid_t>(list), {}};
}

void freeze(pid_t child)
{
    if (kill(child, SIGSTOP) < 0 || waitpid(child, nullptr, WUNTRACED) != child)
        throw std::runtime_error("the child did not stop");
}

std::vector<std::string> descriptorsOf(pid_t process)
{
    std::vector<std::string> targets;
    std::error_code closedMeanwhile;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd"))
        targets.push_back(std::filesystem::read_symlink(entry, closedMeanwhile));
    return targets;
}

MediaRig::MediaRig()
{
    setenv("GST_TRACERS", "leaks(filters=\"GstElement,GstPad,GstBus,GstMessage\",log-leaks-on-deinit=false)", 1);
    gst_init(nullptr, nullptr);
    unsetenv("GST_TRACERS");
    g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);
    Trace::setMasks({});
}

bool MediaRig::run(ruv::IGstPipeline& pipeline)
{
    pipeline.setCallback([this](ruv::IGstPipeline::EVENT event) { events.add(event); });
    return pipeline.init() == ruv::IGstPipeline::GST_INIT_OK && events.await({ruv::IGstPipeline::PIPELINE_PLAYING});
}

void MediaRig::expectNothingLeft()
{
    EXPECT_THAT(children(), testing::IsEmpty());
    // A thread of GStreamer's own pool that has finished a state change may hold the pipeline a moment longer, and
    // the leak tracer must not look at an object that such a thread is finalising: those threads are joined first.
    gst_task_cleanup_all();
    EXPECT_TRUE(eventually([] { return !isAnyObjectLive(); })) << testing::PrintToString(liveObjects());
    for (const int port : {kPorts.videoPort, kPorts.videoPort + 1, kPorts.audioPort, kPorts.audioPort + 1})
        EXPECT_TRUE(UdpPort(port).isBound()) << port;
    for (const char* name : {"/pipelinesend", "/pipelinereceive", "/bellsend", "/bellreceive"})
        EXPECT_FALSE(kelo::UniqueFd(mq_open(name, O_RDONLY))) << name;
}

} // namespace test
