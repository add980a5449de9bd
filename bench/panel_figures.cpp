#include "figures.h"

#include "system/installation.h"

#include <poll.h>
#include <sys/inotify.h>

namespace bench {

using namespace test;
using namespace test::gateway;

namespace {

/// Still sounds when a timed call is accepted. That ends the bell's child, so that each call has to fork both children.
constexpr std::chrono::seconds kMelody{4};
constexpr int kEntranceMelody = 3;
constexpr int kOfferedVideoType = 96;
/// Where the stand-in screen keeps the newest frame, which it replaces by a rename.
constexpr std::string_view kFrameFile = "video90.jpg";

/// Tells when the screen stores its next frame, without polling.
class FrameWatch {
public:
    explicit FrameWatch(const std::filesystem::path& folder) : m_inotify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (!m_inotify || inotify_add_watch(m_inotify.get(), folder.c_str(), IN_MOVED_TO) < 0)
            throw std::runtime_error("the screen's frames cannot be watched");
    }

    Clock::time_point awaitFrame() const
    {
        const auto deadline = Clock::now() + kPatience;
        alignas(inotify_event) char events[4096];
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd readable{.fd = m_inotify.get(), .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                throw std::runtime_error("the panel shows no frame");
            const auto arrived = Clock::now();
            const ssize_t size = read(m_inotify.get(), events, sizeof(events));
            for (ssize_t offset = 0; offset < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
                if (event->len > 0 && event->name == kFrameFile)
                    return arrived;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    kelo::UniqueFd m_inotify;
};

/// Polls nothing while a time is being taken.
class MeasuredPanel : private Installation {
public:
    MeasuredPanel()
    {
        gateway.change([](Building& building) {
            building.melodies[kEntranceMelody] = toneWav(melodyHz(kEntranceMelody), kMelody);
        });
        // Only tests listen to the loudspeaker.
        panel.start({"DOORBRIDGE_MODE=gateway", "PANEL_RECORD=0"});
        panel.client.set(ruv::CONNECTION_REQUEST_DATAPOINT, "1");
        awaitConnected();
    }

    void timeDoorCall(PanelFigures& figures)
    {
        std::this_thread::sleep_for(kRest);
        const Call call = gateway.ring("Entrance");
        const auto shown = panel.client.awaitWrite(kDisplayState, "3").value().time;
        call.awaitRinging();
        figures.inviteToDisplay.add(shown - timeOf(gateway, call, 0));
        figures.inviteToRinging.add(timeOf(gateway, call, 180) - timeOf(gateway, call, 0));

        panel.await(kVideoShown, 1);
        const auto accepted = pressAndRelease(kCallButton);
        call.awaitAnswered();
        figures.releaseToAnswer.add(timeOf(gateway, call, 200) - accepted);

        const std::size_t openings = gateway.doorOpenings();
        const auto opened = pressAndRelease(kDoorButton);
        figures.releaseToDoorAction.add(gateway.awaitRequest(Request::Action, kOpenDoor, openings + 1).time - opened);
        hangUp(call);
    }

    /// The picture of a gateway that sends H.264 under the payload type of its offer, up to its first frame.
    void timeFirstFrame(PanelFigures& figures)
    {
        gateway.setPayloadTypes({.video = kOfferedVideoType});
        std::this_thread::sleep_for(kRest);
        const FrameWatch screen(panel.root.path());
        const Call call = gateway.ring("Entrance");
        figures.inviteToFirstFrame.add(screen.awaitFrame() - timeOf(gateway, call, 0));
        hangUp(call);
        gateway.setPayloadTypes({});
    }

    void watchDoorCall(PanelFigures& figures, int windows)
    {
        const Call call = ring();
        std::this_thread::sleep_for(kMelody);
        figures.video = watchVideo(windows);
        accept(call);
        figures.videoAndVoice = watchVideo(windows / 2);
        hangUp(call);
    }

    Usage watchIdle(int windows)
    {
        std::this_thread::sleep_for(kSipAfterlife);
        return watch(processes(), windows);
    }

private:
    std::vector<pid_t> processes()
    {
        std::vector<pid_t> all = children();
        all.push_back(panel.doorbridge().pid());
        return all;
    }

    /// Returns the moment before the release is written.
    Clock::time_point pressAndRelease(unsigned long button)
    {
        if (!panel.client.awaitValue(button + ruv::kButtonEnabledOffset, "1"))
            throw std::runtime_error("the button is not enabled");
        panel.client.set(button + ruv::kButtonPressOffset, "1");
        std::this_thread::sleep_for(kRest);
        const auto released = Clock::now();
        panel.client.set(button + ruv::kButtonPressOffset, "0");
        return released;
    }

    Usage watchVideo(int windows)
    {
        std::this_thread::sleep_for(kSettling);
        const Usage usage = watch(processes(), windows);
        if (!panel.hardware.awaitMovingPicture())
            throw std::runtime_error("the panel shows no video");
        return usage;
    }

    void hangUp(const Call& call)
    {
        call.hangUp();
        panel.await(kDisplayState, Display::Idle);
        panel.client.skipLog();
    }
};

} // namespace

PanelFigures measurePanel(int calls, int windows)
{
    PanelFigures figures;
    MeasuredPanel panel;
    for (int call = 0; call < calls; ++call) {
        panel.timeDoorCall(figures);
        panel.timeFirstFrame(figures);
    }
    figures.idle = panel.watchIdle(windows);
    panel.watchDoorCall(figures, windows);
    figures.idleWithBell = panel.watchIdle(windows);
    return figures;
}

} // namespace bench
