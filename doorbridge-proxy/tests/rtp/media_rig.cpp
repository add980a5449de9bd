#include "media_rig.h"

#include "ipv4.h"
#include "rtp/gst_handles.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mqueue.h>
#include <sys/wait.h>

#include <csignal>
#include <iterator>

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
