#include "statemachine/ringtone/ringtone.h"

#include "gateway/building.h"
#include "rtp/gst_bell_controller.h"
#include "statemachine/machine_rig.h"
#include "support/hardware.h"
#include "support/trace_capture.h"

#include <gst/gst.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;
using namespace ruv::ringtone::event;
using ruv::melody_downloader::event::MelodyDownloadFinished;

constexpr int kFirstHz = 500;
constexpr int kNextHz = 900;

/// The bell child's controller, whose end reports the test can count before the machine has seen them.
class CountedBell : public ruv::IGstBell {
public:
    explicit CountedBell(std::atomic<int>& endReports) : m_endReports(endReports) {}

    int init() override { return m_bell.init(); }
    void setStoppedCallback(std::function<void()> callback) override
    {
        m_bell.setStoppedCallback([this, callback = std::move(callback)] {
            callback();
            ++m_endReports;
        });
    }
    void setPlayingCallback(std::function<void()> callback) override { m_bell.setPlayingCallback(std::move(callback)); }
    void stop() override { m_bell.stop(); }
    void play(const std::string& location, bool withSilence) override { m_bell.play(location, withSilence); }
    void pause() override { m_bell.pause(); }
    void resume() override { m_bell.resume(); }
    void playSilence() override { m_bell.playSilence(); }

private:
    std::atomic<int>& m_endReports;
    ruv::GstBellController m_bell;
};

/// In place before the machines' threads start.
struct BellHardware {
    BellHardware() { gst_init(nullptr, nullptr); }

    test::TempRoot folder;
    test::Hardware hardware{folder};
    test::TraceCapture trace{Trace::Debug};
};

class RingtoneWithBellChild : public BellHardware, public test::MachineRig {
protected:
    RingtoneWithBellChild()
    {
        folder.write("/first.wav", test::gateway::toneWav(kFirstHz, 1500ms));
        folder.write("/next.wav", test::gateway::toneWav(kNextHz, 60s));
        factory.makeBell = [this] { return std::make_unique<CountedBell>(endReports); };
        start(ruv::ringtone::state::Ringtone{});
        enter();
        post(MelodyDownloadFinished({{1, folder.path("/first.wav")}, {2, folder.path("/next.wav")}}));
    }

    std::atomic<int> endReports = 0;
};

TEST_F(RingtoneWithBellChild, StopsTheNextRingToneAfterAMelodyEndedAsItsCallWasAnswered)
{
    post(Play(1));
    ASSERT_TRUE(dispatcher.runUntil([&] { return count<Playing>() == 1; }));

    // The call is answered, the melody's end is reported, and the next call rings, before the stop is carried out.
    root().dispatchEvent(Stop{});
    ASSERT_TRUE(test::eventually([&] { return endReports == 1; }));
    root().dispatchEvent(Play(2));
    const test::Ear bell = hardware.listen("ringdevice");
    ASSERT_TRUE(dispatcher.runUntil([&] { return count<Playing>() == 2; }));
    EXPECT_TRUE(bell.awaitTone(kNextHz));

    post(Stop{});
    EXPECT_TRUE(dispatcher.runUntil([&] { return endReports == 2; }));
    EXPECT_TRUE(bell.awaitSilence());
    EXPECT_EQ(count<Stopped>(), 2);
}

} // namespace
