#include "statemachine/gui_menu/gui_menu.h"

#include "idoorbridgefactory.h"
#include "plex/dsc/dsc_events.h"
#include "settings.h"
#include "tracing.h"
#include "utility.h"
#include "zubchannels/menu_sets.h"

namespace ruv::guimenu::state {

namespace {

const std::string& keyOf(AudioChannel channel)
{
    if (channel == AudioChannel::MicrophoneGain)
        return keys::MICROPHONE_GAIN;
    return channel == AudioChannel::SpeakerVolume ? keys::SPEAKER_VOLUME : keys::RINGTONE_VOLUME;
}

} // namespace

void GuiMenu::openMixer()
{
    constexpr bool kCapture = true;
    constexpr bool kPlayback = false;
    m_alsaControl = createAlsaControl();
    m_mixerChannels[AudioChannel::RingtoneVolume] = m_alsaControl->getChannel("Ringtone", kPlayback, 0);
    m_mixerChannels[AudioChannel::MicrophoneGain] = m_alsaControl->getChannel("Mic 1", kCapture, 0);
    m_mixerChannels[AudioChannel::SpeakerVolume] = m_alsaControl->getChannel("Call", kPlayback, 0);
}

void GuiMenu::getRingtoneVolume()
{
    readVolume(AudioChannel::RingtoneVolume, "value of ringtone volume must be a number");
}

void GuiMenu::getCallVolume()
{
    readVolume(AudioChannel::SpeakerVolume, "value of call volume must be a number");
}

void GuiMenu::getMicVolume()
{
    readVolume(AudioChannel::MicrophoneGain, "value of mic volume must be a number");
}

void GuiMenu::getRecallTimeout()
{
    readSetting(kCallSet, keys::RECALL_TIMEOUT, "value of recall timeout volume must be a number",
                [this](int seconds) { dispatchEvent(event::SetRecallTimeout{seconds}); });
}

void GuiMenu::readVolume(AudioChannel channel, const char* notANumber)
{
    readSetting(kAudioSet, keyOf(channel), notANumber, std::bind_front(&GuiMenu::setVolume, this, channel));
}

void GuiMenu::readSetting(const char* set, const std::string& key, const char* notANumber,
                          std::function<void(int)> apply)
{
    const auto onAnswer = [=, this](const std::string& text, const kelo::IDeviceStackClient::Error&) {
        if (const auto number = kelo::Utility::scanNumber<int>(text)) {
            apply(*number);
            writeParameter(set, key, text);
        } else if (!text.empty()) {
            TRACE(Warn) << notANumber << Trace::Value("sResponse", text);
        }
        localEvent(event::NextAppValue{});
    };
    dispatchEvent(kelo::dsc::event::GetAppValue{APP_NAME, key, onAnswer});
}

void GuiMenu::setAudio(const event::AudioPress& command)
{
    if (!m_mixerChannels.contains(command.channel))
        return;
    setVolume(command.channel, command.value);
    storeSetting(kAudioSet, keyOf(command.channel), command.value);
}

void GuiMenu::changeRecallTimeout(const event::RecallTimeoutPress& command)
{
    storeSetting(kCallSet, keys::RECALL_TIMEOUT, command.seconds);
    dispatchEvent(event::SetRecallTimeout{command.seconds});
}

void GuiMenu::storeSetting(const char* set, const std::string& key, int value)
{
    const std::string text = std::to_string(value);
    writeParameter(set, key, text);
    dispatchEvent(kelo::dsc::event::SetAppValue{APP_NAME, key, text});
}

void GuiMenu::setVolume(AudioChannel channel, int percent)
{
    m_mixerChannels.at(channel)->setVolume(static_cast<float>(percent / 100.0));
}

} // namespace ruv::guimenu::state
