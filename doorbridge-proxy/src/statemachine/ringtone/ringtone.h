#pragma once

#include "plex/basestatemachine.h"
#include "rtp/igst_bell.h"
#include "statemachine/melody_downloader/melody_downloader_events.h"
#include "statemachine/ringtone/ringtone_events.h"

#include <map>

namespace ruv::ringtone::state {

/// Decides what the bell plays: a call's ring tone, silence in its place while muted, or a preview, which sounds
/// even then. It owns the bell, which nobody else touches. Dispatcher thread only.
class Ringtone : public kelo::plex::StateMachineImpl<Ringtone> {
public:
    void onEntry(const kelo::plex::Event& event) override;

private:
    void setup() override;
    void setupDeferrals();

    void addMelodies(const melody_downloader::event::MelodyDownloadFinished& download);

    /// These return false if the melody is unknown, which leaves the bell as it is.
    bool playRingtone(const event::Play& event);
    bool forcePlayRingtone(const event::ForcePlay& event);
    bool playMelody(int ringtone, bool withSilence);

    /// As above, for the states that go on to wait for the bell's report.
    void startRingtone(const event::Play& event);
    void startPreview(const event::ForcePlay& event);

    void playOnlySilence();
    void disableRingtones();
    void enableRingtones();
    void stopRingtone();
    void stopDelayed();

    void setMuted() { m_isMuted = true; }
    void setUnmuted() { m_isMuted = false; }
    bool isMuted() const;
    bool isNotMuted() const { return !isMuted(); }

    kelo::plex::PerInstance<std::unique_ptr<IGstBell>> m_bell;
    bool m_isMuted = false;
    std::map<int, std::string> m_melodies; ///< melody number to file
};

} // namespace ruv::ringtone::state
