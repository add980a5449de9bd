#include "zubchannels/menu_execution.h"

#include "settings.h"
#include "statemachine/gui_menu/gui_menu_events.h"
#include "tracing.h"
#include "utility.h"
#include "zubchannels/menu_sets.h"

#include <fmt/format.h>

#include <functional>
#include <map>

namespace ruv::zubchannel {

namespace {

using namespace guimenu;

using Command = std::unique_ptr<kelo::plex::Event>;

constexpr int kMaxLevelPercent = 100;
constexpr int kMaxMelody = 10;
constexpr int kMaxRecallSeconds = 300;

struct Arguments {
    std::string key;
    std::string value;
};

template <class... Values>
Command reject(const char* complaint, const Values&... values)
{
    TRACE(Warn) << (std::string(complaint) + ... + values.getText());
    return nullptr;
}

std::optional<int> readNumber(std::string_view text)
{
    return kelo::Utility::scanNumber<int>(text);
}

bool isMelody(int number)
{
    return number >= 1 && number <= kMaxMelody;
}

template <class E>
Command parseEntry(const char* notANumber, const Arguments& arguments)
{
    const auto id = readNumber(arguments.key);
    if (!id)
        return reject(notANumber, Trace::Value("key", arguments.key));
    return std::make_unique<E>(*id);
}

template <class E>
Command parseButtonMelody(const char* notANumber, const Arguments& arguments)
{
    const auto& [key, value] = arguments;
    if (key.find(kRingtonePrefix) == std::string::npos)
        return reject("Wrong key.", Trace::Value("key", key));
    const std::string rest = key.substr(kRingtonePrefix.size());
    const auto index = readNumber(rest);
    if (!index)
        return reject("value of last chars of ringtone key must be a number", Trace::Value("key", key),
                      Trace::Value("tmp", rest));
    const auto melody = readNumber(value);
    if (!melody)
        return reject(notANumber, Trace::Value("value", value));
    if (!isMelody(*melody))
        return reject("Value must be a number between 1 and 10", Trace::Value("mId", *melody));
    return std::make_unique<E>(*index, *melody);
}

Command parseDoorOpenerAutomatic(const Arguments& arguments)
{
    const auto& [key, value] = arguments;
    if (key != kStatusKey)
        return reject("allowed values for door opener automatic key is 'Status'", Trace::Value("key", key));
    if (value != kStatusOn && value != kStatusOff)
        return reject("allowed values for door opener automatic value is 'On' or 'Off'", Trace::Value("value", value));
    return std::make_unique<event::DoorOpenerAutomaticPress>(value == kStatusOn);
}

Command parseAudio(const Arguments& arguments)
{
    static const std::map<std::string, AudioChannel> channels = {
        {keys::MICROPHONE_GAIN, AudioChannel::MicrophoneGain},
        {keys::SPEAKER_VOLUME, AudioChannel::SpeakerVolume},
        {keys::RINGTONE_VOLUME, AudioChannel::RingtoneVolume},
    };
    const auto& [key, value] = arguments;
    const auto channel = channels.find(key);
    if (channel == channels.end())
        return reject("audio channel not found", Trace::Value("key", key));
    const auto level = readNumber(value);
    if (!level)
        return reject("volume / gain value must be a number", Trace::Value("value", value));
    if (*level < 0 || *level > kMaxLevelPercent)
        return reject("volume  / gain value must be between 0 and 100", Trace::Value("value", value));
    return std::make_unique<event::AudioPress>(channel->second, *level);
}

Command parseRingTone(const Arguments& arguments)
{
    const auto melody = readNumber(arguments.key);
    if (!melody)
        return reject("value of ringtone key must be a number", Trace::Value("key", arguments.key));
    if (!isMelody(*melody))
        return reject("ringtone values must be between 1 and 10", Trace::Value("ringtone", *melody));
    return std::make_unique<event::RingtonePress>(*melody);
}

Command parseCall(const Arguments& arguments)
{
    const auto& [key, value] = arguments;
    if (key != keys::RECALL_TIMEOUT)
        return reject("allowed values for Call key is 'RecallTimeout'", Trace::Value("key", key));
    const auto seconds = readNumber(value);
    if (!seconds)
        return reject("Value of recall timeout must be a number", Trace::Value("value", value));
    if (*seconds > kMaxRecallSeconds)
        return reject("recall time is set to a height value, they means seconds!", Trace::Value("value", value));
    if (*seconds < 1)
        return reject("recall timeout must be at least 1 second!", Trace::Value("value", value));
    return std::make_unique<event::RecallTimeoutPress>(*seconds);
}

Command parseForwardings(const Arguments& arguments)
{
    return std::make_unique<event::DoorCallForwarding>(arguments.key, arguments.value);
}

const std::map<std::string, std::function<Command(const Arguments&)>>& parsersBySet()
{
    using std::bind_front;
    using namespace event;
    // clang-format off
    static const std::map<std::string, std::function<Command(const Arguments&)>> parsers = {
        {kDoorStationsSet,  bind_front(parseEntry<StartDoorStationCall>, "key of door station must be a number")},
        {kHomeStationsSet,  bind_front(parseEntry<StartHomeStationCall>, "key of home station must be a number")},
        {kCamerasSet,       bind_front(parseEntry<CameraPress>,          "key of camera must be a number")},
        {kActionsSet,       bind_front(parseEntry<ActionPress>,          "key of action must be a number")},
        {kDoorCallsSet,     bind_front(parseButtonMelody<DoorCallRingTone>,     "Value of door call must be a number")},
        {kInternalCallsSet, bind_front(parseButtonMelody<InternalCallRingTone>, "Value of internal call must be a number")},
        {kDoorOpenerAutomaticSet, parseDoorOpenerAutomatic},
        {kAudioSet,               parseAudio},
        {kRingTonesSet,           parseRingTone},
        {kCallSet,                parseCall},
        {kForwardingsSet,         parseForwardings},
    };
    // clang-format on
    return parsers;
}

/// `parts` are the set and at least one more.
Arguments argumentsOf(const std::vector<std::string>& parts)
{
    if (parts.size() == 2)
        return {parts[1], ""};
    if (parts.size() == 3)
        return {parts[1], parts[2]};
    return {"", fmt::to_string(fmt::join(parts.begin() + 1, parts.end(), ":"))};
}

} // namespace

std::unique_ptr<kelo::plex::Event> parseMenuExecution(const std::string& text)
{
    const auto parts = kelo::Utility::split(text, ':');
    if (!parts.empty() && !parsersBySet().contains(parts[0]))
        return reject("menu execution not found", Trace::Value("set", parts[0]));
    if (parts.size() < 2)
        return reject("menu execution should have at least two parameters, splitted by ':'");
    return parsersBySet().at(parts[0])(argumentsOf(parts));
}

} // namespace ruv::zubchannel
