#include "figures.h"

#include "system/installation.h"

namespace bench {

using namespace test;
using namespace test::gateway;

namespace {

/// Still sounds when a timed call is accepted. That ends the bell's child, so that each call has to fork both children.
constexpr std::chrono::seconds kMelody{4};
constexpr int kEntranceMelody = 3;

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
    for (int call = 0; call < calls; ++call)
        panel.timeDoorCall(figures);
    figures.idle = panel.watchIdle(windows);
    panel.watchDoorCall(figures, windows);
    figures.idleWithBell = panel.watchIdle(windows);
    return figures;
}

} // namespace bench
