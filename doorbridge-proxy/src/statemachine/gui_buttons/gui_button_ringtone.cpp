#include "statemachine/gui_buttons/gui_button_ringtone.h"

#include "plex/dsc/dsc_events.h"
#include "settings.h"
#include "statemachine/melody_downloader/melody_downloader_events.h"
#include "statemachine/ringtone/ringtone_events.h"
#include "tracing.h"
#include "zubchannels/datapoints.h"

namespace ruv::guiButton::state {

using namespace std::chrono_literals;
using kelo::plex::StateImpl;

struct GetStoredMute : StateImpl<GetStoredMute> {};
struct Downloading : StateImpl<Downloading> {};
struct RingtonePlay : StateImpl<RingtonePlay> {};
struct RingtoneMuted : StateImpl<RingtoneMuted> {};
struct RingtoneDisabled : StateImpl<RingtoneDisabled> {};

namespace {

constexpr Icons kAudibleIcons{30, 31};
constexpr Icons kMutedIcons{32, 33};
constexpr int kDisabledIcon = 34;

constexpr auto kDoneDelay = 200ms;

// The stored value tells the state of the ring tone, not that of the mute.
constexpr const char* kStoredMuted = "off";
constexpr const char* kStoredAudible = "on";

} // namespace

GuiButtonRingtone::GuiButtonRingtone() : StateMachineImpl(RINGTONE_BUTTON_CHANNEL, kDisabledIcon) {}

void GuiButtonRingtone::setup()
{
    using M = GuiButtonRingtone;
    using namespace melody_downloader::event;

    GuiButton::setup();
    addInitialState(GetStoredMute{});

    // clang-format off
    addTransition(GetStoredMute{},    event::MuteReaded{},      Downloading{});
    addTransition(Downloading{},      MelodyDownloadFinished{}, RingtonePlay{},     action(&M::applyStoredMute));
    addTransition(Downloading{},      MelodyDownloadFailed{},   RingtoneDisabled{}, action(&M::disableRingtone));
    addTransition(RingtoneDisabled{}, MelodyDownloadFinished{}, RingtonePlay{},     action(&M::applyStoredMute));

    addTransition(RingtonePlay{},  event::MutePressed{}, RingtoneMuted{}, action(&M::mute));
    addTransition(RingtoneMuted{}, event::MutePressed{}, RingtonePlay{},  action(&M::unmute));
    addTransition(RingtonePlay{},  event::MuteActive{},  RingtoneMuted{}, action(&M::mute),   isMuteActive(true));
    addTransition(RingtoneMuted{}, event::MuteActive{},  RingtonePlay{},  action(&M::unmute), isMuteActive(false));

    deferEvent(GetStoredMute{}, MelodyDownloadFinished{}, false);
    deferEvent(GetStoredMute{}, MelodyDownloadFailed{},   false);
    // clang-format on
}

void GuiButtonRingtone::onEntry(const kelo::plex::Event&)
{
    dispatchEvent(kelo::dsc::event::GetAppValue(
        APP_NAME, keys::RINGTONE_MUTE, [this](const std::string& value, const auto&) { onStoredMute(value); }));
}

void GuiButtonRingtone::onExit(const kelo::plex::Event& event)
{
    GuiButton::onExit(event);
    disableRingtone();
}

void GuiButtonRingtone::doAction()
{
    localEvent(event::MutePressed{});
}

void GuiButtonRingtone::onStoredMute(const std::string& value)
{
    TRACE(Debug) << "Mute setting: " << Trace::Value("sResponse", value);
    m_muted = value == kStoredMuted;
    localEvent(event::MuteReaded{});
}

void GuiButtonRingtone::applyStoredMute()
{
    if (m_muted) {
        localEvent(event::MutePressed{});
    } else {
        setIcons(kAudibleIcons);
        dispatchEvent(ringtone::event::UnMute{});
        write(RINGTONE_MUTE_DATAPOINT, "0");
    }
    localEvent(event::Enable(getChannelId()));
}

void GuiButtonRingtone::disableRingtone()
{
    setNormalIcon(kMutedIcons.normal);
    localEvent(event::Disable(getChannelId()));
    dispatchEvent(ringtone::event::Mute{});
}

void GuiButtonRingtone::mute()
{
    m_muted = true;
    dispatchEvent(kelo::dsc::event::SetAppValue(APP_NAME, keys::RINGTONE_MUTE, kStoredMuted));
    write(RINGTONE_MUTE_DATAPOINT, "1");
    setIcons(kMutedIcons);
    dispatchEvent(ringtone::event::Mute{});
    postDoneAfter(kDoneDelay);
}

void GuiButtonRingtone::unmute()
{
    m_muted = false;
    dispatchEvent(kelo::dsc::event::SetAppValue(APP_NAME, keys::RINGTONE_MUTE, kStoredAudible));
    write(RINGTONE_MUTE_DATAPOINT, "0");
    setIcons(kAudibleIcons);
    dispatchEvent(ringtone::event::UnMute{});
    postDoneAfter(kDoneDelay);
}

kelo::plex::TransitionGuard GuiButtonRingtone::isMuteActive(bool muted)
{
    return guard([muted](const event::MuteActive& request) { return request.muted == muted; });
}

} // namespace ruv::guiButton::state
