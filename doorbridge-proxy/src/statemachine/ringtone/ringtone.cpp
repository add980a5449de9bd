#include "statemachine/ringtone/ringtone.h"

#include "idoorbridgefactory.h"
#include "tracing.h"

namespace ruv::ringtone::state {

using kelo::plex::StateImpl;

struct Downloading : StateImpl<Downloading> {};
struct Idle : StateImpl<Idle> {};
struct MutedIdle : StateImpl<MutedIdle> {};
struct StartPlaying : StateImpl<StartPlaying> {};
struct Playing : StateImpl<Playing> {};
/// The ring tone was muted while it sounded, and is paused.
struct MutedPlaying : StateImpl<MutedPlaying> {};
struct StartForcedPlaying : StateImpl<StartForcedPlaying> {};
/// A preview runs, or the silence of a muted call.
struct ForcedPlaying : StateImpl<ForcedPlaying> {};
struct Stopping : StateImpl<Stopping> {};
struct StoppingMuted : StateImpl<StoppingMuted> {};
/// A region of its own, since new melodies may arrive in any state.
struct MelodyList : StateImpl<MelodyList> {};

void Ringtone::setup()
{
    using M = Ringtone;
    using melody_downloader::event::MelodyDownloadFinished;
    const auto muted = guard(&M::isMuted);
    const auto audible = guard(&M::isNotMuted);

    addInitialState(Downloading{});
    addInitialState(MelodyList{});

    // clang-format off
    addTransition(Downloading{}, MelodyDownloadFinished{}, Idle{}, action(&M::setUnmuted));

    addTransition(Idle{},               event::Play{},      StartPlaying{},       action(&M::startRingtone));
    addTransition(Idle{},               event::ForcePlay{}, StartForcedPlaying{}, action(&M::startPreview));
    addTransition(Idle{},               event::Mute{},      MutedIdle{},          action(&M::setMuted));
    addTransition(StartPlaying{},       event::Playing{},   Playing{});
    addTransition(StartPlaying{},       event::Stopped{},   Idle{},               action(&M::stopDelayed));
    addTransition(Playing{},            event::Mute{},      MutedPlaying{},       action(&M::disableRingtones));
    addTransition(Playing{},            event::Stop{},      Stopping{},           action(&M::stopRingtone));
    addTransition(Playing{},            event::Stopped{},   Idle{},               action(&M::stopDelayed));
    addTransition(Playing{},            event::Play{},      Playing{},            action(&M::playRingtone));
    addTransition(MutedIdle{},          event::UnMute{},    Idle{},               action(&M::setUnmuted));
    addTransition(MutedIdle{},          event::ForcePlay{}, StartForcedPlaying{}, action(&M::startPreview));
    addTransition(MutedIdle{},          event::Play{},      StartForcedPlaying{}, action(&M::playOnlySilence));
    addTransition(StartForcedPlaying{}, event::Playing{},   ForcedPlaying{});
    addTransition(StartForcedPlaying{}, event::Stopped{},   Idle{},               action(&M::stopDelayed),  audible);
    addTransition(StartForcedPlaying{}, event::Stopped{},   MutedIdle{},          action(&M::stopDelayed),  muted);
    addTransition(ForcedPlaying{},      event::Stop{},      Stopping{},           action(&M::stopRingtone), audible);
    addTransition(ForcedPlaying{},      event::Stopped{},   Idle{},               action(&M::stopDelayed),  audible);
    addTransition(ForcedPlaying{},      event::Play{},      Playing{},            action(&M::playRingtone), audible);
    addTransition(ForcedPlaying{},      event::ForcePlay{}, ForcedPlaying{},      action(&M::forcePlayRingtone));
    addTransition(ForcedPlaying{},      event::Stop{},      StoppingMuted{},      action(&M::stopRingtone), muted);
    addTransition(ForcedPlaying{},      event::Stopped{},   MutedIdle{},          action(&M::stopDelayed),  muted);
    addTransition(ForcedPlaying{},      event::Mute{},      ForcedPlaying{},      action(&M::setMuted));
    addTransition(ForcedPlaying{},      event::UnMute{},    ForcedPlaying{},      action(&M::setUnmuted));
    addTransition(MutedPlaying{},       event::UnMute{},    Playing{},            action(&M::enableRingtones));
    addTransition(MutedPlaying{},       event::Stop{},      StoppingMuted{},      action(&M::stopRingtone));
    addTransition(MutedPlaying{},       event::Stopped{},   MutedIdle{},          action(&M::stopDelayed));
    addTransition(StoppingMuted{},      event::Stopped{},   MutedIdle{},          action(&M::stopDelayed));
    addTransition(Stopping{},           event::Stopped{},   Idle{},               action(&M::stopDelayed));

    addTransition(MelodyList{}, MelodyDownloadFinished{}, MelodyList{}, action(&M::addMelodies));
    // clang-format on
    setupDeferrals();

    m_bell = createBell();
    m_bell->init();
}

/// Requests wait while the bell starts or stops.
void Ringtone::setupDeferrals()
{
    const auto defer = [this](const State& state, const auto&... events) { (deferEvent(state, events, false), ...); };

    // clang-format off
    defer(StartPlaying{},       event::Mute{}, event::UnMute{}, event::Play{}, event::Stop{});
    defer(StartForcedPlaying{}, event::Mute{}, event::UnMute{}, event::Play{}, event::Stop{}, event::ForcePlay{});
    defer(Stopping{},           event::Mute{}, event::UnMute{}, event::Play{},                event::ForcePlay{});
    defer(StoppingMuted{},      event::Mute{}, event::UnMute{}, event::Play{},                event::ForcePlay{});
    // clang-format on
}

void Ringtone::onEntry(const kelo::plex::Event&)
{
    // A stop or mute left over from the last connection would hit the next call's ring tone.
    discardDeferredEvents();

    m_bell->setStoppedCallback([this] { dispatchEvent(event::Stopped{}); });
    m_bell->setPlayingCallback([this] { dispatchEvent(event::Playing{}); });
}

void Ringtone::addMelodies(const melody_downloader::event::MelodyDownloadFinished& download)
{
    for (const auto& [ringtone, path] : download.melodies)
        m_melodies[ringtone] = path;
}

bool Ringtone::playRingtone(const event::Play& event)
{
    TRACE_TAG(Debug, kStateMachine) << "Play ringtone " << Trace::Value("event.ringtone", event.ringtone);
    TRACE_TAG(Debug, kStateMachine) << "Play ringtone " << Trace::Value("event.withSilence", event.withSilence);
    return playMelody(event.ringtone, event.withSilence);
}

bool Ringtone::forcePlayRingtone(const event::ForcePlay& event)
{
    TRACE_TAG(Debug, kStateMachine) << "Force Play ringtone " << Trace::Value("event.ringtone", event.ringtone);
    return playMelody(event.ringtone, false);
}

bool Ringtone::playMelody(int ringtone, bool withSilence)
{
    const auto melody = m_melodies.find(ringtone);
    if (melody == m_melodies.end()) {
        TRACE(Warn) << "ringtone not found";
        return false;
    }
    m_bell->play(melody->second, withSilence);
    return true;
}

void Ringtone::startRingtone(const event::Play& event)
{
    if (!playRingtone(event))
        dispatchEvent(event::Stopped{});
}

void Ringtone::startPreview(const event::ForcePlay& event)
{
    if (!forcePlayRingtone(event))
        dispatchEvent(event::Stopped{});
}

void Ringtone::playOnlySilence()
{
    TRACE_TAG(Debug, kStateMachine) << "Only Silence Play ringtone ";
    m_bell->playSilence();
}

void Ringtone::disableRingtones()
{
    TRACE_TAG(Debug, kStateMachine) << "Disable ringtones.";
    m_bell->pause();
    setMuted();
}

void Ringtone::enableRingtones()
{
    TRACE_TAG(Debug, kStateMachine) << "Enable ringtones.";
    m_bell->resume();
    setUnmuted();
}

void Ringtone::stopRingtone()
{
    TRACE_TAG(Debug, kStateMachine) << "stop: ";
    m_bell->stop();
}

void Ringtone::stopDelayed()
{
    TRACE(Debug) << "stop delayed: ";
}

bool Ringtone::isMuted() const
{
    TRACE(Debug) << "isMuted:" << Trace::Value("m_isMuted", m_isMuted);
    return m_isMuted;
}

} // namespace ruv::ringtone::state
