#include "statemachine/gui_buttons/gui_button_ringtone.h"

#include "statemachine/gui_buttons/button_rig.h"
#include "statemachine/ringtone/ringtone.h"

namespace {

using namespace std::chrono_literals;
using ruv::melody_downloader::event::MelodyDownloadFailed;
using ruv::melody_downloader::event::MelodyDownloadFinished;

constexpr unsigned long kMute = 500605;

class RingtoneButton : public test::ButtonRig {
protected:
    void boot() { startAndEnter(ruv::ringtone::state::Ringtone{}, ruv::guiButton::state::GuiButtonRingtone{}); }

    std::string& stored() { return deviceStack.appValues["doorbridge"]["RingtoneMute"]; }

    /// Checks the button, the data point and what a call sounds like.
    void expectMuted(bool muted)
    {
        EXPECT_EQ(look(kBell), muted ? "on 32" : "on 30");
        EXPECT_EQ(value(kMute), muted ? "1" : "0");
        factory.bell.calls.clear();
        post(ruv::ringtone::event::Play(1), ruv::ringtone::event::Stop{});
        EXPECT_THAT(factory.bell.calls, testing::ElementsAre(muted ? "playSilence" : "play melody", "stop"));
    }

    const MelodyDownloadFinished m_melodies{{{1, "melody"}}};
};

TEST_F(RingtoneButton, MuteIsToggledByAPressAndSurvivesARestart)
{
    boot();
    EXPECT_EQ(look(kBell), "off");
    post(m_melodies);
    expectMuted(false);
    EXPECT_EQ(stored(), "");

    tap(kBell);
    EXPECT_EQ(look(kBell), "on 31");
    EXPECT_TRUE(turnsAfter(200ms, kBell, "on 32"));
    expectMuted(true);
    EXPECT_EQ(stored(), "off");

    deviceStack.values.clear();
    boot();
    post(m_melodies);
    expectMuted(true);

    advance(200ms);
    tap(kBell);
    EXPECT_EQ(look(kBell), "on 33");
    EXPECT_TRUE(turnsAfter(200ms, kBell, "on 30"));
    expectMuted(false);
    EXPECT_EQ(stored(), "on");
}

TEST_F(RingtoneButton, ClientSetsTheStateDirectly)
{
    boot();
    post(m_melodies);
    for (const bool muted : {true, true, false, false}) {
        write(kMute, muted ? "1" : "0");
        expectMuted(muted);
        EXPECT_EQ(stored(), muted ? "off" : "on");
    }
}

TEST_F(RingtoneButton, ClientWriteDuringAHeldPressCancelsThatPress)
{
    boot();
    post(m_melodies);
    press(kBell);
    write(kMute, "1");
    advance(200ms);
    release(kBell);
    expectMuted(true);
    EXPECT_EQ(stored(), "off");
}

TEST_F(RingtoneButton, MelodiesThatOvertakeTheStoredValueWaitForIt)
{
    boot();
    post(m_melodies);
    leave();
    EXPECT_EQ(look(kBell), "off 34");

    stored() = "off";
    post(ruv::connection::event::Success{}, m_melodies);
    expectMuted(true);
}

TEST_F(RingtoneButton, IsDeadAfterAFailedDownloadOnlyUntilOneSucceeds)
{
    for (const bool muted : {true, false}) {
        stored() = muted ? "off" : "anything else";
        deviceStack.values.clear();
        boot();
        forget();
        post(MelodyDownloadFailed{});
        EXPECT_EQ(count<ruv::ringtone::event::Mute>(), 1);
        tap(kBell);
        write(kMute, muted ? "0" : "1");
        EXPECT_EQ(look(kBell), "off");

        post(m_melodies);
        expectMuted(muted);
    }
}

} // namespace
