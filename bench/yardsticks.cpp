#include "figures.h"

#include "support/hardware.h"
#include "support/process.h"
#include "utility.h"

#include <fmt/format.h>

namespace bench {

using namespace std::chrono_literals;
using namespace test;
using namespace test::gateway;

namespace {

constexpr const char* kCalleeConfiguration = R"(sip_listen {0}:{1}
net_interface {0}
audio_player aubridge,call
audio_source aubridge,call
audio_alert aubridge,bell
module_path /usr/lib/baresip/modules
module g711.so
module aubridge.so
module_app account.so
module_app menu.so
)";

constexpr int kSenderPort = 20000;
constexpr int kVideoPort = 11500;
constexpr const char* kBarePipeline =
    "gst-launch-1.0 udpsrc port={} caps=application/x-rtp,media=video,clock-rate=90000,encoding-name=H264 "
    "! rtph264depay ! v4l2slh264dec ! etnaconvert ! v4l2sink device=/dev/video90 sync=false";

std::vector<std::string> barePipeline()
{
    return kelo::Utility::split(fmt::format(kBarePipeline, kVideoPort), ' ');
}

/// A pipeline chooses its clock on the step to PLAYING. Like the panel's 180, that waits for no frame.
Clock::duration timeStart()
{
    const auto start = Clock::now();
    Process pipeline(barePipeline(), {"LC_ALL=C"});
    while (pipeline.output().find("New clock") == std::string::npos) {
        if (Clock::now() - start > kPatience)
            throw std::runtime_error("the bare pipeline does not start");
        std::this_thread::sleep_for(250us);
    }
    return Clock::now() - start;
}

/// The entrance camera's stream, as the gateway sends it in a call.
class Stream {
public:
    Stream()
    {
        m_media.setPeers({.audio = {}, .video = {kPanelAddress, kVideoPort}});
        m_media.showVideo(Building().cameras.front().clip);
        m_loop.start();
    }
    ~Stream() { m_loop.stop(); }

private:
    const Faults m_faults;
    const Network m_network;
    EventLoop m_loop;
    Media m_media{m_loop, m_network, m_faults, kSenderPort};
};

} // namespace

CalleeFigures measureCallee(int calls, int windows)
{
    const TempRoot root;
    root.write("/config", fmt::format(kCalleeConfiguration, kPanelAddress, kSipPort));
    root.write("/accounts",
               fmt::format("<sip:{}@{}>;auth_pass={};answermode=auto\n", kUser, kGatewayAddress, kPassword));
    SimulatedGateway gateway;
    const Process callee({"baresip", "-f", root.path()});
    gateway.awaitRegistrations();

    CalleeFigures figures;
    for (int count = 0; count < calls; ++count) {
        std::this_thread::sleep_for(kRest);
        const Call call = gateway.ring("Entrance");
        call.awaitAnswered();
        figures.inviteToRinging.add(timeOf(gateway, call, 180) - timeOf(gateway, call, 0));
        figures.inviteToAnswer.add(timeOf(gateway, call, 200) - timeOf(gateway, call, 0));
        call.hangUp();
    }
    std::this_thread::sleep_for(kSipAfterlife);
    figures.idle = watch({callee.pid()}, windows);
    return figures;
}

PipelineFigures measurePipeline(int starts, int windows)
{
    const TempRoot root;
    const Hardware hardware(root);
    PipelineFigures figures;
    for (int count = 0; count < starts; ++count) {
        std::this_thread::sleep_for(kRest);
        figures.startToPlaying.add(timeStart());
    }

    const Stream stream;
    const Process pipeline(barePipeline());
    std::this_thread::sleep_for(kSettling);
    figures.video = watch({pipeline.pid()}, windows);
    if (!hardware.awaitMovingPicture())
        throw std::runtime_error("the bare pipeline shows no video");
    return figures;
}

} // namespace bench
